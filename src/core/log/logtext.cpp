#include "core/log/logtext.h"

#include <QtGlobal>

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
    QByteArray all;
    all.reserve(m_head.size() + NoteRoom + m_piecesSize);
    all += m_head;
    if (m_leftOutLines > 0) {
        all += leftOutLine(m_leftOutLines, m_leftOutBytes);
        all += '\n';
    }
    for (const QByteArray &piece : m_pieces)
        all += piece;
    return all;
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
