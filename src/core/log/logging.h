// The run's log: "log.txt" in the data folder and logText in memory.
//
//   LOG_DEBUG << "Detected language " << locale.name();
//
// writes "DEBUG : main (): main : line 106 : Detected language  "fr_FR" ".
// String values are quoted and never escaped, literals stay plain; every item
// is followed by one blank. While logging is active a line goes into both
// sinks directly, whatever the framework's logging rules say; before, it goes
// to the framework's default output.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <type_traits>

// A server's answer body as the log shows it: its first bytes, escaped as
// any value, and its whole length when there is more. The body is anyone's
// bytes, as many as its request's limit lets through; the log keeps a
// glimpse, enough to tell an answer from an error page.
struct AnswerHead {
    static constexpr qsizetype Shown = 256;
    explicit AnswerHead(const QByteArray &body);
    // What waits in a finished reply: reads the head only.
    explicit AnswerHead(QIODevice *body);
    QByteArray head;
    qint64 size = 0;
};

class LogLine
{
public:
    // A bare line: only the items, as the session's opening and closing lines.
    LogLine() = default;
    // A located line: level, function, source unit and line number first.
    LogLine(const char *level, const char *prettyFunction, const char *file, int line);
    ~LogLine();
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    LogLine &operator<<(const char *literal);
    LogLine &operator<<(const QString &value);
    LogLine &operator<<(const QByteArray &value);
    LogLine &operator<<(bool value);
    LogLine &operator<<(const QUrl &url);
    // "head" for a short body, "head" (first 256 of 1048576 bytes) for a long one.
    LogLine &operator<<(const AnswerHead &answer);
    template<typename Int, typename = std::enable_if_t<std::is_integral_v<Int>>>
    LogLine &operator<<(Int value)
    {
        return item(QString::number(value));
    }

    QString text() const { return m_text; }

    // "DownloadManager::queryServers" from the compiler's signature text.
    static QString functionName(const char *prettyFunction);
    // "downloadmanager" from a source path such as src/downloadmanager_query.cpp.
    static QString sourceUnit(const char *file);

private:
    LogLine &item(const QString &text);
    QString m_text;
};

#if defined(_MSC_VER)
#define ORVANE_FUNCTION __FUNCSIG__
#else
#define ORVANE_FUNCTION __PRETTY_FUNCTION__
#endif

#define LOG_DEBUG LogLine("DEBUG :", ORVANE_FUNCTION, __FILE__, __LINE__)
#define LOG_WARNING LogLine("WARNING :", ORVANE_FUNCTION, __FILE__, __LINE__)
#define LOG_CRITICAL LogLine("CRITICAL :", ORVANE_FUNCTION, __FILE__, __LINE__)
#define LOG_FATAL LogLine("FATAL :", ORVANE_FUNCTION, __FILE__, __LINE__)

namespace logging {

// The in-memory log holds the whole log of a usual run (lines per file and
// per run of blocks, not per block: a MiB or two for hundreds of files)
// and, of a run that floods it, its first and newest lines: 8 MiB of memory
// at most. The settings dialog shows only its newest part. log.txt is for
// support to read after the run: 16 MiB of disk at most, hours of retries.
constexpr qsizetype TextBound = qsizetype(8) << 20;
constexpr qint64 FileBound = qint64(16) << 20;
// The first lines of the run kept by both, however long it logs.
constexpr qsizetype HeadBytes = 64 * 1024;

// Empties "log.txt" in folder and makes it and logText the sinks of every
// message; registers the closing line for process exit. False, and logging
// stays with the framework's default output, when the file cannot be opened.
bool open(const QString &folder);

// Writes the closing line, restores the default output and closes the file.
void close();

// Returns once every line logged so far is in "log.txt" (a thread of its own
// writes them).
void waitUntilWritten();

bool isActive();

// From now on both sinks show secret (the order's access code) as
// asterisks in every line, whichever code wrote it. Empty: nothing hidden.
void hideSecret(const QString &secret);
// text with each occurrence of secret, also with characters percent-encoded
// as in an address, replaced by asterisks.
QString masked(QString text, const QString &secret);

// Guards both sinks; logText() takes it for its copy.
QMutex &mutex();

} // namespace logging

// The text of this run's log so far (a copy taken under the lock).
QString logText();
// The same within bytes of UTF-8: its first lines and as many of the newest
// as fit, a line in between saying how many are left out.
QString logTextWithin(qsizetype bytes);
