// The transfer of one file of an order, without any widget: allocation, the
// check of what is already on disk, the probe for a redirection, the requests
// for the runs of missing blocks, retries, the move to a further address and
// the one state that decides what the file does next.
// The bytes go from the network to the shared network worker, which writes
// them in place and hashes each block as it arrives; this object, on its own
// thread, gets only a digest per block, several blocks at a time, and decides
// whether each block counts. What a file holds there (its request, its probe,
// the open file) ends when the file finishes, fails or pauses.
#pragma once

#include "core/order/filerecord.h"
#include "core/transfer/blockruns.h"
#include "core/transfer/fileaddresses.h"
#include "core/transfer/retrypolicy.h"
#include "core/transfer/segmentplan.h"
#include "core/transfer/targetfile.h"
#include "core/transfer/transferproblem.h"

#include "core/order/productaction.h"

#include <QBitArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

class AddressProbe;
class QDownloader;
class QNetworkAccessManager;
class WriteGate;

class FileTransfer : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Checking, Downloading, Paused, Finished, Error };
    Q_ENUM(State)
    enum class StartResult { Started, NotStarted, AllocationFailed };

    // Why the file stopped with an error.
    struct Failure {
        // Link and NotRegular: what is at the target (or a folder on its
        // way) was left as it is; detail is its path.
        enum Kind { None, Record, Open, Write, Download, BlockNeverMatched, Link, NotRegular };
        Kind kind = None;
        QString detail; // the system's or the server's reason
        int block = -1; // for BlockNeverMatched
        TransferProblem problem; // for Download: what the last request met
    };

    FileTransfer(const FileRecord &record, QObject *parent = nullptr);
    ~FileTransfer() override;

    // Starts or resumes the transfer into dir under diskName. NotStarted when
    // already running, when the record cannot be downloaded, or when the file
    // cannot be opened (then in the error state, failure() says why);
    // AllocationFailed when the file cannot take its size (allocationError()
    // says why). The file, and every folder from downloadFolder down to dir,
    // is only ever opened as itself: a link there is an error, left as it is.
    StartResult start(const QDir &dir, const QString &diskName, const QString &downloadFolder = QString());
    void pause();

    // How many range requests of this file may run at once (1 to 16). The
    // missing blocks are then cut into segments of whole blocks, each request
    // taking the next; a small file keeps one request. Taken at the next
    // request.
    void setConnectionsPerFile(int connections);
    int connectionsPerFile() const { return m_connections; }

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Checking || m_state == State::Downloading; }
    const Failure &failure() const { return m_failure; }
    QString allocationError() const { return m_allocationError; }
    int allocationErrorCode() const { return m_allocationErrorCode; }

    const QString &name() const { return m_name; }
    qint64 size() const { return m_size; }
    qint64 blockSize() const { return m_blockSize; }
    int blockCount() const { return int(digests.size() / DigestList::DigestSize); }
    int doneBlocks() const { return m_doneBlocks; }
    // Every block verified; a file without blocks once it has been made.
    bool isComplete() const
    {
        return doneBlocks() == blockCount() && (blockCount() > 0 || m_state == State::Finished);
    }
    // Whether the file on disk is still the one found whole at the end of
    // the last run (identity, size, time written); false before.
    bool isUnchangedOnDisk() const { return isUnchanged(m_verifiedStamp, targetPath()); }
    // The file on disk is no longer the one verified: what was verified is
    // forgotten, so the next start checks what is there now.
    void forgetVerified();
    // Bytes per second over the last tick of the speed clock; 0 when idle.
    qint64 speed() const { return m_speed; }
    QString targetPath() const { return target.path(); }
    // The address requests go to now.
    QString currentAddress() const { return addresses.currentUrl(); }
    // A failed request waits for its next try: why, and for how much longer.
    bool isWaiting() const { return isRunning() && retryTimer.isActive(); }
    const TransferProblem &waitReason() const { return m_waitReason; }
    int waitLeftMs() const { return isWaiting() ? retryTimer.remainingTime() : 0; }
    // The system says it is offline; the next try waits for it to come back.
    bool waitsForNetwork() const { return isWaiting() && waitingForNetwork; }
    // The user asked not to wait: the next try goes out now.
    void retryNow();

signals:
    void stateChanged(FileTransfer::State state);
    // Verified blocks, after every batch of verdicts that changed them and
    // at the end.
    void progress(int doneBlocks);
    // Blocks checked on disk so far: about ten times a second at most, and
    // always the last count, before the check's end is acted on.
    void checkProgress(int blocksChecked);
    // The check is over and the requests begin (also when nothing is missing).
    void downloadStarted();
    // This start made the file: its download begins from nothing, before
    // downloadStarted().
    void newFileStarted();
    // Right after finished(true), when a request brought the last missing
    // block (not when a check found the file whole).
    void fetchCompleted();
    // Exactly once per run: true when every block is verified.
    void finished(bool success);
    // The speed clock ticked; speed() has the new figure.
    void speedChanged();
    // A wait for the next try began or ended (isWaiting() tells which).
    void waitChanged();

private:
    void setState(State state);
    // Opens (making it if missing) and sizes the target, remembers which file
    // that is, and begins the check or the requests.
    StartResult allocateAndBegin();
    // Whether the file at the target is still the one allocated.
    bool targetIntact() const;
    // The target was removed or replaced: nothing verified so far is in it.
    void targetLost();
    // Somebody else wrote into the file since our last write: what was
    // verified may no longer be there, the file is checked again.
    void changedBehind();
    // Stops every request and checks what is at the target now.
    void startOver();
    // Whether the file was written by others since the last write of ours
    // (or since it was sized).
    bool writtenByOthers() const;
    void startCheck();
    void checkEnded();
    void takeCheckResult();
    void launchNext();
    void probe();
    void probeEnded(const QUrl &asked, const QUrl &target, int networkError, const QString &reason);
    // The run's first request, after the probe, to url.
    void startFirst(const QString &url);
    // A request for the next queued segment at url, through manager.
    void startRequest(const QString &url, QNetworkAccessManager *manager, int ahead, int address, bool first);
    // The verdicts of a batch, in order; a request stopped meanwhile (or by
    // one of them) has the rest of its batch dropped.
    void blocksArrived(quint64 request, quint64 firstBlock, const QByteArray &found);
    void blockArrived(quint64 block, const QByteArray &digest);
    void markBlock(int block, bool good);
    void logVerifiedRun();
    void requestEnded(quint64 mine);
    void requestFailed(quint64 mine, const TransferProblem &problem);
    // Every request stops for problem: the file waits, moves on or ends.
    void runFailed(const TransferProblem &problem);
    void writeFailed(const QString &reason);
    void scheduleRetry(const TransferProblem &problem);
    // Waits for the next try (a back-off, a server's wish, the network).
    void waitForRetry(const TransferProblem &problem, int ms);
    void networkChanged();
    // Goes on with the next address at once; false when there is none.
    bool moveToNextAddress(const TransferProblem &why, bool wrap = false);
    void switchAddress(int index);
    // The current address leads nowhere we may go: the next one, or the end.
    void giveUpAddress(const TransferProblem &why);
    // The current address serves other bytes than the file: the next one,
    // after a back-off, or the end once every address had its rounds.
    void wrongCopy(const TransferProblem &why, int block);
    // What to do once no request of the file is running any more.
    void afterLastRequest();

    // A request under way, with its ticket; its segment is in the plan under
    // the same ticket. The first request of a run comes after the probe and
    // keeps the retries and the moves between addresses; the others only
    // bring blocks.
    struct Request {
        QDownloader *downloader = nullptr; // lives on the network worker; deleted only by us
        quint64 ticket = 0;
        bool first = false;
        QString host; // counted against the network worker's connections
        QNetworkAccessManager *manager = nullptr; // the one the worker gave it
        int ahead = 0; // requests of ours to its host when it started
        int address = 0; // the index of the address it went to
        qint64 bytes = 0; // verified from it so far
        QElapsedTimer since;
    };
    int connectionLimit() const;
    int requestsRunning() const { return int(requests.size()) + (prober ? 1 : 0); }
    // Starts requests beside the first while the limit allows and there is a
    // segment to take, or the largest one under way to split.
    void fillConnections();
    int requestIndex(quint64 mine) const;
    // A problem that stops every request of the file, not just the one.
    static bool aboutFileOrAddress(const TransferProblem &problem);
    // One of several requests failed; its blocks are back in the queue. host:
    // where it went, with ahead requests of ours there when it started.
    void segmentFailed(const TransferProblem &problem, const QString &host, int ahead);
    // The request goes, and its host's count with it; requeue: what it did
    // not verify goes first in the queue.
    void dropRequest(int index, bool requeue);
    void endLowered(quint64 mine, qint64 end);
    void rangeIgnored(quint64 mine);
    bool isLive(quint64 mine) const { return mine != 0 && requestIndex(mine) >= 0; }

    // A slow address makes way for a faster one: once the file has run on
    // its address for a while, one request takes a segment (or a split tail)
    // from the next address; when that one brings at least twice as much
    // per connection, the file's further requests go there.
    void weighAddresses();
    void startTrial();
    // Bytes per second per connection from address in this run; -1 before
    // a measure worth the name.
    qint64 rateOf(int address) const;
    // Asks the largest segment under way for its tail; false when none is
    // worth splitting.
    bool askSplit();

    void finish(bool afterRequest);
    void fail(Failure::Kind kind, const QString &detail, int block = -1, const TransferProblem &problem = {});
    void stopRequests();
    void tickSpeed();

    // The record.
    QString m_name;
    qint64 m_size = 0;
    qint64 m_blockSize = 0;
    QByteArray digests; // packed, as DigestList keeps them
    FileAddresses addresses; // those of the record that may be fetched
    QString recordError;

    // Where and how far.
    QDir directory;
    QString diskName;
    TargetFile target;
    QBitArray verified;
    int m_doneBlocks = 0; // the bits set in verified, counted as they change
    BlockRun unlogged{-1, -1}; // verified blocks in a row, not yet in the log
    SegmentPlan segments;
    RetryPolicy retries;
    bool badInRequest = false; // the current request brought a bad block
    TransferProblem m_waitReason;
    bool waitingForNetwork = false;
    State m_state = State::Idle;
    Failure m_failure;
    std::string allocatedIdentity; // of the file start() allocated
    FileStamp m_verifiedStamp; // the file as it was when found whole
    QString m_allocationError;
    int m_allocationErrorCode = 0;

    // The requests, on the network worker, each with its ticket.
    int m_connections = 1;
    int trialAddress = -1; // the next request goes there, to be measured
    quint64 trialTicket = 0;
    quint64 lastTrial = 0; // the same, kept until its end is weighed
    QList<Request> requests; // the oldest first
    bool splitAsked = false; // a running request was asked to lower its end
    std::shared_ptr<WriteGate> gate;
    AddressProbe *prober = nullptr; // lives on the network worker; deleted only by us
    QTimer retryTimer;

    // The speed display.
    QTimer speedTimer;
    QTimer weighTimer; // while a file with further addresses runs
    qint64 bytesAtTick = 0;
    qint64 m_speed = 0;

    // The check of a file on disk; it may end while the file is paused.
    QFuture<QBitArray> check;
    QFutureWatcher<QBitArray> checkWatcher;
    bool checkInFlight = false; // started and its result not yet taken
    bool checkEndedWhilePaused = false;
};
