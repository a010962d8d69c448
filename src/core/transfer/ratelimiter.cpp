#include "core/transfer/ratelimiter.h"

#include <QElapsedTimer>

#include <cmath>
#include <memory>

namespace {
// A twentieth of a second at the limit: smooth at the scale of a second, yet
// reads of a useful size.
constexpr qint64 BurstMs = 50;
// Never fewer bytes at once than this, even at a very low limit.
constexpr qint64 SmallestBurst = 4096;

RateLimiter::Clock steadyClock()
{
    return [timer = std::make_shared<QElapsedTimer>()]() {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
}
}

RateLimiter::RateLimiter(Clock given) : clock(given ? std::move(given) : steadyClock())
{
    lastMs = clock();
}

qint64 RateLimiter::capacityAt(qint64 rate)
{
    return qMax(rate * BurstMs / 1000, SmallestBurst);
}

void RateLimiter::refill()
{
    const qint64 now = clock();
    const qint64 elapsed = qMax<qint64>(now - lastMs, 0);
    lastMs = now;
    // The time so far at the old limit, the rest at the new one.
    if (rate > 0)
        tokens = qMin(tokens + double(rate) * double(elapsed) / 1000.0, double(capacityAt(rate)));
    rate = wanted;
    tokens = qMin(tokens, double(capacityAt(rate)));
}

qint64 RateLimiter::take(qint64 bytes)
{
    refill();
    if (rate <= 0)
        return bytes;
    const qint64 granted = qMin(bytes, qint64(tokens));
    tokens -= double(granted);
    return qMax<qint64>(granted, 0);
}

int RateLimiter::waitMs()
{
    refill();
    if (rate <= 0)
        return 0;
    // A quarter of the bucket rather than a few bytes at a time: as even
    // over a second with far fewer wake-ups, and several waiting requests
    // each find some.
    const double missing = double(capacityAt(rate)) / 4 - tokens;
    if (missing <= 0)
        return 0;
    return int(std::ceil(missing * 1000.0 / double(rate)));
}
