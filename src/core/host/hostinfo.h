// What the host is, and the texts in which sizes and durations are shown.
#pragma once

#include <QString>
#include <QVariantMap>

// The Windows known folders, in this order (the value is the position).
enum class KnownFolder {
    Cookies, Desktop, Documents, Downloads, Fonts, InternetCache, LocalAppData,
    LocalAppDataLow, Music, Pictures, Playlists, Profile, ProgramData, ProgramFiles,
    ProgramFilesCommon, Public, QuickLaunch, RecycleBinFolder, RoamingAppData,
    StartMenu, System, Videos, Windows,
};

// Process-wide answers that are costly to find out; only "64cpu" is kept.
QVariantMap &valueCache();

// The running system's version in the framework's old Windows numbering; 0 off Windows.
int windowsVersion();
// The system's name for the log. The version value names it; for NT 6.0 and
// later the build and the edition tell client and server, 10 and 11 apart.
QString osName(int version, unsigned long build = 0, bool server = false);
// The running system's name.
QString osName();
// Whether the processor (not the system or the process) can run 64-bit code.
bool hasCpu64();

QString sizeText(qint64 bytes);
QString durationText(qint64 seconds);

// Empty when the system cannot say. The version value selects the pre-Vista
// lookup on Windows.
QString knownFolderPath(KnownFolder folder, int version = windowsVersion());

