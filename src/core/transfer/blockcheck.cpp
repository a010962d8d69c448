#include "core/transfer/blockcheck.h"

#include "core/order/filerecord.h"
#include "core/util/sha1.h"
#include "core/transfer/threadhandoff.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Small enough to stay in the CPU's cache between read and hash, large enough
// that the system calls do not count.
constexpr qint64 ChunkSize = 1024 * 1024;
// Beyond this the disk or the memory bus is the limit, not the cores; it also
// bounds the check's buffers to a few MiB on a large machine.
constexpr int MostThreads = 8;

enum class Verdict : char { Pending, Passed, Failed };

// What the hashing threads share. The pool's threads hold it too, so it lives
// until the last of them lets go, though the caller waits for them anyway.
struct Check
{
    Check(const TargetFile &target, qint64 blockSize, const QByteArray &digests)
        : target(target), blockSize(blockSize), digests(digests),
          verdicts(size_t(digests.size() / DigestList::DigestSize), Verdict::Pending)
    {
    }

    int count() const { return int(verdicts.size()); }
    QByteArrayView digest(int block) const { return DigestList::digestAt(digests, block); }

    const TargetFile target;
    const qint64 blockSize;
    const QByteArray digests;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable changed; // a verdict, a chunk or a helper's end
    quint64 events = 0;              // counts those, under mutex
    std::vector<Verdict> verdicts;   // under mutex
    int helpers = 0;                 // under mutex

    void notify()
    {
        ++events;
        changed.notify_all();
    }
};

// Reads one block chunk by chunk and compares its digest. Answers Pending when
// stopped half-way. between() runs after each chunk.
template<typename Between>
Verdict checkBlock(Check &check, QFile &file, QByteArray &buffer, Sha1 &sha1, int block, Between between)
{
    sha1.reset();
    const qint64 start = qint64(block) * check.blockSize;
    if (!file.seek(start))
        return Verdict::Failed;
    qint64 left = check.blockSize;
    while (left > 0) {
        if (check.stop.load(std::memory_order_relaxed))
            return Verdict::Pending;
        const qint64 got = file.read(buffer.data(), qMin<qint64>(left, buffer.size()));
        if (got < 0)
            return Verdict::Failed;
        if (got == 0)
            break; // the end of the file: a short block, judged by its digest
        sha1.addData(buffer.constData(), got);
        left -= got;
        between();
    }
    return QByteArrayView(sha1.result()) == check.digest(block) ? Verdict::Passed : Verdict::Failed;
}

// Takes the next unchecked block until none is left or the check stops.
template<typename Between>
void checkBlocks(Check &check, QFile &file, Between between)
{
    QByteArray buffer(qMin(ChunkSize, check.blockSize), Qt::Uninitialized);
    Sha1 sha1;
    const int count = check.count();
    while (!check.stop.load(std::memory_order_relaxed)) {
        const int block = check.next.fetch_add(1);
        if (block >= count)
            return;
        const Verdict verdict = checkBlock(check, file, buffer, sha1, block, between);
        if (verdict == Verdict::Pending)
            return;
        const std::lock_guard lock(check.mutex);
        check.verdicts[size_t(block)] = verdict;
        check.notify();
    }
}

// Where the helpers are handed to the pool's threads.
char poolHandOver;

// A check's caller and its helpers, one per core; several checks at once
// share them.
struct CheckPool : QThreadPool
{
    CheckPool()
    {
        setObjectName(QStringLiteral("block check"));
        setMaxThreadCount(qMin(QThread::idealThreadCount(), MostThreads));
    }
};
Q_GLOBAL_STATIC(CheckPool, checkPool)

} // namespace

QThreadPool *blockCheckPool()
{
    return checkPool();
}

QBitArray checkFileBlocks(const QString &path, qint64 blockSize, const QByteArray &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled)
{
    const QFileInfo info(path);
    return checkFileBlocks(TargetFile::inFolder(info.dir(), info.fileName()), blockSize, digests, progress, canceled);
}

QBitArray checkFileBlocks(const TargetFile &target, qint64 blockSize, const QByteArray &digests,
                          const std::function<void(int)> &progress, const std::function<bool()> &canceled)
{
    const int count = int(digests.size() / DigestList::DigestSize);
    QBitArray verified(count);
    QFile file;
    if (blockSize <= 0 || target.open(file, TargetFile::Access::Read).result != TargetFile::Opened::Done)
        return verified;
    const auto check = std::make_shared<Check>(target, blockSize, digests);

    // Helpers only from threads free now: a queued helper could wait behind
    // this very check when the caller runs on the pool itself.
    const int threads = qMin(qMin(QThread::idealThreadCount(), MostThreads), count);
    for (int i = 1; i < threads; ++i) {
        {
            const std::lock_guard lock(check->mutex);
            ++check->helpers;
        }
        std::function<void()> helper = [check]() {
            takeOver(&poolHandOver);
            {
                // Closed before the caller may return and the file be moved.
                QFile own;
                if (check->target.open(own, TargetFile::Access::Read).result == TargetFile::Opened::Done)
                    checkBlocks(*check, own, [&check]() {
                        const std::lock_guard lock(check->mutex);
                        check->notify();
                    });
            }
            const std::lock_guard lock(check->mutex);
            --check->helpers;
            check->notify();
        };
        handOver(&poolHandOver);
        const bool started = blockCheckPool()->tryStart(std::move(helper));
        if (!started) {
            const std::lock_guard lock(check->mutex);
            --check->helpers;
            break;
        }
    }

    // Reports the finished blocks in order and asks whether to stop; the
    // caller's callbacks run on this thread only.
    int reported = 0;
    const auto report = [&]() {
        while (reported < count && !check->stop) {
            if (canceled()) {
                check->stop = true;
                return;
            }
            Verdict verdict;
            {
                const std::lock_guard lock(check->mutex);
                verdict = check->verdicts[size_t(reported)];
            }
            if (verdict == Verdict::Pending)
                return;
            verified.setBit(reported, verdict == Verdict::Passed);
            progress(++reported);
        }
    };

    report();
    checkBlocks(*check, file, report);
    // The helpers' last blocks: report on each verdict, chunk (to notice a
    // cancel) and helper's end, until the last helper is gone.
    std::unique_lock lock(check->mutex);
    while (check->helpers > 0) {
        const quint64 seen = check->events;
        lock.unlock();
        report();
        lock.lock();
        check->changed.wait(lock, [&]() { return check->events != seen || check->helpers == 0; });
    }
    lock.unlock();
    report();
    return verified;
}

ProgressThrottle::ProgressThrottle(std::function<void(int)> deliver, int intervalMs)
    : deliver(std::move(deliver)), intervalMs(intervalMs)
{
}

void ProgressThrottle::update(int count)
{
    if (sinceDelivery.isValid() && sinceDelivery.elapsed() < intervalMs) {
        held = count;
        return;
    }
    held = -1;
    sinceDelivery.start();
    deliver(count);
}

void ProgressThrottle::flush()
{
    if (held < 0)
        return;
    const int count = held;
    held = -1;
    sinceDelivery.start();
    deliver(count);
}
