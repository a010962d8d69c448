// The program's one HTTP client: one GET at a time with a fixed User-Agent,
// optionally for a byte range, optionally written in place into a file and
// cut into blocks as it arrives. Each block is hashed as it is read back
// from the file once its last byte is written, so its digest tells what is
// on disk, not what came over the network (the page cache still holds it:
// one hash and one copy, no second pass); no buffer ever holds a whole block.
#pragma once

#include "core/util/sha1.h"
#include "core/transfer/blockruns.h"
#include "core/transfer/targetfile.h"
#include "core/transfer/transferproblem.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <memory>

class QFile;
class QNetworkAccessManager;
class QTimer;
class RateLimiter;
class WriteGate;

class QDownloader : public QObject
{
    Q_OBJECT

public:
    explicit QDownloader(QObject *parent = nullptr);
    ~QDownloader() override;

    // The target of the body and its block length (0: not cut). The body is
    // never written at or past limit (-1: no limit), whatever the server sends.
    void setFile(QFile *file, qint64 blockSize, qint64 limit = -1);
    // The same for a file this downloader opens itself, in its own thread,
    // when a request starts (for a downloader that lives on a worker thread),
    // never through a link.
    void setTarget(const TargetFile &target, qint64 blockSize, qint64 limit = -1);
    // Requests go through this manager, which lives on the thread this
    // downloader runs in (the network worker's, shared by many downloaders);
    // without it the downloader makes one of its own at its first request.
    void setManager(QNetworkAccessManager *shared);
    // Every write goes through the gate under this ticket; a request the gate
    // shuts out stops without a word. A file of setTarget() must also be as
    // the last write through the gate left it (else writeFailed()).
    void setWriteGate(std::shared_ptr<WriteGate> gate, quint64 ticket);
    // Bytes of the body are read from the reply only as fast as pace lets
    // them (shared with the other requests, on this downloader's thread); the
    // rest waits in the reply, and the server is held back by its buffer.
    void setPace(RateLimiter *limiter) { pace = limiter; }

    void get(const QString &url) { get(url, ByteRange{}); } // the whole resource
    // Whole: no Range header; From: "bytes=from-"; FromTo: "bytes=from-to".
    void get(const QString &url, const ByteRange &range);

    // For a downloader handed to another thread: the request it makes there
    // once begin() is called in that thread.
    void prepareGet(const QString &url, const ByteRange &range);
    Q_INVOKABLE void begin();

    // Lowers the end of what the running request writes to end (a block
    // boundary, exclusive), or to the first block boundary past what it
    // already holds (written, or arrived and not yet read), whichever is later; endLowered() tells which, or -1 when
    // nothing was lowered (no request, or already there). Call it in the
    // downloader's own thread (a queued call from elsewhere).
    Q_INVOKABLE void lowerEnd(qint64 end);

    // Aborts the current request, if any; no signal follows for it.
    void abort();

    bool isRunning() const { return reply && !reply->isFinished(); }
    // Bytes that arrived and wait in the reply, not yet read (the pace may
    // hold them back); 0 without a request.
    qint64 bytesWaiting() const { return reply ? reply->bytesAvailable() : 0; }

    // A request without any data or progress for this long is aborted.
    void setStallTimeout(int ms);
    // The address the log names for this downloader's requests, where their
    // own holds a secret (empty: their own).
    void setLogAddress(const QString &address) { logAddress = address; }

    // The most body bytes an answer may have; a longer one is stopped as a
    // failure as soon as it announces or passes the limit. -1 (the default):
    // answerlimits::InMemory for an answer kept in the reply, none for one
    // written to a file (whose writes setFile bounds).
    void setSizeLimit(qint64 bytes) { sizeLimit = bytes; }

    static const QByteArray userAgent;

signals:
    // The request ended well; reply stays readable until control returns.
    void finished(QNetworkReply *reply);
    // The request ended in an error; reply tells the status and the reason.
    void failed(QNetworkReply *reply);
    // The same, as what went wrong, in a value that may cross threads.
    void requestFailed(const TransferProblem &problem);
    void error(QNetworkReply::NetworkError code);
    // Whole blocks (or the last, shorter one) were written at their offsets:
    // the blocks from firstBlock on, one after another, each with the SHA-1 of
    // exactly its bytes (DigestList's packing, 20 bytes a block). Collected
    // for a short while and handed over together, and always before
    // finished() or a failure of the request.
    void blocksFinished(quint64 firstBlock, QByteArray digests);
    // The file could not be written; the request was stopped.
    void writeFailed(const QString &reason);
    // The answer to lowerEnd(): the new end, or -1.
    void endLowered(qint64 end);
    // The server answered a ranged request with the whole resource (200):
    // it ignores ranges. This request goes on, skipping to its bytes; one
    // from the first byte takes the whole file.
    void rangeIgnored();

private slots:
    void replyFinished(QNetworkReply *reply);
    void readyRead();
    void slotError(QNetworkReply::NetworkError code);
    void getDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void timeout();
    void checkSilence();
    void checkSpeed();
    // The pace has bytes again for the body waiting in the reply.
    void paceAllows();

private:
    bool openTarget();
    // Whether the body of the current reply is the bytes at the requested
    // offset; decides how many leading bytes to drop.
    bool acceptBody();
    void processAvailable();
    // Stops the request when the answer is longer than its limit; false then.
    bool withinLimit(qint64 bodyBytes);
    void checkAnnouncedSize();
    bool writeAt(qint64 offset, const char *data, qint64 size);
    void stopWithError(const TransferProblem &problem, QNetworkReply::NetworkError code);
    void consume(const char *data, qint64 size);
    void endBlock();
    // The digest of the block that starts at start, as read back from the file.
    QByteArray digestOnDisk(qint64 start, qint64 length);
    // Hands the collected digests over (nothing when none are waiting).
    void handOverBlocks();
    void reportFailure(QNetworkReply *failedReply);
    // A request that ended without an error to the framework, but without
    // what it asked for.
    void reportEarlyEnd(QNetworkReply *endedReply, const TransferProblem &problem);
    // The file being written is itself a page: a page type is its content.
    bool targetIsPage() const;
    // Takes the current reply out of service: no signal of it reaches us any
    // more and it stops transferring. Returns it for a last look.
    QNetworkReply *detachReply();
    static void discard(QNetworkReply *old);

    QString preparedUrl;
    ByteRange preparedRange;
    qint64 writePos = 0;   // where the next wanted byte goes
    qint64 blockSize = 0;
    QPointer<QFile> file;
    TargetFile target;     // from setTarget: opened at the next request
    bool ownTarget = false;
    QPointer<QNetworkAccessManager> manager;
    bool ownManager = false;
    QPointer<QNetworkReply> reply;
    QByteArray chunk;      // one read from the reply, reused
    Sha1 blockHash;
    QByteArray readBack;   // a piece of a block read back from the file
    qint64 blockFill = 0;
    quint64 batchFirst = 0; // the block of the first digest in batch
    QByteArray batch;       // digests of finished blocks not yet handed over
    QTimer *batchTimer = nullptr;
    std::shared_ptr<WriteGate> gate;
    quint64 gateTicket = 0;
    RateLimiter *pace = nullptr;
    QTimer *paceTimer = nullptr;
    bool pacedInWindow = false; // the pace held this request back in the speed window
    bool progressSeen = false;

    QTimer *stallTimer = nullptr;
    QTimer *silenceTimer = nullptr;
    QElapsedTimer lastSignOfLife;  // since the request began or its last bytes
    QTimer *speedTimer = nullptr; // the lowest-speed window, from the first byte
    qint64 receivedAtWindow = 0;  // what had arrived when the window began
    qint64 received = 0;          // what has arrived, as progress tells
    // Why we aborted the current reply ourselves, for its failure report.
    TransferProblem::Kind abortedFor = TransferProblem::None;
    QString logAddress;
    qint64 fileLimit = -1;     // from setFile
    qint64 sizeLimit = -1;     // from setSizeLimit
    qint64 answerLimit = -1;   // of the current request (-1: none)
    qint64 bodyReceived = 0;   // body bytes of the current request so far
    qint64 requestFrom = 0;    // what the current request asked for
    qint64 writeLimit = -1;    // end of the wanted bytes of the current request
    bool rangeRequested = false;
    bool bodyChecked = false;
    qint64 bytesToSkip = 0;    // leading bytes of a reply that ignored the range
    bool wantedAll = false;    // everything wanted has arrived; the rest is dropped
    bool bodyRejected = false; // an answer that carries no file bytes
    bool stopped = false;      // we ended the request ourselves
};
