#include "core/log/logfilewriter.h"

LogFileWriter::LogFileWriter()
    : m_encoder(QStringConverter::System)
{
}

LogFileWriter::~LogFileWriter()
{
    close();
}

bool LogFileWriter::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    // Text mode: the platform's line ends, as a text stream on it wrote them.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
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
        lock.unlock();
        m_file.write(batch);
        m_file.flush();
        lock.lock();
        m_writtenLines = upTo;
        m_written.notify_all();
    }
    m_writtenLines = m_queuedLines;
    m_written.notify_all();
}
