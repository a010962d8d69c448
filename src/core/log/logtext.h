// The run's log in memory, as the settings dialog shows it. A run may log
// without end (a server that answers each request with a flood, a retry
// that fails for hours), and every byte kept here is kept again by the
// dialog's view: past a bound the oldest lines go, except the first ones of
// the run (how it started: the system, the settings, the order), and one
// line in their place says how many went.
//
// Lines are kept as UTF-8 in pieces: a long run logs a line per run of
// blocks, and one growing string would now and then copy all of it while
// the window waits; dropping a whole piece is as cheap.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

class LogText
{
public:
    // text() stays within bound bytes; the first lines of the run up to
    // headBytes are always kept; memory is taken and given back in pieces
    // of pieceBytes. A line longer than half of what is left for the newest
    // lines is cut.
    LogText(qsizetype bound, qsizetype headBytes, qsizetype pieceBytes);

    // One line, UTF-8, without its line end.
    void append(const QByteArray &line);
    // Every line kept, each ending in "\n", the left-out line in its place.
    QByteArray text() const;
    // The same within bytes (at least the first lines and a left-out line):
    // the newest lines that fit, from the first whole one.
    QByteArray text(qsizetype bytes) const;

    qint64 leftOutLines() const { return m_leftOutLines; }

    // "----------------- 12 lines (3456 bytes) left out here", without a line end.
    static QByteArray leftOutLine(qint64 lines, qint64 bytes);
    // line cut to at most bytes, never inside a UTF-8 sequence, with a note
    // of how much went.
    static QByteArray cut(const QByteArray &line, qsizetype bytes);

private:
    qsizetype m_pieceBytes;
    qsizetype m_headBytes;
    qsizetype m_newestBound; // for the pieces
    QByteArray m_head;
    QByteArrayList m_pieces;
    qsizetype m_piecesSize = 0;
    qint64 m_leftOutLines = 0;
    qint64 m_leftOutBytes = 0;
};
