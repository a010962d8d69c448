// Bench files: pseudo-random bytes (xorshift, the same for the same seed)
// written block by block, with each block's SHA-1 as the order carries it.
#pragma once

#include "core/util/sha1.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <cstring>

inline QList<QByteArray> writeRandomBlocks(QIODevice &out, qint64 size, qint64 blockSize, quint64 seed)
{
    QList<QByteArray> digests;
    QByteArray block(blockSize, Qt::Uninitialized);
    quint64 x = seed;
    for (qint64 pos = 0; pos < size; pos += blockSize) {
        const qint64 n = qMin(blockSize, size - pos);
        for (qint64 i = 0; i + 8 <= n; i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(block.data() + i, &x, 8);
        }
        out.write(block.constData(), n);
        digests << Sha1::hash(block.constData(), n);
    }
    return digests;
}
