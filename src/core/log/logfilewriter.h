// Writes the lines of "log.txt" on a thread of its own. The window's thread
// logs a line per verified block; a write to a disk that is busy flushing a
// large download can block for hundreds of milliseconds, and the window must
// not wait for it. Lines keep their order; everything queued is on disk once
// waitUntilWritten() or close() returns.
//
// A run that logs without end must not fill the disk: past its bound the
// file loses its oldest lines, except the first ones of the run, and one
// line in their place says how many went (the writer moves the newest half
// down over them, so the file keeps between half its bound and its bound).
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
    // The file is kept within bound bytes (0: no bound); the first lines of
    // the run up to headBytes stay.
    bool open(const QString &path, qint64 bound = 0, qint64 headBytes = 0);
    // Queues one line (a line end is added); never waits for the disk.
    void write(const QString &line);
    // Returns once every line queued before the call is written.
    void waitUntilWritten();
    // Writes what is queued, stops the writer and closes the file.
    void close();

private:
    void run();
    // On the writer's thread: the file is past its bound.
    void shrink();
    // The line ends between from and to.
    qint64 linesIn(qint64 from, qint64 to);
    // Copies the bytes from from to the end down to to (to < from).
    bool moveDown(qint64 from, qint64 to, qint64 end);

    QFile m_file;                // the writer thread's own while it runs
    QStringEncoder m_encoder;    // guarded by m_mutex
    std::mutex m_mutex;
    std::condition_variable m_wake;    // lines queued, or stop
    std::condition_variable m_written; // a batch reached the file
    QByteArray m_pending;
    std::uint64_t m_queuedLines = 0;
    std::uint64_t m_writtenLines = 0;
    bool m_running = false;
    // The writer thread's own, set by open() before it starts.
    qint64 m_bound = 0;
    qint64 m_headBytes = 0;
    qint64 m_fileLines = 0;     // lines now in the file
    qint64 m_headEnd = -1;      // the first lines kept, once the file was shrunk
    qint64 m_headLines = 0;
    qint64 m_leftOutEnd = 0;    // end of the left-out line after them
    qint64 m_leftOutLines = 0;
    qint64 m_leftOutBytes = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
