#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Checks every block of the file at path against its SHA-1 digest, reading
// one block at a time through a handle of its own. A block that cannot be read
// whole fails. progress(n) follows each block (n = blocks done); when
// canceled() answers true the check stops and the unchecked blocks stay clear.
QBitArray checkFileBlocks(const QString &path, qint64 blockSize, const QList<QByteArray> &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled);
