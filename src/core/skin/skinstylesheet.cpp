#include "core/skin/skinstylesheet.h"

#include "core/util/safefilename.h"

#include <QDir>
#include <QRegularExpression>

namespace skin {

namespace {

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression token(QStringLiteral("@IMG@([^@]+)@"));
    return token;
}

// Whether a declaration ("name: value", trimmed) only changes the look.
bool isLookOnly(const QString &declaration)
{
    if (declaration.contains(QLatin1Char('\\')) || declaration.contains(QLatin1String("url("), Qt::CaseInsensitive))
        return false;
    static const QRegularExpression property(QStringLiteral("^qproperty-([A-Za-z0-9_-]*)\\s*:\\s*(.*)$"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = property.match(declaration);
    if (!match.hasMatch())
        return !declaration.startsWith(QLatin1String("qproperty"), Qt::CaseInsensitive);
    const QString name = match.captured(1);
    const QString value = match.captured(2).trimmed();
    static const QRegularExpression image(QStringLiteral("^@IMG@[^@]+@$"));
    static const QRegularExpression size(QStringLiteral("^\\d+(px)?(\\s+\\d+(px)?)?$"));
    if (name == QLatin1String("icon") || name == QLatin1String("pixmap"))
        return image.match(value).hasMatch();
    if (name.endsWith(QLatin1String("Size")))
        return size.match(value).hasMatch();
    return false;
}

} // namespace

QString lookOnly(const QString &text, const std::function<void(const QString &)> &dropped)
{
    QString result;
    QString declaration; // inside braces: the one being read
    int depth = 0;
    QChar quote;
    const auto endDeclaration = [&](QChar end) {
        const QString trimmed = declaration.trimmed();
        const bool keep = trimmed.isEmpty() || isLookOnly(trimmed);
        if (keep)
            result += declaration;
        else if (dropped)
            dropped(trimmed);
        declaration.clear();
        // A dropped declaration goes with its semicolon.
        if (!end.isNull() && (keep || end != QLatin1Char(';')))
            result += end;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        QString &out = depth > 0 ? declaration : result;
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
            out += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('{')) {
            if (depth > 0)
                endDeclaration(c);
            else
                result += c;
            ++depth;
        } else if (c == QLatin1Char('}') && depth > 0) {
            endDeclaration(c);
            --depth;
        } else if (c == QLatin1Char(';') && depth > 0) {
            endDeclaration(c);
        } else {
            out += c;
        }
    }
    if (depth > 0)
        endDeclaration(QChar());
    return result;
}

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
