#include "core/transfer/safefilename.h"

#include "core/host/hostinfo.h"

#include <QRegularExpression>

QString safeFileName(const QString &name)
{
    QString safe = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    safe.remove(forbidden);
    while (!safe.isEmpty() && (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))))
        safe.chop(1);
    if (safe.isEmpty())
        return QStringLiteral("_");
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(safe).hasMatch())
        safe.prepend(QLatin1Char('_'));
    return safe;
}

QString productFolderName(const QString &productName)
{
    return safeFileName(cleanFileName(productName));
}
