#include "core/transfer/safefilename.h"

#include "core/host/hostinfo.h"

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
    for (const char32_t c : name.toUcs4())
        if (!isInvisible(c))
            kept += QString::fromUcs4(&c, 1);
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
    QList<uint> points = stem.toUcs4();
    qsizetype used = bytes(stem);
    while (!points.isEmpty() && used > room) {
        const char32_t last = points.takeLast();
        used -= bytes(QString::fromUcs4(&last, 1));
    }
    stem = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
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
