// Writes the lines of "log.txt" on a thread of its own. The window's thread
// logs a line per verified block; a write to a disk that is busy flushing a
// large download can block for hundreds of milliseconds, and the window must
// not wait for it. Lines keep their order; everything queued is on disk once
// waitUntilWritten() or close() returns.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class LogFileWriter
{
public:
    LogFileWriter();
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    // Empties the file and starts the writer; false when it cannot be opened.
    bool open(const QString &path);
    // Queues one line (a line end is added); never waits for the disk.
    void write(const QString &line);
    // Returns once every line queued before the call is written.
    void waitUntilWritten();
    // Writes what is queued, stops the writer and closes the file.
    void close();

private:
    void run();

    QFile m_file;                // the writer thread's own while it runs
    QStringEncoder m_encoder;    // guarded by m_mutex
    std::mutex m_mutex;
    std::condition_variable m_wake;    // lines queued, or stop
    std::condition_variable m_written; // a batch reached the file
    QByteArray m_pending;
    std::uint64_t m_queuedLines = 0;
    std::uint64_t m_writtenLines = 0;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};
