/*
 * Moves runs of blocks between a queue and the segments in flight, so that a file's missing blocks
 * are shared out among requests. A run is a pair of first and last block, both included. Filling
 * and cutting the queue comes first, then take() binds its front to a ticket, and ended() or
 * release() frees that ticket again. The caller's bit array of verified blocks decides what an
 * unfinished segment puts back.
 */
#include "core/transfer/segmentplan.h"

#include <QtGlobal>

void SegmentPlan::clear()
{
    queue.clear();
    flight.clear();
}

void SegmentPlan::queueMissing(const QBitArray &verified)
{
    // Blocks in flight are marked in a copy as if verified; without that they would be queued
    // again and fetched twice.
    QBitArray covered = verified;
    for (const InFlight &segment : std::as_const(flight)) {
        for (int block = qMax(segment.run.first, 0); block <= segment.run.second && block < covered.size(); ++block)
            covered.setBit(block);
    }
    queue = missingRuns(covered);
}

void SegmentPlan::queueBlock(int block)
{
    queue.append({block, block});
}

void SegmentPlan::cut(int requests, int minBlocks)
{
    minBlocks = qMax(minBlocks, 1);
    qint64 total = 0;
    for (const BlockRun &run : std::as_const(queue))
        total += run.second - run.first + 1;
    const int parts = qMax(requests, 1);
    // Rounded up, so the shares cover everything: 10 blocks for 3 requests give 4. With minBlocks
    // 3 the run 0-9 becomes 0-3 and 4-9, since the 2 blocks after 7 are too few to stand alone.
    const int share = int(qMax<qint64>((total + parts - 1) / parts, minBlocks));
    QList<BlockRun> pieces;
    for (const BlockRun &run : std::as_const(queue)) {
        int first = run.first;
        while (first <= run.second) {
            int last = qMin(first + share - 1, run.second);
            // A short remainder rides with the piece before it.
            if (run.second - last < minBlocks)
                last = run.second;
            pieces.append({first, last});
            first = last + 1;
        }
    }
    queue = pieces;
}

void SegmentPlan::joinToEnd(int lastBlock)
{
    if (queue.isEmpty())
        return;
    int first = lastBlock;
    for (const BlockRun &run : std::as_const(queue))
        first = qMin(first, run.first);
    queue = {{first, lastBlock}};
}

BlockRun SegmentPlan::take(quint64 ticket)
{
    // The queue must not be empty here; takeFirst() has no answer for that, so isEmpty() is asked
    // before.
    const BlockRun run = queue.takeFirst();
    flight.append({ticket, run});
    return run;
}

int SegmentPlan::indexOf(quint64 ticket) const
{
    for (int i = 0; i < flight.size(); ++i) {
        if (flight.at(i).ticket == ticket)
            return i;
    }
    return -1;
}

BlockRun SegmentPlan::runOf(quint64 ticket) const
{
    const int index = indexOf(ticket);
    return index < 0 ? BlockRun{-1, -1} : flight.at(index).run;
}

void SegmentPlan::ended(quint64 ticket)
{
    if (const int index = indexOf(ticket); index >= 0)
        flight.removeAt(index);
}

void SegmentPlan::release(quint64 ticket, const QBitArray &verified)
{
    const int index = indexOf(ticket);
    if (index < 0)
        return;
    queue = missingRuns(verified, flight.takeAt(index).run) + queue;
}

void SegmentPlan::releaseAll(const QBitArray &verified)
{
    QList<BlockRun> unfinished;
    for (const InFlight &segment : std::as_const(flight))
        unfinished += missingRuns(verified, segment.run);
    flight.clear();
    queue = unfinished + queue;
}

bool SegmentPlan::lowerEnd(quint64 ticket, int keepLast)
{
    const int index = indexOf(ticket);
    if (index < 0)
        return false;
    BlockRun &run = flight[index].run;
    // A keepLast before the run gives up the whole of it: for 5-9 and 2 it becomes 4, 5-9 is
    // queued, and the ticket stays in flight with the empty run 5-4.
    keepLast = qMax(keepLast, run.first - 1);
    if (keepLast >= run.second)
        return false;
    queue.prepend({keepLast + 1, run.second});
    run.second = keepLast;
    return true;
}

void SegmentPlan::takeAllFor(quint64 ticket, int lastBlock)
{
    // Read before flight is replaced. An unknown ticket yields -1, which is raised to block 0
    // below.
    const BlockRun run = runOf(ticket);
    queue.clear();
    flight = {{ticket, {qMax(run.first, 0), lastBlock}}};
}

std::optional<SegmentPlan::Split> SegmentPlan::chooseSplit(const QBitArray &verified, int minBlocks) const
{
    minBlocks = qMax(minBlocks, 1);
    int best = -1;
    BlockRun bestRest{0, -1};
    for (int i = 0; i < flight.size(); ++i) {
        const QList<BlockRun> missing = missingRuns(verified, flight.at(i).run);
        if (missing.isEmpty())
            continue;
        const BlockRun rest{missing.first().first, flight.at(i).run.second};
        // The starting rest {0, -1} loses even to a single block, and on a tie the older segment
        // stays chosen.
        if (rest.second - rest.first > bestRest.second - bestRest.first) {
            best = i;
            bestRest = rest;
        }
    }
    const int length = bestRest.second - bestRest.first + 1;
    if (best < 0 || length < 2 * minBlocks)
        return std::nullopt;
    // The odd block stays with the request: a rest of 10-16 has 7 blocks, so keepLast is 13 and
    // 14-16 is given up.
    return Split{flight.at(best).ticket, bestRest.first + (length + 1) / 2 - 1};
}
