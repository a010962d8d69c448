/*
 * Works out how many folders on the way to a file must be free of links, then has the platform
 * open the file under that rule and hands the descriptor to a QFile. The outcome comes back as an
 * Opened, where refusals stay apart from plain failures.
 */
#include "core/transfer/targetfile.h"

#include "platform/platform.h"

#include <QFile>

TargetFile TargetFile::inFolder(const QDir &folder, const QString &name, const QString &downloadFolder)
{
    TargetFile target{folder.absolutePath(), name, 0};
    if (downloadFolder.isEmpty())
        return target;
    const QString relative = QDir(downloadFolder).relativeFilePath(target.folder);
    // The download folder itself, a folder outside it or one on another drive has no components
    // below it to check, so the count stays 0.
    if (relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        return target;
    // Separators plus one: "Product/Disc" below the download folder gives 2.
    target.linkFreeFolders = int(relative.count(QLatin1Char('/'))) + 1;
    return target;
}

TargetFile::Opened TargetFile::open(QFile &file, Access access) const
{
    // QFile must be closed before its name is set.
    file.close();
    file.setFileName(path());
    const platform::TargetAccess mode = access == Access::Read ? platform::TargetAccess::Read
        : access == Access::ReadWrite                          ? platform::TargetAccess::ReadWrite
                                                               : platform::TargetAccess::ReadWriteCreate;
    const platform::DownloadTarget target =
        platform::openDownloadTarget(folder.toStdWString(), linkFreeFolders, name.toStdWString(), mode);
    Opened opened;
    opened.created = target.created;
    opened.refused = QString::fromStdWString(target.refused);
    opened.reason = QString::fromLocal8Bit(target.reason.c_str());
    switch (target.result) {
    case platform::DownloadTarget::Opened: break;
    case platform::DownloadTarget::Missing: opened.result = Opened::Missing; return opened;
    case platform::DownloadTarget::Link: opened.result = Opened::Link; return opened;
    case platform::DownloadTarget::NotRegular: opened.result = Opened::NotRegular; return opened;
    case platform::DownloadTarget::Failed: opened.result = Opened::Failed; return opened;
    }
    const QIODevice::OpenMode how = (access == Access::Read ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    // Opened by descriptor, not by path: a second lookup of the name could meet a link put there
    // since the check. AutoCloseHandle leaves closing the descriptor to file.
    if (!file.open(target.descriptor, how, QFileDevice::AutoCloseHandle)) {
        opened.result = Opened::Failed;
        opened.reason = file.errorString();
        return opened;
    }
    opened.result = Opened::Done;
    return opened;
}
