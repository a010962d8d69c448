// The program's download speed limit: a bucket of bytes that fills at the
// limit and holds a twentieth of a second of them, so reads are paced evenly
// rather than let through a second's worth at once. Every request takes from
// the same bucket (the network worker's), so the limit holds for all files
// and connections together. Read from on one thread (the limit may be set
// from any); the clock is injected so the pacing can be checked without
// waiting.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

class RateLimiter
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    explicit RateLimiter(Clock clock = {});

    // Bytes per second; 0: no limit. Takes effect at the next read; from any
    // thread.
    void setLimit(qint64 bytesPerSecond) { wanted = qMax<qint64>(bytesPerSecond, 0); }
    qint64 limit() const { return wanted; }

    // How many of wanted bytes may be read now: all of them without a limit,
    // else what the bucket holds (perhaps 0).
    qint64 take(qint64 bytes);
    // How long until take() grants a useful amount again; 0 when it would now.
    int waitMs();

    // The most bytes the bucket holds at this limit.
    qint64 capacity() const { return capacityAt(wanted); }

private:
    static qint64 capacityAt(qint64 rate);
    void refill();

    Clock clock;
    std::atomic<qint64> wanted{0};
    qint64 rate = 0; // the one the bucket fills at
    double tokens = 0;
    qint64 lastMs = 0;
};
