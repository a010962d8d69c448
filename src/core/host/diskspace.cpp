#include "core/host/diskspace.h"

#include "platform/platform.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace {

std::function<qint64(const QString &)> &probe()
{
    static std::function<qint64(const QString &)> stand;
    return stand;
}

} // namespace

QString driveRoot(const QString &path)
{
    if (path.isEmpty())
        return QDir::rootPath();
    // The download folder is made at the first start; until then it will be
    // made on the volume of the nearest folder above it that exists.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return QDir::rootPath();
        existing = parent;
    }
    // The volume's root: "C:/" on Windows, the mount point elsewhere.
    const QStorageInfo storage(existing);
    return storage.isValid() ? storage.rootPath() : QDir::rootPath();
}

qint64 freeSpace(const QString &path)
{
    if (probe())
        return probe()(path);
    return platform::freeSpace(QDir::toNativeSeparators(path).toStdWString());
}

void setFreeSpaceProbe(std::function<qint64(const QString &)> stand)
{
    probe() = std::move(stand);
}

qint64 spaceNeeded(bool checked, const QString &diskName, qint64 size, const QDir &folder)
{
    if (!checked)
        return 0;
    const QFileInfo existing(folder.filePath(diskName));
    if (!existing.exists())
        return size;
    return qMax<qint64>(0, size - existing.size());
}
