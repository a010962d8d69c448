// How the missing blocks of a file are shared among several requests: cut
// into segments of whole blocks, taken one by one, and, once none is left,
// the largest segment still under way split so that its tail goes to an idle
// request. Pure bookkeeping in block numbers; nothing here touches the network.
#pragma once

#include "core/transfer/blockruns.h"

#include <QList>

#include <optional>

class SegmentPlan
{
public:
    // minBlocks: the shortest segment worth a request of its own.
    explicit SegmentPlan(int minBlocks = 1);

    // Cuts the runs for this many requests: each run into pieces of about an
    // equal share of everything missing, none shorter than minBlocks (a short
    // run stays whole).
    void reset(const QList<BlockRun> &missing, int requests);
    bool isEmpty() const { return queued.isEmpty(); }
    BlockRun take();
    // A segment that did not arrive goes first, before the others.
    void putBack(const BlockRun &segment);
    QList<BlockRun> segments() const { return queued; }

    struct Split {
        int index;     // of the segment in flight that gives up its tail
        int keepLast;  // its new last block
        BlockRun tail; // for the idle request
    };
    // inFlight: what each running request has still to bring, from the first
    // block that has not arrived ({first > last} when it has all). The largest
    // is halved when both halves are at least minBlocks long.
    std::optional<Split> splitLargest(const QList<BlockRun> &inFlight) const;

private:
    int minBlocks;
    QList<BlockRun> queued;
};
