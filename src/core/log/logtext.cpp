#include "core/log/logtext.h"

#include <QtGlobal>

#include <limits>

namespace {

// Room for the left-out line and for the note of a cut line.
constexpr qsizetype NoteRoom = 128;

} // namespace

LogText::LogText(qsizetype bound, qsizetype headBytes, qsizetype pieceBytes)
    : m_pieceBytes(pieceBytes), m_headBytes(headBytes)
{
    m_newestBound = bound - headBytes - NoteRoom;
    Q_ASSERT(m_newestBound >= pieceBytes && m_newestBound >= 2 * NoteRoom);
}

void LogText::append(const QByteArray &line)
{
    // The first lines stay for the whole run; once one did not fit, every
    // later one goes with the newest.
    if (m_pieces.isEmpty() && m_head.size() + line.size() + 1 <= m_headBytes) {
        m_head += line;
        m_head += '\n';
        return;
    }
    const qsizetype longest = m_newestBound / 2;
    const QByteArray kept = line.size() + 1 > longest ? cut(line, longest - 1) : line;
    const qsizetype size = kept.size() + 1;
    if (m_pieces.isEmpty() || (!m_pieces.last().isEmpty() && m_pieces.last().size() + size > m_pieceBytes)) {
        m_pieces.append(QByteArray());
        m_pieces.last().reserve(qMax(m_pieceBytes, size));
    }
    m_pieces.last() += kept;
    m_pieces.last() += '\n';
    m_piecesSize += size;
    // A piece holds whole lines, and is never more than a piece or one line:
    // the last one alone is always within the bound.
    while (m_piecesSize > m_newestBound && m_pieces.size() > 1) {
        const QByteArray oldest = m_pieces.takeFirst();
        m_leftOutLines += oldest.count('\n');
        m_leftOutBytes += oldest.size();
        m_piecesSize -= oldest.size();
    }
}

QByteArray LogText::text() const
{
    return text(std::numeric_limits<qsizetype>::max());
}

QByteArray LogText::text(qsizetype bytes) const
{
    // The newest pieces that fit, and the end of the one before them from
    // its first whole line.
    const qsizetype kept = m_head.size() + m_piecesSize;
    const bool all = kept <= bytes - (m_leftOutLines > 0 ? NoteRoom : 0);
    const qsizetype room = all ? m_piecesSize : qMax<qsizetype>(bytes - m_head.size() - NoteRoom, 0);
    qsizetype first = m_pieces.size();
    qsizetype taken = 0;
    while (first > 0 && taken + m_pieces.at(first - 1).size() <= room)
        taken += m_pieces.at(--first).size();
    qint64 lines = m_leftOutLines;
    qint64 leftBytes = m_leftOutBytes;
    QByteArray partial;
    for (qsizetype i = 0; i < first; ++i) {
        const QByteArray &piece = m_pieces.at(i);
        qsizetype from = piece.size();
        if (i == first - 1) {
            const qsizetype lineStart = piece.indexOf('\n', piece.size() - (room - taken) - 1) + 1;
            if (lineStart > 0)
                from = lineStart;
            partial = piece.mid(from);
        }
        lines += piece.left(from).count('\n');
        leftBytes += from;
    }
    QByteArray shown;
    shown.reserve(m_head.size() + NoteRoom + partial.size() + taken);
    shown += m_head;
    if (lines > 0) {
        shown += leftOutLine(lines, leftBytes);
        shown += '\n';
    }
    shown += partial;
    for (qsizetype i = first; i < m_pieces.size(); ++i)
        shown += m_pieces.at(i);
    return shown;
}

QByteArray LogText::leftOutLine(qint64 lines, qint64 bytes)
{
    return "----------------- " + QByteArray::number(lines) + " lines (" + QByteArray::number(bytes)
           + " bytes) left out here";
}

QByteArray LogText::cut(const QByteArray &line, qsizetype bytes)
{
    if (line.size() <= bytes)
        return line;
    qsizetype keep = qMax<qsizetype>(bytes - 48, 0);
    // Back to the start of a UTF-8 sequence, so that the head stays whole text.
    while (keep > 0 && (static_cast<unsigned char>(line.at(keep)) & 0xC0) == 0x80)
        --keep;
    return line.left(keep) + "... (" + QByteArray::number(line.size() - keep) + " more bytes left out)";
}
