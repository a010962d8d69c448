#include "core/host/hostinfo.h"

#include "platform/platform.h"

#include <QCoreApplication>

#include <limits>

QVariantMap &valueCache()
{
    static QVariantMap cache;
    return cache;
}

int windowsVersion()
{
    return platform::windowsVersion();
}

QString osName(int version)
{
    switch (version) {
    case 0x01: return QStringLiteral("Windows 3.1");
    case 0x02: return QStringLiteral("Windows 95");
    case 0x03: return QStringLiteral("Windows 98");
    case 0x04: return QStringLiteral("Windows Me");
    case 0x10: return QStringLiteral("Windows NT (NT 4.0)");
    case 0x20: return QStringLiteral("Windows 2000 (NT 5.0)");
    case 0x30: return QStringLiteral("Windows XP (NT 5.1)");
    case 0x40: return QStringLiteral("Windows Server 2003 (NT 5.2)");
    case 0x80: return QStringLiteral("Windows Vista/Windows Server 2008 (NT 6.0)");
    case 0x90: return QStringLiteral("Windows 7/Windows Server 2008 R2 (NT 6.1)");
    default: return QStringLiteral("Unknown Operating System");
    }
}

bool hasCpu64()
{
    const QString key = QStringLiteral("64cpu");
    QVariantMap &cache = valueCache();
    const auto cached = cache.constFind(key);
    if (cached != cache.constEnd())
        return cached->toBool();
    const bool longMode = platform::cpuHasLongMode();
    cache.insert(key, longMode);
    return longMode;
}

QString sizeText(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(static_cast<quint64>(bytes));
    int unit = 0;
    while (unit < 4 && value / 1024 > 1.0) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 2) + QLatin1String(units[unit]);
}

QString durationText(qint64 seconds)
{
    quint64 left = static_cast<quint64>(seconds);
    QStringList parts;
    // The texts are marked where they stand, so lupdate sees them as plurals.
    const auto part = [&parts](const char *text, quint64 count) {
        const int n = count > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(count);
        parts << QCoreApplication::translate("QObject", text, "", n);
    };
    if (left >= 86400) {
        part(QT_TRANSLATE_N_NOOP("QObject", "%n day(s)"), left / 86400);
        left %= 86400;
    }
    if (left >= 3600) {
        part(QT_TRANSLATE_N_NOOP("QObject", "%n hour(s)"), left / 3600);
        left %= 3600;
    }
    if (left >= 60) {
        part(QT_TRANSLATE_N_NOOP("QObject", "%n min(s)"), left / 60);
        left %= 60;
    }
    if (left != 0)
        part(QT_TRANSLATE_N_NOOP("QObject", "%n sec(s)"), left);
    return parts.join(QLatin1Char(' '));
}

QString knownFolderPath(KnownFolder folder, int version)
{
    return QString::fromStdWString(platform::knownFolderPath(static_cast<int>(folder), version));
}

