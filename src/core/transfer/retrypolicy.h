// When a failed range request is tried again, and when a file gives up.
#pragma once

#include <QtGlobal>

struct TransferProblem;

// The transfer's clocks. Tests shorten them for the whole process; the
// program never changes them.
struct TransferTiming {
    int stallTimeoutMs = 10000;     // a request without any sign of life is aborted
    int silenceTimeoutMs = 60000;   // a request that showed life and then went silent
    int probeTimeoutMs = 10000;     // a probe without an answer; the download goes on
    int firstRetryDelayMs = 1000;
    int longestRetryDelayMs = 60000;
    // The lowest speed: an answer that brings fewer than slowFloorBytesPerSecond
    // on average over a whole window of slowWindowMs (from its first byte) is
    // cut and asked again. 1 KiB/s over 60 s: the slowest real links (a weak
    // mobile signal) carry several KiB/s, and a minute rides out the stalls
    // of a congested one; below it a single 100 MiB file would take over a
    // day, so asking again (or another address) can only do better.
    int slowWindowMs = 60000;
    int slowFloorBytesPerSecond = 1024;
    // The shortest segment a request beside a file's first one is started
    // for: below a few MiB the request's set-up costs more than it brings.
    qint64 smallestSegmentBytes = qint64(4) << 20;
    // How often a file with further addresses weighs them against the one
    // it uses; also the least time an address is measured before it counts
    // as one that brings nothing.
    int weighAddressesMs = 500;

    static TransferTiming &current();
};

class RetryPolicy
{
public:
    static constexpr int MaxFailures = 8;          // in a row, of answers that may change but rarely do
    static constexpr int MaxPermanentFailures = 3; // answers that will not change: 403, 404, 410
    static constexpr int MaxBlockAttempts = 3;     // digests of one block that do not match, per address
    static constexpr int WrongCopyBlocks = 4;      // bad blocks without a good one: the address has another file
    static constexpr int WrongCopyRounds = 2;      // times each address may be left for a wrong copy

    // A request failed. Transient problems only set the pace: they never
    // exhaust the address.
    void failed(const TransferProblem &problem);
    // A block arrived and matched its digest: the source works.
    void progressed();
    void reset();

    bool exhausted() const;
    // How long to wait before the next try: 1 s, doubling up to 60 s, and at
    // least what the server asked for (retryAfterMs, -1: nothing).
    int delayMs(int retryAfterMs = -1) const;
    // Failures in a row, whatever their kind.
    int failures() const { return m_failures; }

private:
    int m_failures = 0;
    int m_boundedFailures = 0;
    int m_permanentFailures = 0;
};
