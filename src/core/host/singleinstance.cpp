#include "core/host/singleinstance.h"

#include "core/host/appidentity.h"
#include "core/util/sha1.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// A copy that is starting this very moment has made its lock file but not yet
// written it; younger than this, a lock without content is left alone.
constexpr qint64 StartingLockMs = 2000;

} // namespace

SingleInstance::SingleInstance(const QByteArray &key, const QStringList &folders, const FolderCheck &isPrivate)
{
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            platform::makePrivate(folder.toStdWString());
        const bool own = isPrivate ? isPrivate(folder) : platform::isPrivateFolder(folder.toStdWString());
        if (own) {
            m_path = QDir(folder).filePath(fileName(key));
            break;
        }
    }
    if (!m_path.isEmpty())
        m_running = !lock();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::lock()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock is stale only when its process is gone, however long it has run.
    m_lock->setStaleLockTime(0);
    const QString earlier = QFileInfo::exists(m_path) ? describeOwner() : QString();
    if (m_lock->tryLock(0)) {
        // The framework itself takes over the lock of a dead process here.
        m_takenOver = earlier;
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        return true; // no lock to be had at all: run unguarded, never not at all
    // Empty, damaged, unreadable or from another host: the framework leaves
    // it alone for ever. Whether its owner still runs, the system knows: a
    // live owner keeps the file locked (Unix) or undeletable (Windows), and
    // then removing fails.
    bool removed = false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A live copy's lock is always readable to its user.
        removed = QFile::remove(m_path);
    } else {
        file.close();
        qint64 pid = 0;
        QString host, application;
        if (!m_lock->getLockInfo(&pid, &host, &application)) {
            const qint64 age = QFileInfo(m_path).lastModified().msecsTo(QDateTime::currentDateTime());
            if (qAbs(age) < StartingLockMs)
                return false;
        }
        removed = m_lock->removeStaleLockFile();
    }
    if (!removed || !m_lock->tryLock(0))
        return false;
    m_takenOver = earlier;
    return true;
}

QString SingleInstance::describeOwner() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("an unreadable lock");
    file.close();
    qint64 pid = 0;
    QString host, application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return QStringLiteral("a damaged lock");
    const QString where = host.isEmpty() || host == QSysInfo::machineHostName()
        ? QStringLiteral("this host") : QStringLiteral("host %1").arg(host);
    return QStringLiteral("the lock of process %1 (%2) on %3").arg(pid).arg(application, where);
}

QString SingleInstance::fileName(const QByteArray &key)
{
    const QByteArray hash = Sha1::hash(key).toHex().left(16);
    return QStringLiteral("orvane-dm-%1.lock").arg(QString::fromLatin1(hash));
}

QStringList SingleInstance::folders()
{
    QStringList folders;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A name right inside the shared temporary folder (where the framework
    // makes one when the session names none) can be made first by anyone.
    if (!runtime.isEmpty() && QFileInfo(QDir::cleanPath(runtime)).path() != QDir::cleanPath(QDir::tempPath()))
        folders << runtime;
    folders << dataFolderPath() << QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folders;
}
