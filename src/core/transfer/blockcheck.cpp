#include "core/transfer/blockcheck.h"

#include "core/transfer/sha1.h"

#include <QFile>

QBitArray checkFileBlocks(const QString &path, qint64 blockSize, const QList<QByteArray> &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled)
{
    const int count = int(digests.size());
    QBitArray verified(count);
    QFile file(path);
    if (blockSize <= 0 || !file.open(QIODevice::ReadOnly))
        return verified;
    QByteArray buffer(blockSize, Qt::Uninitialized);
    Sha1 hash;
    for (int i = 0; i < count; ++i) {
        if (canceled())
            break;
        hash.reset();
        if (file.seek(qint64(i) * blockSize)) {
            const qint64 got = file.read(buffer.data(), blockSize);
            if (got > 0)
                hash.addData(buffer.constData(), got);
        }
        verified.setBit(i, hash.result() == digests.at(i));
        progress(i + 1);
    }
    return verified;
}
