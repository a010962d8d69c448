#include "core/skin/skinstylesheet.h"

#include "core/transfer/safefilename.h"

#include <QDir>
#include <QRegularExpression>

namespace skin {

namespace {

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression token(QStringLiteral("@IMG@([^@]+)@"));
    return token;
}

} // namespace

QString styleSheetUrl(const QString &base, const QString &server)
{
    return QStringLiteral("%1/css/%2.css").arg(base, server);
}

QString imageUrl(const QString &base, const QString &name)
{
    return QStringLiteral("%1/css/%2").arg(base, name);
}

QString styleSheetText(const QByteArray &body)
{
    const qsizetype end = body.indexOf('\0');
    return QString::fromLatin1(end < 0 ? body : body.left(end));
}

QStringList imageNames(const QString &text, const std::function<void(const QString &)> &found)
{
    QStringList names;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (found)
            found(name);
        names << name;
    }
    names.removeDuplicates();
    return names;
}

bool isCacheableName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))
        || name.contains(QLatin1String("..")))
        return false;
    // A name that the safe form would change is not the file the style sheet
    // will point to, and may not be a file at all.
    return safeFileName(name) == name;
}

QString takeNextImage(QStringList &names)
{
    while (!names.isEmpty()) {
        const QString name = names.takeFirst();
        if (isCacheableName(name))
            return name;
    }
    return QString();
}

QString rewriteImages(const QString &text, const QString &cacheFolder)
{
    // Built piece by piece, not with a replacement pattern: the folder may
    // hold what a pattern would read as a back-reference.
    const QString folder = QDir::fromNativeSeparators(cacheFolder);
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(done, match.capturedStart() - done);
        result += QLatin1String("url(") + folder + QLatin1Char('/') + match.captured(1) + QLatin1Char(')');
        done = match.capturedEnd();
    }
    result += QStringView(text).mid(done);
    return result;
}

} // namespace skin
