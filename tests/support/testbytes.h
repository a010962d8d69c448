#pragma once

#include <QByteArray>

// File contents for transfer tests: every block differs from its neighbours,
// so a block written at the wrong offset never passes for the right one.
inline QByteArray patternBytes(qint64 size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251 + seed * 17) & 0xff);
    return bytes;
}
