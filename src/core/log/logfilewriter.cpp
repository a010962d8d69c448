#include "core/log/logfilewriter.h"

#include "core/log/logtext.h"

namespace {

constexpr qint64 CopyPiece = qint64(1) << 20;

} // namespace

LogFileWriter::LogFileWriter()
    : m_encoder(QStringConverter::System)
{
}

LogFileWriter::~LogFileWriter()
{
    close();
}

bool LogFileWriter::open(const QString &path, qint64 bound, qint64 headBytes)
{
    close();
    m_file.setFileName(path);
    // Text mode: the platform's line ends, as a text stream on it wrote them.
    // Read too: shrinking moves the newest lines down.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text))
        return false;
    m_bound = bound;
    m_headBytes = qMin(headBytes, bound / 4);
    m_fileLines = 0;
    m_headEnd = -1;
    m_headLines = 0;
    m_leftOutEnd = 0;
    m_leftOutLines = 0;
    m_leftOutBytes = 0;
    m_stopping = false;
    m_running = true;
    m_thread = std::thread(&LogFileWriter::run, this);
    return true;
}

void LogFileWriter::write(const QString &line)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        m_pending += m_encoder.encode(line);
        m_pending += '\n';
        ++m_queuedLines;
    }
    m_wake.notify_one();
}

void LogFileWriter::waitUntilWritten()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t target = m_queuedLines;
    m_written.wait(lock, [&]() { return m_writtenLines >= target || !m_running; });
}

void LogFileWriter::close()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join(); // it writes what is queued before it ends
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }
    m_file.close();
}

void LogFileWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&]() { return !m_pending.isEmpty() || m_stopping; });
        if (m_pending.isEmpty())
            break; // stopping, and nothing left
        QByteArray batch;
        batch.swap(m_pending);
        const std::uint64_t upTo = m_queuedLines;
        const qint64 lines = qint64(upTo - m_writtenLines);
        lock.unlock();
        m_file.write(batch);
        m_file.flush();
        m_fileLines += lines;
        if (m_bound > 0 && m_file.size() > m_bound)
            shrink();
        lock.lock();
        m_writtenLines = upTo;
        m_written.notify_all();
    }
    m_writtenLines = m_queuedLines;
    m_written.notify_all();
}

void LogFileWriter::shrink()
{
    const qint64 size = m_file.size();
    // Bytes as they are on disk from here on: positions, line ends and
    // lengths are the file's own.
    m_file.setTextModeEnabled(false);
    // Each line ends as the platform ends it; the last one shows how.
    m_file.seek(size - 2);
    const QByteArray lineEnd = m_file.read(2) == "\r\n" ? QByteArray("\r\n") : QByteArray("\n");
    if (m_headEnd < 0) {
        m_file.seek(0);
        const QByteArray first = m_file.read(m_headBytes);
        m_headEnd = first.lastIndexOf('\n') + 1;
        m_headLines = first.left(m_headEnd).count('\n');
        m_leftOutEnd = m_headEnd;
    }
    // The newest half of the bound stays, from the first whole line in it.
    qint64 keepFrom = qMax(size - m_bound / 2, m_leftOutEnd);
    if (keepFrom > m_leftOutEnd) {
        m_file.seek(keepFrom - 1);
        qint64 at = -1;
        while (at < 0 && !m_file.atEnd()) {
            const qint64 pieceAt = m_file.pos();
            const QByteArray piece = m_file.read(64 * 1024);
            if (piece.isEmpty())
                break;
            const qsizetype newline = piece.indexOf('\n');
            if (newline >= 0)
                at = pieceAt + newline + 1;
        }
        keepFrom = at < 0 ? size : at;
    }
    const qint64 keptLines = linesIn(keepFrom, size);
    const bool hadLeftOutLine = m_leftOutEnd > m_headEnd;
    m_leftOutLines += m_fileLines - m_headLines - (hadLeftOutLine ? 1 : 0) - keptLines;
    m_leftOutBytes += keepFrom - m_leftOutEnd;

    const QByteArray leftOut = LogText::leftOutLine(m_leftOutLines, m_leftOutBytes) + lineEnd;
    bool done = m_file.seek(m_headEnd) && m_file.write(leftOut) == leftOut.size();
    const qint64 newestAt = m_headEnd + leftOut.size();
    done = done && moveDown(keepFrom, newestAt, size);
    const qint64 newSize = newestAt + (size - keepFrom);
    if (done) {
        m_file.flush();
        m_file.resize(newSize);
        m_leftOutEnd = newestAt;
        m_fileLines = m_headLines + 1 + keptLines;
    } else {
        // Cannot move them (the disk refuses): the first lines and the
        // left-out line are all that stay.
        m_file.resize(newestAt);
        m_leftOutLines += keptLines;
        m_leftOutBytes += size - keepFrom;
        m_leftOutEnd = newestAt;
        m_fileLines = m_headLines + 1;
    }
    m_file.seek(m_file.size());
    m_file.setTextModeEnabled(true);
}

qint64 LogFileWriter::linesIn(qint64 from, qint64 to)
{
    qint64 lines = 0;
    if (!m_file.seek(from))
        return 0;
    for (qint64 at = from; at < to;) {
        const QByteArray piece = m_file.read(qMin(CopyPiece, to - at));
        if (piece.isEmpty())
            break;
        lines += piece.count('\n');
        at += piece.size();
    }
    return lines;
}

bool LogFileWriter::moveDown(qint64 from, qint64 to, qint64 end)
{
    // Front to back: each piece lands before where it was read.
    for (qint64 done = 0; from + done < end;) {
        if (!m_file.seek(from + done))
            return false;
        const QByteArray piece = m_file.read(qMin(CopyPiece, end - from - done));
        if (piece.isEmpty() || !m_file.seek(to + done) || m_file.write(piece) != piece.size())
            return false;
        done += piece.size();
    }
    return m_file.flush();
}
