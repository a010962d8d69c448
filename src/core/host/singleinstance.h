// One running copy per user and order: a lock file in a folder that belongs
// to the user alone, named from a hash of the order (or, for an untagged
// copy, of the executable's path). Another user's copy neither counts nor can
// plant the lock, and a re-downloaded second copy of the same order leaves
// like a second start. A lock whose owner is not running is taken over,
// however it looks: the user must never be locked out by a left-over file.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SingleInstance
{
public:
    using FolderCheck = std::function<bool(const QString &folder)>;

    // Locks in the first of folders that exists (a missing one is made, for
    // the user only) and that isPrivate accepts; by default the platform's
    // test of owner and rights.
    SingleInstance(const QByteArray &key, const QStringList &folders, const FolderCheck &isPrivate = {});
    ~SingleInstance();

    // True when another live copy holds the lock. Touches no file then.
    bool isRunning() const { return m_running; }
    // The lock file in use; empty when no folder of the user's own was found
    // (the copy then runs unguarded rather than not at all).
    QString lockFilePath() const { return m_path; }
    // What the lock that was taken over said about its owner; empty when
    // there was none to take over.
    QString takenOver() const { return m_takenOver; }

    // The lock file's name for key, inside any folder.
    static QString fileName(const QByteArray &key);
    // Where the lock may live, best first: the runtime folder (unless it is a
    // name inside the shared temporary folder), the data folder, the cache.
    static QStringList folders();

private:
    bool lock();
    QString describeOwner() const;

    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_takenOver;
    bool m_running = false;
};
