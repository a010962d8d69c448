// Who the program is to the system: its names, its data folder, its servers.
#pragma once

#include <QString>

// Organisation name, domain and application name; set before anything asks
// for a path or a setting.
void setApplicationIdentity();

// The per-user data folder ("log.txt", "config.xml") for that identity.
QString dataFolderPath();

// The base addresses ("https://www.orvane.com", scheme, host and optional
// port, no path) of the order server (which also serves the skin) and the
// statistics service. They come from the build; a test may point them
// elsewhere for the running process.
QString orderServerBase();
QString statsServerBase();
void setServerBases(const QString &orderBase, const QString &statsBase);
// The same for plain http servers given as host[:port], as the older build
// settings name them.
void setServerHosts(const QString &orderHost, const QString &statsHost);
