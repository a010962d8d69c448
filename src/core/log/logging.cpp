#include "core/log/logging.h"

#include "core/log/logfilewriter.h"
#include "core/log/logtext.h"
#include "platform/platform.h"

#include <QDir>
#include <QMessageLogger>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qsizetype LogPiece = qsizetype(1) << 20;

// Lives until process exit: the closing line is written from atexit, after
// every static object of the program may already be gone.
struct LogState {
    QMutex mutex;
    LogFileWriter file;
    // Only a shown settings dialog joins its pieces.
    LogText text{logging::TextBound, logging::HeadBytes, LogPiece};
    QString secret;
    bool active = false;
};

LogState &state()
{
    static LogState *s = new LogState;
    return *s;
}

// Both sinks; the caller holds the lock.
void writeToBoth(LogState &s, const QString &text)
{
    const QString line = logging::masked(text, s.secret);
    s.file.write(line);
    s.text.append(line.toUtf8());
}

bool needsEscape(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format
           || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

// A value (a name from the order, a server's answer) may hold line breaks,
// other control or invisible bidirectional characters: written as escapes,
// so that every entry of the log stays one line and reads as it is.
QString escapeControls(const QString &value)
{
    if (std::none_of(value.cbegin(), value.cend(), needsEscape))
        return value;
    QString escaped;
    for (const QChar c : value) {
        if (!needsEscape(c))
            escaped += c;
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &raw)
{
    LogState &s = state();
    // The framework's words may carry what a server or a skin sent: one
    // entry per line, as with our own values.
    const QString message = escapeControls(raw);
    const QMutexLocker locker(&s.mutex);
    switch (type) {
    case QtDebugMsg:
        writeToBoth(s, message);
        break;
    // Our own lines never come this way; these are the framework's.
    case QtWarningMsg:
        s.file.write(logging::masked(QStringLiteral("WARNING : ") + message, s.secret));
        break;
    case QtCriticalMsg:
        s.file.write(logging::masked(QStringLiteral("CRITICAL : ") + message, s.secret));
        break;
    case QtFatalMsg:
        // The framework ends the process when this returns.
        s.file.write(logging::masked(QStringLiteral("FATAL : ") + message, s.secret));
        s.file.waitUntilWritten();
        break;
    default:
        break;
    }
}

void closeAtExit()
{
    logging::close();
}

} // namespace

LogLine::LogLine(const char *level, const char *prettyFunction, const char *file, int line)
{
    m_text.reserve(128);
    item(QLatin1String(level));
    item(functionName(prettyFunction));
    item(QStringLiteral("():"));
    item(sourceUnit(file));
    item(QStringLiteral(": line"));
    item(QString::number(line));
    item(QStringLiteral(":"));
}

LogLine::~LogLine()
{
    // Straight into the sinks, past the framework's categories: logging
    // rules that switch debug output off must not empty the run's log.
    {
        LogState &s = state();
        const QMutexLocker locker(&s.mutex);
        if (s.active) {
            writeToBoth(s, m_text);
            return;
        }
    }
    QMessageLogger().debug("%s", m_text.toUtf8().constData());
}

LogLine &LogLine::item(const QString &text)
{
    m_text += text;
    m_text += QLatin1Char(' ');
    return *this;
}

LogLine &LogLine::operator<<(const char *literal)
{
    return item(QString::fromUtf8(literal));
}

LogLine &LogLine::operator<<(const QString &value)
{
    return item(QLatin1Char('"') + escapeControls(value) + QLatin1Char('"'));
}

LogLine &LogLine::operator<<(const QByteArray &value)
{
    return item(QLatin1Char('"') + escapeControls(QString::fromLatin1(value)) + QLatin1Char('"'));
}

LogLine &LogLine::operator<<(bool value)
{
    return item(value ? QStringLiteral("true") : QStringLiteral("false"));
}

LogLine &LogLine::operator<<(const QUrl &url)
{
    m_text += QLatin1Char(' ');
    item(QStringLiteral("QUrl("));
    item(QLatin1Char('"') + url.toString() + QLatin1Char('"'));
    return item(QStringLiteral(")"));
}

LogLine &LogLine::operator<<(const AnswerHead &answer)
{
    *this << answer.head;
    if (answer.size > answer.head.size())
        item(QStringLiteral("(first %1 of %2 bytes)").arg(answer.head.size()).arg(answer.size));
    return *this;
}

AnswerHead::AnswerHead(const QByteArray &body)
    : head(body.left(Shown)), size(body.size())
{
}

AnswerHead::AnswerHead(QIODevice *body)
    : size(body->bytesAvailable())
{
    head = body->read(Shown);
    size = qMax<qint64>(size, head.size());
}

QString LogLine::functionName(const char *prettyFunction)
{
    QString name = QString::fromLatin1(prettyFunction);
    const qsizetype paren = name.indexOf(QLatin1Char('('));
    if (paren >= 0)
        name.truncate(paren);
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        name.remove(0, space + 1);
    while (name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('&')))
        name.remove(0, 1);
    return name;
}

QString LogLine::sourceUnit(const char *file)
{
    QString unit = QString::fromLocal8Bit(file);
    unit.replace(QLatin1Char('\\'), QLatin1Char('/'));
    unit.remove(0, unit.lastIndexOf(QLatin1Char('/')) + 1);
    for (qsizetype i = 0; i < unit.size(); ++i) {
        if (unit.at(i) == QLatin1Char('.') || unit.at(i) == QLatin1Char('_')) {
            unit.truncate(i);
            break;
        }
    }
    return unit;
}

namespace logging {

bool open(const QString &folder)
{
    LogState &s = state();
    {
        const QMutexLocker locker(&s.mutex);
        if (s.active)
            return true;
        const QString path = QDir(folder).filePath(QStringLiteral("log.txt"));
        if (!s.file.open(path, logging::FileBound, logging::HeadBytes))
            return false;
        // Names, folders and the order's products: for the user's eyes only.
        platform::makePrivate(path.toStdWString());
        s.active = true;
    }
    qInstallMessageHandler(messageHandler);
    LogLine() << "----------------- Starting logging session";
    std::atexit(closeAtExit);
    return true;
}

void close()
{
    LogState &s = state();
    {
        const QMutexLocker locker(&s.mutex);
        if (!s.active)
            return;
    }
    LogLine() << "----------------- Closing logging session";
    qInstallMessageHandler(nullptr);
    {
        const QMutexLocker locker(&s.mutex);
        s.active = false;
    }
    // Outside the lock: the writer may still be finishing its last lines.
    s.file.close();
}

void waitUntilWritten()
{
    state().file.waitUntilWritten();
}

bool isActive()
{
    LogState &s = state();
    const QMutexLocker locker(&s.mutex);
    return s.active;
}

void hideSecret(const QString &secret)
{
    LogState &s = state();
    const QMutexLocker locker(&s.mutex);
    s.secret = secret;
}

QString masked(QString text, const QString &secret)
{
    if (secret.isEmpty())
        return text;
    const QString stars(secret.size(), QLatin1Char('*'));
    text.replace(secret, stars);
    if (QUrl::toPercentEncoding(secret).size() == secret.size())
        return text;
    // In an address each of its other characters may stand percent-encoded.
    QString pattern;
    for (const QChar c : secret) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        const QString raw = QRegularExpression::escape(QString(c));
        pattern += encoded.size() == 1 ? raw : QStringLiteral("(?:%1|%2)").arg(raw, encoded);
    }
    text.replace(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), stars);
    return text;
}

QMutex &mutex()
{
    return state().mutex;
}

} // namespace logging

QString logText()
{
    LogState &s = state();
    const QMutexLocker locker(&s.mutex);
    return QString::fromUtf8(s.text.text());
}

QString logTextWithin(qsizetype bytes)
{
    LogState &s = state();
    const QMutexLocker locker(&s.mutex);
    return QString::fromUtf8(s.text.text(bytes));
}
