#include "core/transfer/segmentplan.h"

#include <QtGlobal>

SegmentPlan::SegmentPlan(int minimum) : minBlocks(qMax(minimum, 1)) {}

void SegmentPlan::reset(const QList<BlockRun> &missing, int requests)
{
    queued.clear();
    qint64 total = 0;
    for (const BlockRun &run : missing)
        total += run.second - run.first + 1;
    const int parts = qMax(requests, 1);
    const int share = int(qMax<qint64>((total + parts - 1) / parts, minBlocks));
    for (const BlockRun &run : missing) {
        int first = run.first;
        while (first <= run.second) {
            int last = qMin(first + share - 1, run.second);
            // A short remainder rides with the piece before it.
            if (run.second - last < minBlocks)
                last = run.second;
            queued.append({first, last});
            first = last + 1;
        }
    }
}

BlockRun SegmentPlan::take()
{
    return queued.takeFirst();
}

void SegmentPlan::putBack(const BlockRun &segment)
{
    queued.prepend(segment);
}

std::optional<SegmentPlan::Split> SegmentPlan::splitLargest(const QList<BlockRun> &inFlight) const
{
    int best = -1;
    int bestLength = 0;
    for (int i = 0; i < inFlight.size(); ++i) {
        const int length = inFlight.at(i).second - inFlight.at(i).first + 1;
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    if (best < 0 || bestLength < 2 * minBlocks)
        return std::nullopt;
    const BlockRun &run = inFlight.at(best);
    // The running request keeps the first half: its bytes are already on the way.
    const int keepLast = run.first + (bestLength + 1) / 2 - 1;
    return Split{best, keepLast, {keepLast + 1, run.second}};
}
