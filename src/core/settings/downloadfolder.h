// Where the download folder is kept: group "folders", key "download" of the
// settings store, as an absolute path with forward slashes.
#pragma once

#include <QString>

class QDir;
class XmlSettings;

// The user's Downloads folder; empty when the system cannot say.
QString defaultDownloadFolder();

// The stored folder, or the default when none is stored. Neither checked nor created.
QString storedDownloadFolder(XmlSettings &store);

void storeDownloadFolder(XmlSettings &store, const QDir &folder);
