/*
 * Turns the platform's raw answers about system, processor and folders into names and flags, and
 * formats sizes and durations as text. osName() without arguments gathers version, build and
 * edition and passes them to the overload, which chooses from those values alone and so can name a
 * system other than the running one. The processor answer is kept in a shared map after the first
 * call.
 */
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

namespace {

// NT 10.0 covers Windows 10, 11 and the servers from 2016 on.
QString nt10Name(unsigned long build, bool server)
{
    const QString suffix = QStringLiteral(" (NT 10.0, build %1)").arg(build);
    if (!server)
        return (build >= 22000 ? QStringLiteral("Windows 11") : QStringLiteral("Windows 10")) + suffix;
    static const struct { unsigned long build; const char *name; } servers[] = {
        {26100, "Windows Server 2025"}, {20348, "Windows Server 2022"},
        {17763, "Windows Server 2019"}, {14393, "Windows Server 2016"},
    };
    // The table must stay sorted from the newest build down, as the first entry not above the
    // build wins: 20348 gives 2022, 19000 gives 2019. A build below 14393 gets the plain name
    // after the loop.
    for (const auto &known : servers)
        if (build >= known.build)
            return QLatin1String(known.name) + suffix;
    return QStringLiteral("Windows Server") + suffix;
}

} // namespace

QString osName()
{
    const platform::WindowsBuild build = platform::windowsBuild();
    return osName(windowsVersion(), build.build, build.server);
}

QString osName(int version, unsigned long build, bool server)
{
    // Build 0, the default argument, means that client and server cannot be told apart, so the
    // joint names of the second switch apply. Versions below 0x80 reach that switch with any
    // build.
    if (build != 0) {
        switch (version) {
        case 0x80: return server ? QStringLiteral("Windows Server 2008 (NT 6.0)") : QStringLiteral("Windows Vista (NT 6.0)");
        case 0x90: return server ? QStringLiteral("Windows Server 2008 R2 (NT 6.1)") : QStringLiteral("Windows 7 (NT 6.1)");
        case 0xa0: return server ? QStringLiteral("Windows Server 2012 (NT 6.2)") : QStringLiteral("Windows 8 (NT 6.2)");
        case 0xb0: return server ? QStringLiteral("Windows Server 2012 R2 (NT 6.3)") : QStringLiteral("Windows 8.1 (NT 6.3)");
        case 0xc0: return nt10Name(build, server);
        default: break;
        }
    }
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
    case 0xa0: return QStringLiteral("Windows 8/Windows Server 2012 (NT 6.2)");
    case 0xb0: return QStringLiteral("Windows 8.1/Windows Server 2012 R2 (NT 6.3)");
    case 0xc0: return QStringLiteral("Windows 10 or later (NT 10.0)");
    default: return QStringLiteral("Unknown Operating System");
    }
}

bool hasCpu64()
{
    const QString key = QStringLiteral("64cpu");
    QVariantMap &cache = valueCache();
    const auto cached = cache.constFind(key);
    // The key's presence decides, not its value, so a cached false also saves the second query.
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
    // The comparison is strict: 1024 stays "1024.00B", while 1536 becomes "1.50KB". The bound of 4
    // keeps the index inside the table, so still larger sizes are counted in TB.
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
        // The translation takes its count as an int; a larger count is held at the maximum instead
        // of being cut to a wrong number.
        const int n = count > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(count);
        parts << QCoreApplication::translate("QObject", text, "", n);
    };
    // Each step takes out its whole units and leaves the remainder to the next, and a unit that
    // comes to zero is left out: 90000 seconds give one day and one hour, with no minutes or
    // seconds.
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
    // For 0 seconds no part was added, so the text is empty.
    return parts.join(QLatin1Char(' '));
}

QString knownFolderPath(KnownFolder folder, int version)
{
    // Only the enumerator's position crosses to the platform code, so reordering KnownFolder would
    // ask for different folders.
    return QString::fromStdWString(platform::knownFolderPath(static_cast<int>(folder), version));
}

