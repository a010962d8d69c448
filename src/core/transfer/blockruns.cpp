/*
 * Turns the bitmap of verified blocks into runs of clear bits, and a run into the byte range that
 * fetches it.
 */
#include "core/transfer/blockruns.h"

#include "core/order/filerecord.h"

QList<BlockRun> missingRuns(const QBitArray &verified)
{
    return missingRuns(verified, {0, int(verified.size()) - 1});
}

QList<BlockRun> missingRuns(const QBitArray &verified, const BlockRun &within)
{
    QList<BlockRun> runs;
    const int last = qMin(within.second, int(verified.size()) - 1);
    int first = -1;
    for (int i = qMax(within.first, 0); i <= last; ++i) {
        if (!verified.testBit(i)) {
            if (first < 0)
                first = i;
        } else if (first >= 0) {
            // Clear, clear, set, clear gives {0, 1} here and {3, 3} after the loop.
            runs.append({first, i - 1});
            first = -1;
        }
    }
    if (first >= 0)
        runs.append({first, last});
    return runs;
}

ByteRange rangeForRun(const BlockRun &run, int blockCount, qint64 blockSize)
{
    ByteRange range;
    if (run.first == 0 && run.second == blockCount - 1)
        return range;
    range.from = blockOffset(run.first, blockSize);
    if (run.second == blockCount - 1) {
        range.form = ByteRange::From;
        return range;
    }
    range.form = ByteRange::FromTo;
    // One byte before the next block starts, as the end is included: blocks 2 to 3 of 100 bytes
    // ask for 200 to 399.
    range.to = blockOffset(run.second + 1, blockSize) - 1;
    return range;
}
