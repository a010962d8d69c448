#include "core/util/safefilename.h"

#include <QRegularExpression>

namespace {

// Characters that take no room or turn the text around: shown nowhere, they
// make a name read as something it is not.
bool isInvisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString withoutInvisible(const QString &name)
{
    QString kept;
    kept.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1)) : name.at(i).unicode();
        if (!isInvisible(c))
            kept += pair ? name.mid(i, 2) : QString(name.at(i));
        if (pair)
            ++i;
    }
    return kept;
}

void chopTrailingDotsAndBlanks(QString &name)
{
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))))
        name.chop(1);
}

// Extensions longer than this are part of the name: a name that is mostly
// "extension" must still be shortened somewhere.
constexpr qsizetype MaxExtensionBytes = 32;

} // namespace

QString fittedFileName(const QString &name, const QString &tail, bool isFolder)
{
    const qsizetype dot = isFolder ? -1 : name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    QString stem = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    const auto bytes = [](const QString &text) { return text.toUtf8().size(); };
    if (bytes(stem) + bytes(tail) + bytes(extension) <= MaxFileNameBytes)
        return stem + tail + extension;
    if (bytes(extension) > MaxExtensionBytes) {
        stem = name;
        extension.clear();
    }
    const qsizetype room = MaxFileNameBytes - bytes(tail) - bytes(extension);
    qsizetype used = bytes(stem);
    while (!stem.isEmpty() && used > room) {
        // A whole character: both halves of a surrogate pair go together.
        const qsizetype units = stem.size() >= 2 && stem.back().isLowSurrogate()
                                        && stem.at(stem.size() - 2).isHighSurrogate() ? 2 : 1;
        used -= bytes(stem.right(units));
        stem.chop(units);
    }
    chopTrailingDotsAndBlanks(stem);
    if (stem.isEmpty())
        stem = QStringLiteral("_");
    return stem + tail + extension;
}

namespace {

QString safeName(const QString &name, bool isFolder)
{
    QString safe = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?\"<>|]"));
    safe.remove(forbidden);
    safe = withoutInvisible(safe);
    chopTrailingDotsAndBlanks(safe);
    if (safe.isEmpty())
        return QStringLiteral("_");
    // Windows reads the part before the first dot, blanks at its end dropped,
    // as a device: "NUL .txt" is NUL.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[0-9\u00b9\u00b2\u00b3]) *(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (device.match(safe).hasMatch())
        safe.prepend(QLatin1Char('_'));
    return fittedFileName(safe, QString(), isFolder);
}

} // namespace

QString safeFileName(const QString &name)
{
    return safeName(name, false);
}

QString productFolderName(const QString &productName)
{
    return safeName(cleanFileName(productName), true);
}

QString cleanFileName(const QString &name)
{
    QString cleaned = name;
    for (const QChar forbidden : QStringLiteral("/\\:*?\"<>|"))
        cleaned.remove(forbidden);
    return cleaned;
}
