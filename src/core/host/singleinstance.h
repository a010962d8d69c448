// One running copy per user and executable: a lock file in the user's own
// runtime folder, named from a hash of the executable's path, so another
// user's copy neither counts nor can plant the lock. The lock of a crashed
// process is taken over.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

class SingleInstance
{
public:
    explicit SingleInstance(const QString &applicationFilePath);
    ~SingleInstance();

    // False when another live process holds the lock. Touches no file then.
    bool isRunning() const { return !m_held; }

    static QString lockFilePath(const QString &applicationFilePath);

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
