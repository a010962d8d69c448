// A folder that runs out of room in the middle of a file. Where mounting is
// allowed: a small tmpfs that another writer fills. Elsewhere: a limit on
// the size of any file this process writes (the transfer's writer thread
// included), which fails the writes past it as a full disk would.
#pragma once

#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <memory>

class FillingDisk
{
public:
    enum Kind { SmallFileSystem, FileSizeLimit };

    // folder: an empty, existing folder; size: what the folder can hold at
    // first; room: what is left once fill() has run. False when this kind
    // cannot be had here.
    bool setUp(Kind kind, const QString &folder, qint64 size, qint64 room)
    {
        m_kind = kind;
        m_folder = folder;
        m_size = size;
        m_room = room;
        if (kind == FileSizeLimit)
            return true;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1").arg(size), QStringLiteral("tmpfs"), folder});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        return m_mounted;
    }
    ~FillingDisk()
    {
        free();
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }

    // Call once the files are allocated: from now on only room bytes fit.
    bool fill()
    {
        if (m_kind == FileSizeLimit) {
            m_limit = std::make_unique<::FileSizeLimit>(m_room);
            return m_limit->isSet();
        }
        QFile filler(fillerPath());
        return filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(m_size - m_room, 'f')) == m_size - m_room;
    }
    // Space is freed: the writes fit again.
    void free()
    {
        m_limit.reset();
        if (m_mounted)
            QFile::remove(fillerPath());
    }
    // The system's words for it.
    QString reason() const
    {
        return m_kind == FileSizeLimit ? QStringLiteral("File too large") : QStringLiteral("No space left");
    }

private:
    QString fillerPath() const { return QDir(m_folder).filePath(QStringLiteral(".filler")); }

    Kind m_kind = FileSizeLimit;
    QString m_folder;
    qint64 m_size = 0;
    qint64 m_room = 0;
    bool m_mounted = false;
    std::unique_ptr<::FileSizeLimit> m_limit;
};
