#include "core/host/singleinstance.h"

#include "core/transfer/sha1.h"

#include <QDir>
#include <QFileInfo>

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
    const QByteArray path = QFileInfo(applicationFilePath).absoluteFilePath().toUtf8();
    const QByteArray hash = Sha1::hash(path).toHex().left(16);
    return QDir::temp().filePath(QStringLiteral("orvane-dm-%1.lock").arg(QString::fromLatin1(hash)));
}
