#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Checks every block of the file at path against its SHA-1 digest. Several
// blocks are checked at once, each read in chunks through a handle of its own,
// so memory does not depend on the block size. A block that cannot be read
// whole fails. The calling thread takes part and is the only one that calls
// progress and canceled: progress(n) means the first n blocks are checked
// (n rises by one each call); when canceled() answers true, which it is asked
// between chunks, the check stops within a chunk and every block not yet
// reported stays clear.
QBitArray checkFileBlocks(const QString &path, qint64 blockSize, const QList<QByteArray> &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled);
