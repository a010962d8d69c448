// When a failed range request is tried again, and when a file gives up.
#pragma once

// The transfer's clocks. Tests shorten them for the whole process; the
// program never changes them.
struct TransferTiming {
    int stallTimeoutMs = 10000;     // a request without any sign of life is aborted
    int silenceTimeoutMs = 60000;   // a request that showed life and then went silent
    int probeTimeoutMs = 10000;     // a probe without an answer; the download goes on
    int firstRetryDelayMs = 1000;
    int longestRetryDelayMs = 60000;

    static TransferTiming &current();
};

class RetryPolicy
{
public:
    static constexpr int MaxFailures = 8;          // in a row without a verified block
    static constexpr int MaxPermanentFailures = 3; // answers that will not change: 403, 404, 410
    static constexpr int MaxBlockAttempts = 5;     // digests that do not match, per block

    // A request failed; httpStatus is 0 when the server gave no answer.
    void failed(int httpStatus);
    // A block arrived and matched its digest: the source works.
    void progressed();
    void reset();

    bool exhausted() const;
    // How long to wait before the next try: 1 s, doubling up to 60 s.
    int delayMs() const;
    int failures() const { return m_failures; }

    static bool isPermanent(int httpStatus);

private:
    int m_failures = 0;
    int m_permanentFailures = 0;
};
