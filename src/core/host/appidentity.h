// Who the program is to the system: its names, its data folder, its servers.
#pragma once

#include <QString>

// Organisation name, domain and application name; set before anything asks
// for a path or a setting.
void setApplicationIdentity();

// The per-user data folder ("log.txt", "config.xml") for that identity.
QString dataFolderPath();

// The hosts (with an optional port) the program talks to. They come from the
// build; a test may point them elsewhere for the running process.
QString orderServerHost();
QString statsServerHost();
void setServerHosts(const QString &orderHost, const QString &statsHost);
