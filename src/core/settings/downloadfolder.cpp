/*
 * Keeps the download folder's path in the settings store, with the system's Downloads folder as
 * the fallback.
 */
#include "core/settings/downloadfolder.h"

#include "core/host/hostinfo.h"
#include "core/settings/xmlsettings.h"

#include <QDir>

namespace {

const QString foldersGroup = QStringLiteral("folders");
const QString downloadKey = QStringLiteral("download");

} // namespace

QString defaultDownloadFolder()
{
    return knownFolderPath(KnownFolder::Downloads);
}

QString storedDownloadFolder(XmlSettings &store)
{
    // The default stands in only for a missing key: a stored empty text comes back empty.
    return store.group(foldersGroup).value(downloadKey, defaultDownloadFolder()).toString();
}

void storeDownloadFolder(XmlSettings &store, const QDir &folder)
{
    store.group(foldersGroup).setValue(downloadKey, folder.absolutePath());
}
