// The addresses a file may come from, and what a run has learnt of each:
// which one is in use and where its probe led, which were given up, how its
// blocks matched, which answer ranges with the whole file, and how fast each
// brought bytes. The rules that judge a block's verdict against an address,
// and one address's speed against another's, live here too.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class FileAddresses
{
public:
    FileAddresses() = default;
    explicit FileAddresses(const QStringList &urls);

    int count() const { return int(urls.size()); }
    QString at(int index) const { return urls.value(index); }

    // A new run: every address in play again, the first one in use, nothing
    // counted or measured. Whole-file answers are remembered across runs.
    void reset();

    int current() const { return index; }
    QString currentUrl() const { return urls.value(index); }
    // Where the current address's requests go once its probe answered
    // (itself or the target it redirects to); empty while no run asks it.
    QString target() const { return m_target; }
    void setTarget(const QString &url) { m_target = url; }
    void clearTarget() { m_target.clear(); }
    // Where requests go: the target once known, else the current address.
    QString requestUrl() const { return m_target.isEmpty() ? currentUrl() : m_target; }

    // The next address not given up after the current one; -1 if none.
    // wrap: after the last comes the first (and the current one itself).
    int next(bool wrap) const;
    // The address's verdicts start from a clean slate.
    void switchTo(int address);
    // The current address leads nowhere we may go, for the rest of the run.
    void giveUpCurrent();
    bool isGivenUp(int address) const { return givenUp.value(address); }

    enum class Verdict {
        Counted,          // a good block
        AskAgain,         // a bad block, asked again from the same address
        WrongCopy,        // the first blocks all bad: the address has another file
        BlockNeverMatches // this block came wrong too often from this address
    };
    // A block from the current address matched its digest, or not.
    Verdict judgeBlock(int block, bool good);
    // The current address is left for a wrong copy: true once every
    // address in play has had its rounds, and the file ends.
    bool wrongCopyEndsFile();

    // An address answers ranged requests with the whole file.
    void setIgnoresRanges(const QString &url) { wholeStreams.insert(url); }
    bool ignoresRanges(const QString &url) const { return wholeStreams.contains(url); }

    // Speeds. What requests that ended brought per address, in this run.
    struct Measure {
        qint64 bytes = 0;
        qint64 ms = 0;
    };
    void addMeasure(int address, qint64 bytes, qint64 ms);
    Measure measureOf(int address) const { return measures.value(address); }
    // An address is measured by using it: once tried, it is not tried again.
    void setTried(int address) { tried.insert(address); }
    bool isTried(int address) const { return tried.contains(address); }
    // Bytes per second over measure; -1 before a measure worth the name
    // (some bytes, or at least leastMs without any).
    static qint64 rateOf(const Measure &measure, qint64 leastMs);
    // One rate brings at least twice as much as another (a measured rate
    // against an unmeasured or idle one counts as against 1).
    static bool clearlyFaster(qint64 rate, qint64 than);

private:
    QStringList urls;
    int index = 0;
    QString m_target;
    QList<bool> givenUp;
    QHash<int, int> blockAttempts; // bad digests per block, from the current address
    int badBeforeGood = 0;         // bad blocks from the current address before any good one
    bool goodSeen = false;         // a good block from the current address
    int wrongCopies = 0;           // addresses left for a wrong copy in this run
    // Addresses whose server answered a ranged request with the whole file:
    // one request at a time there, for as long as the transfer lives.
    QSet<QString> wholeStreams;
    QHash<int, Measure> measures;
    QSet<int> tried;
};
