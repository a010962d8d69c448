// Where each missing block of a file stands while several requests bring it:
// waiting in the queue, or in flight in the segment of one request, known by
// the request's ticket. The queue is cut into segments of whole blocks; once
// it is empty, the largest segment still under way may give up its tail to
// an idle request. Pure bookkeeping in block numbers; nothing here touches
// the network.
#pragma once

#include "core/transfer/blockruns.h"

#include <QBitArray>
#include <QList>

#include <optional>

class SegmentPlan
{
public:
    // The queue: segments that no request brings, in the order they go.
    bool isEmpty() const { return queue.isEmpty(); }
    QList<BlockRun> queued() const { return queue; }
    // Nothing queued, nothing in flight.
    void clear();
    // The queue becomes what verified misses beside the segments in flight.
    void queueMissing(const QBitArray &verified);
    // A block that came wrong is asked again, after the rest.
    void queueBlock(int block);
    // Cuts the queue for this many requests: each run into pieces of about
    // an equal share of everything queued, none shorter than minBlocks (a
    // short run stays whole).
    void cut(int requests, int minBlocks);
    // One segment from the first queued block to lastBlock: for a server
    // that sends the file from where it is asked to its end, whatever the range.
    void joinToEnd(int lastBlock);

    // The next segment goes to the request with this ticket.
    BlockRun take(quint64 ticket);
    // {-1, -1} for a ticket with nothing in flight.
    BlockRun runOf(quint64 ticket) const;
    // The request came to its end: its segment is done with (a block that
    // came wrong was queued on its own).
    void ended(quint64 ticket);
    // The request stopped early: what it did not verify goes first, in order.
    void release(quint64 ticket, const QBitArray &verified);
    // The same for every request, the oldest first.
    void releaseAll(const QBitArray &verified);
    // The request now stops after keepLast: the tail goes first in the
    // queue. False when that cuts nothing off.
    bool lowerEnd(quint64 ticket, int keepLast);
    // The request reads on to lastBlock; nothing else is queued or in flight.
    void takeAllFor(quint64 ticket, int lastBlock);

    struct Split {
        quint64 ticket; // the request that gives up its tail
        int keepLast;   // its new last block
    };
    // What each request has still to bring runs from its first block not
    // verified to its end; the largest of those is halved when both halves
    // are at least minBlocks long. The request keeps the first half: its
    // bytes are already on the way.
    std::optional<Split> chooseSplit(const QBitArray &verified, int minBlocks) const;

private:
    struct InFlight {
        quint64 ticket;
        BlockRun run;
    };
    int indexOf(quint64 ticket) const;

    QList<BlockRun> queue;
    QList<InFlight> flight; // the oldest first
};
