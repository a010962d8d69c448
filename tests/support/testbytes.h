#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// File contents for transfer tests: every block differs from its neighbours,
// so a block written at the wrong offset never passes for the right one.
inline QByteArray patternBytes(qint64 size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251 + seed * 17) & 0xff);
    return bytes;
}

// Bytes that look random, the same for the same seed: files whose contents
// share no pattern with each other.
inline QByteArray seededBytes(const QString &seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = qHash(seed) | 1u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}
