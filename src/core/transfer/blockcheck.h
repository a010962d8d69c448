#pragma once

#include "core/transfer/targetfile.h"

#include <QBitArray>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class QThreadPool;

// The check's own threads. The framework paints with its global pool, so a
// check there would hold the window up until it ends.
QThreadPool *blockCheckPool();

// Checks every block of the file at path against its SHA-1 digest (digests:
// 20 bytes a block, one after the other). Several blocks are checked at once,
// each read in chunks through a handle of its own, so memory does not depend
// on the block size. A block that cannot be read
// whole fails. The calling thread takes part and is the only one that calls
// progress and canceled: progress(n) means the first n blocks are checked
// (n rises by one each call); when canceled() answers true, which it is asked
// between chunks, the check stops within a chunk and every block not yet
// reported stays clear. Helpers come from blockCheckPool(), only as far as it
// has threads free.
// The file is opened only as itself: a link there (or on the way, as target
// says) is never read, and every block of it fails.
QBitArray checkFileBlocks(const TargetFile &target, qint64 blockSize, const QByteArray &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled);
// The same for the file at path, which alone must not be a link.
QBitArray checkFileBlocks(const QString &path, qint64 blockSize, const QByteArray &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled);

// Passes a rising count on at once, then at most once per interval; flush()
// passes on the last one held back. A queued signal per block would flood
// the thread that shows it.
class ProgressThrottle
{
public:
    explicit ProgressThrottle(std::function<void(int)> deliver, int intervalMs = 100);
    void update(int count);
    void flush();

private:
    std::function<void(int)> deliver;
    const int intervalMs;
    QElapsedTimer sinceDelivery;
    int held = -1; // not yet passed on; -1 when nothing is
};
