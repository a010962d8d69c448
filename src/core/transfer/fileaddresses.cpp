/*
 * Steps round a file's addresses and keeps the counts that decide when to leave one. Bad blocks
 * count against the current address until switchTo() clears them; given-up marks, wrong copies and
 * speeds last until reset().
 */
#include "core/transfer/fileaddresses.h"

#include "core/transfer/retrypolicy.h"

FileAddresses::FileAddresses(const QStringList &list) : urls(list)
{
    reset();
}

void FileAddresses::reset()
{
    index = 0;
    m_target.clear();
    givenUp = QList<bool>(urls.size(), false);
    wrongCopies = 0;
    measures.clear();
    tried.clear();
    switchTo(0);
}

int FileAddresses::next(bool wrap) const
{
    const int total = count();
    // With wrap the current address comes last: from 1 of 3 the order is 2, 0, 1.
    for (int step = 1; step <= total; ++step) {
        const int candidate = index + step;
        if (candidate >= total && !wrap)
            return -1;
        if (!givenUp.value(candidate % total))
            return candidate % total;
    }
    return -1;
}

void FileAddresses::switchTo(int address)
{
    index = address;
    blockAttempts.clear();
    badBeforeGood = 0;
    goodSeen = false;
}

void FileAddresses::giveUpCurrent()
{
    if (index < givenUp.size())
        givenUp[index] = true;
}

FileAddresses::Verdict FileAddresses::judgeBlock(int block, bool good)
{
    if (good) {
        goodSeen = true;
        return Verdict::Counted;
    }
    // A source whose first blocks all fail holds another file: no need to
    // ask for each of its blocks again.
    if (!goodSeen && ++badBeforeGood >= RetryPolicy::WrongCopyBlocks)
        return Verdict::WrongCopy;
    if (++blockAttempts[block] >= RetryPolicy::MaxBlockAttempts)
        return Verdict::BlockNeverMatches;
    return Verdict::AskAgain;
}

bool FileAddresses::wrongCopyEndsFile()
{
    // Giving an address up lowers the limit; qMax keeps it at one address's rounds when none is
    // left.
    const int live = int(givenUp.count(false));
    return ++wrongCopies >= RetryPolicy::WrongCopyRounds * qMax(live, 1);
}

void FileAddresses::addMeasure(int address, qint64 bytes, qint64 ms)
{
    Measure &measure = measures[address];
    measure.bytes += bytes;
    measure.ms += ms;
}

qint64 FileAddresses::rateOf(const Measure &measure, qint64 leastMs)
{
    // No elapsed time would divide by zero below.
    if (measure.ms <= 0 || (measure.bytes == 0 && measure.ms < leastMs))
        return -1;
    return measure.bytes * 1000 / measure.ms;
}

bool FileAddresses::clearlyFaster(qint64 rate, qint64 than)
{
    // A rate of 0 or -1 sets the bar at 2, so an unmeasured address never counts as faster.
    return rate >= 2 * qMax<qint64>(than, 1);
}
