#include "core/transfer/retrypolicy.h"

TransferTiming &TransferTiming::current()
{
    static TransferTiming timing;
    return timing;
}

void RetryPolicy::failed(int httpStatus)
{
    ++m_failures;
    if (isPermanent(httpStatus))
        ++m_permanentFailures;
}

void RetryPolicy::progressed()
{
    reset();
}

void RetryPolicy::reset()
{
    m_failures = 0;
    m_permanentFailures = 0;
}

bool RetryPolicy::exhausted() const
{
    return m_failures >= MaxFailures || m_permanentFailures >= MaxPermanentFailures;
}

int RetryPolicy::delayMs() const
{
    const TransferTiming &timing = TransferTiming::current();
    int delay = timing.firstRetryDelayMs;
    for (int i = 1; i < m_failures && delay < timing.longestRetryDelayMs; ++i)
        delay *= 2;
    return delay < timing.longestRetryDelayMs ? delay : timing.longestRetryDelayMs;
}

bool RetryPolicy::isPermanent(int httpStatus)
{
    return httpStatus == 403 || httpStatus == 404 || httpStatus == 410;
}
