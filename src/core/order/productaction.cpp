/*
 * Decides what a finished product's button does and whether its files may be opened now. actionFor
 * goes by file names alone, openStep by the state of the files: mayOpen first, then their
 * unchanged flags. fileStamp and isUnchanged supply the comparison with the disk.
 */
#include "core/order/productaction.h"

#include "platform/platform.h"

#include <QFileInfo>

bool isExecutableName(const QString &name)
{
    return name.contains(QLatin1String(".exe"), Qt::CaseInsensitive);
}

bool isDiscImageName(const QString &name)
{
    return name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
}

ProductAction actionFor(const QStringList &checkedFileNames)
{
    int executables = 0;
    bool discImage = false;
    for (const QString &name : checkedFileNames) {
        executables += isExecutableName(name) ? 1 : 0;
        discImage = discImage || isDiscImageName(name);
    }
    // Counted, since with two installers there is no single one to run: "a.exe" and "d.iso" give
    // Launch, "a.exe", "b.exe" and "d.iso" give Burn.
    if (executables == 1)
        return ProductAction::Launch;
    return discImage ? ProductAction::Burn : ProductAction::OpenFolder;
}

bool mayOpen(const QList<CheckedFile> &checkedFiles)
{
    for (const CheckedFile &file : checkedFiles)
        if (!file.verified || file.failed)
            return false;
    // An empty list ends here too.
    return true;
}

FileStamp fileStamp(const QString &path)
{
    // isFile follows a link to its target, so links need a test of their own.
    const QFileInfo info(path);
    // A link is never the file verified, whatever it leads to.
    if (!info.isFile() || info.isSymLink())
        return {};
    const std::wstring name = path.toStdWString();
    return {platform::fileIdentity(name), info.size(), info.lastModified().toMSecsSinceEpoch(),
            platform::fileChangeTimeMs(name)};
}

bool isUnchanged(const FileStamp &verified, const QString &path)
{
    if (!verified.isValid())
        return false;
    const FileStamp now = fileStamp(path);
    // A file that is gone gets an invalid stamp and so counts as changed.
    return now.isValid() && now.identity == verified.identity && now.size == verified.size
        && now.modifiedMs == verified.modifiedMs && now.changedMs == verified.changedMs;
}

OpenStep openStep(const QList<CheckedFile> &checkedFiles)
{
    // Refusal comes first: a failed file is not offered a new check because another one changed.
    if (!mayOpen(checkedFiles))
        return OpenStep::Refuse;
    for (const CheckedFile &file : checkedFiles)
        if (!file.unchanged)
            return OpenStep::CheckAgain;
    return OpenStep::Open;
}
