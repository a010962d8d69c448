// Runs of consecutive blocks still to fetch, and the HTTP range that fetches one.
#pragma once

#include <QBitArray>
#include <QList>
#include <QPair>

using BlockRun = QPair<int, int>; // first and last block, both included

// The runs of clear bits, in ascending order; a lone clear last bit is a run.
QList<BlockRun> missingRuns(const QBitArray &verified);
// The same within the blocks of one run.
QList<BlockRun> missingRuns(const QBitArray &verified, const BlockRun &within);

struct ByteRange {
    enum Form { Whole, From, FromTo };
    Form form = Whole;
    qint64 from = 0;
    qint64 to = -1; // included; -1 for the open forms
};

// How a run is asked for: the whole file without a Range header, open-ended
// to the end when the run reaches the last block, else a closed range.
ByteRange rangeForRun(const BlockRun &run, int blockCount, qint64 blockSize);
