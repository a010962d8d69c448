#include "core/host/singleinstance.h"

#include "core/transfer/sha1.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString &applicationFilePath)
    : m_lock(std::make_unique<QLockFile>(lockFilePath(applicationFilePath)))
{
    // A lock is stale only when its process is gone, however long it has run.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath(const QString &applicationFilePath)
{
    QByteArray key = QFileInfo(applicationFilePath).absoluteFilePath().toUtf8();
    // The framework gives a folder only its user owns and can enter, or none.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // Shared temporary folder: at least the name tells the users apart.
        folder = QDir::tempPath();
        key += '\n' + QDir::homePath().toUtf8();
    }
    const QByteArray hash = Sha1::hash(key).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("orvane-dm-%1.lock").arg(QString::fromLatin1(hash)));
}
