/*
 * Sorts the failures of an address by whether they can pass, and derives the next wait and the
 * moment to give up. Each failure counts toward the pace, while transient ones leave exhausted()
 * untouched.
 */
#include "core/transfer/retrypolicy.h"

#include "core/transfer/transferproblem.h"

TransferTiming &TransferTiming::current()
{
    static TransferTiming timing;
    return timing;
}

void RetryPolicy::failed(const TransferProblem &problem)
{
    ++m_failures;
    if (problem.isPermanent())
        ++m_permanentFailures;
    else if (!problem.isTransient())
        ++m_boundedFailures;
}

void RetryPolicy::progressed()
{
    reset();
}

void RetryPolicy::reset()
{
    m_failures = 0;
    m_boundedFailures = 0;
    m_permanentFailures = 0;
}

bool RetryPolicy::exhausted() const
{
    return m_boundedFailures >= MaxFailures || m_permanentFailures >= MaxPermanentFailures;
}

int RetryPolicy::delayMs(int retryAfterMs) const
{
    const TransferTiming &timing = TransferTiming::current();
    int delay = timing.firstRetryDelayMs;
    // With the defaults failures 1, 2 and 3 wait 1000, 2000 and 4000 ms; the seventh gives 64000,
    // lowered to 60000. Stopping at the limit also keeps int from overflowing.
    for (int i = 1; i < m_failures && delay < timing.longestRetryDelayMs; ++i)
        delay *= 2;
    if (delay > timing.longestRetryDelayMs)
        delay = timing.longestRetryDelayMs;
    return retryAfterMs > delay ? retryAfterMs : delay;
}
