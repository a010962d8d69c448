#include "core/transfer/qdownloader.h"

#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/transfer/addressrules.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/rangeanswer.h"
#include "core/transfer/ratelimiter.h"
#include "core/transfer/retrypolicy.h"
#include "core/transfer/threadhandoff.h"
#include "core/transfer/writegate.h"
#include "platform/platform.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// What may wait between the network and the disk, whatever the block size.
// In the bench 1 MiB streamed faster than 4 MiB and held a third of the
// memory (bench/README.md). Without a limit the framework hands pieces over
// with fewer wake-ups, but when this thread falls behind they pile up in its
// queue: the whole program's peak rose from 62 to 83 MiB for no steady gain.
constexpr qint64 ReadBuffer = qint64(1) << 20;
// One read from the reply.
constexpr qint64 ChunkSize = qint64(256) << 10;
// One read of a written block back from the file.
constexpr qint64 ReadBackSize = qint64(128) << 10;
// Room past the limit of an answer kept in memory: the framework stops
// handing bytes over when its next piece does not fit the buffer, so a buffer
// of exactly the limit could stall short of it instead of passing it.
constexpr qint64 LimitSlack = qint64(4) << 20;
// Verdicts reach the file's owner in batches: one queued event per block
// (16 000 a second at 1 GB/s in 64 KiB blocks) kept the window's thread
// behind. A batch waits at most this long, and holds at most so many blocks.
constexpr int BatchWaitMs = 30;
constexpr qsizetype BatchBlocks = 1024;
}

const QByteArray QDownloader::userAgent("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");

QDownloader::QDownloader(QObject *parent)
    : QObject(parent), batchTimer(new QTimer(this)), paceTimer(new QTimer(this)), stallTimer(new QTimer(this)),
      silenceTimer(new QTimer(this)), speedTimer(new QTimer(this))
{
    qRegisterMetaType<TransferProblem>();
    batchTimer->setSingleShot(true);
    batchTimer->setInterval(BatchWaitMs);
    connect(batchTimer, &QTimer::timeout, this, &QDownloader::handOverBlocks);
    paceTimer->setSingleShot(true);
    paceTimer->setTimerType(Qt::PreciseTimer);
    connect(paceTimer, &QTimer::timeout, this, &QDownloader::paceAllows);
    stallTimer->setSingleShot(true);
    stallTimer->setTimerType(Qt::PreciseTimer);
    stallTimer->setInterval(TransferTiming::current().stallTimeoutMs);
    connect(stallTimer, &QTimer::timeout, this, &QDownloader::timeout);
    // Ours rather than the framework's transfer timeout, which posts an
    // event to restart its timer for every piece that arrives.
    silenceTimer->setSingleShot(true);
    connect(silenceTimer, &QTimer::timeout, this, &QDownloader::checkSilence);
    speedTimer->setInterval(TransferTiming::current().slowWindowMs);
    connect(speedTimer, &QTimer::timeout, this, &QDownloader::checkSpeed);
}

QDownloader::~QDownloader()
{
    takeOver(this); // from the thread that asked for its end
    // Nothing of a dying downloader may reach its receivers.
    discard(detachReply());
    if (ownManager && manager) {
        manager->setParent(nullptr);
        manager->deleteLater();
    }
}

void QDownloader::setManager(QNetworkAccessManager *shared)
{
    if (ownManager && manager)
        manager->deleteLater();
    manager = shared;
    ownManager = false;
}

void QDownloader::setFile(QFile *outside, qint64 length, qint64 limit)
{
    file = outside;
    target = {};
    ownTarget = false;
    blockSize = length;
    fileLimit = limit;
}

void QDownloader::setTarget(const TargetFile &where, qint64 length, qint64 limit)
{
    file = nullptr;
    target = where;
    ownTarget = true;
    blockSize = length;
    fileLimit = limit;
}

void QDownloader::setWriteGate(std::shared_ptr<WriteGate> writeGate, quint64 ticket)
{
    gate = std::move(writeGate);
    gateTicket = ticket;
}

void QDownloader::setStallTimeout(int ms)
{
    stallTimer->setInterval(ms);
}

void QDownloader::prepareGet(const QString &url, const ByteRange &range)
{
    preparedUrl = url;
    preparedRange = range;
}

void QDownloader::begin()
{
    takeOver(this);
    get(preparedUrl, preparedRange);
}

bool QDownloader::openTarget()
{
    if (!ownTarget || (file && file->isOpen()))
        return true;
    delete file;
    file = new QFile(this);
    // Unbuffered: a block counts only once its bytes are really in the file.
    // Never made here: the file is allocated before any request, and one
    // gone since must not come back empty under the verified blocks.
    const TargetFile::Opened opened = target.open(*file, TargetFile::Access::ReadWrite);
    if (opened.result == TargetFile::Opened::Done)
        return true;
    const QString reason = opened.refused.isEmpty() ? opened.reason
                                                    : QStringLiteral("%1 is not a regular file of ours").arg(opened.refused);
    LOG_WARNING << "Request not started:" << reason;
    emit writeFailed(reason);
    return false;
}

void QDownloader::get(const QString &url, const ByteRange &range)
{
    // One request at a time: a previous one left running would write its bytes
    // at the offsets of this one.
    abort();
    if (!openTarget())
        return;

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", userAgent);
    const bool ranged = range.form != ByteRange::Whole;
    const qint64 from = ranged ? range.from : 0;
    const qint64 to = range.form == ByteRange::FromTo ? range.to : -1;
    if (ranged)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-'
                                          + (to >= 0 ? QByteArray::number(to) : QByteArray()));
    addressrules::applyRedirectRules(request);
    answerLimit = sizeLimit >= 0 ? sizeLimit : (file ? -1 : answerlimits::InMemory);
    bodyReceived = 0;
    if (!manager) {
        // Made here, in the thread the requests run in.
        manager = new QNetworkAccessManager(this);
        ownManager = true;
    }
    reply = manager->get(request);
    QNetworkReply *current = reply;
    // Its own end only: a shared manager reports every downloader's replies.
    connect(current, &QNetworkReply::finished, this, [this, current]() { replyFinished(current); });
    // Keep the network from running ahead of the disk; an answer kept in
    // memory is refused as soon as it passes its limit and can never be
    // buffered much beyond it.
    if (file)
        reply->setReadBufferSize(ReadBuffer);
    else if (answerLimit >= 0)
        reply->setReadBufferSize(answerLimit + LimitSlack);
    connect(reply, &QNetworkReply::metaDataChanged, this, &QDownloader::checkAnnouncedSize);
    connect(reply, &QNetworkReply::readyRead, this, &QDownloader::readyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &QDownloader::slotError);
    connect(reply, &QNetworkReply::downloadProgress, this, &QDownloader::getDownloadProgress);

    writePos = from;
    requestFrom = from;
    rangeRequested = ranged;
    writeLimit = to >= 0 ? to + 1 : fileLimit;
    if (fileLimit >= 0 && writeLimit > fileLimit)
        writeLimit = fileLimit;
    blockHash.reset();
    blockFill = 0;
    progressSeen = false;
    bodyChecked = false;
    bytesToSkip = 0;
    wantedAll = false;
    bodyRejected = false;
    stopped = false;
    abortedFor = TransferProblem::None;
    received = 0;
    receivedAtWindow = 0;
    speedTimer->stop();
    stallTimer->start();
    lastSignOfLife.start();
    silenceTimer->start(TransferTiming::current().silenceTimeoutMs);
}

void QDownloader::lowerEnd(qint64 end)
{
    // What already arrived stays with this request, whether written or still
    // waiting in the reply (the pace may hold a buffer's worth there).
    qint64 held = writePos;
    if (file)
        held += qMax<qint64>(bytesWaiting() - bytesToSkip, 0);
    qint64 at = end;
    if (held > at)
        at = blockSize > 0 ? (held + blockSize - 1) / blockSize * blockSize : held;
    if (!reply || reply->isFinished() || stopped || wantedAll || (writeLimit >= 0 && at >= writeLimit)) {
        emit endLowered(-1);
        return;
    }
    writeLimit = at;
    emit endLowered(at);
    if (writePos >= writeLimit) {
        // Everything wanted is here already: ends as a success.
        wantedAll = true;
        stopped = true;
        reply->abort();
    }
}

void QDownloader::abort()
{
    discard(detachReply());
}

QNetworkReply *QDownloader::detachReply()
{
    QNetworkReply *current = reply;
    reply = nullptr;
    stallTimer->stop();
    silenceTimer->stop();
    speedTimer->stop();
    paceTimer->stop();
    // What a request collected goes out before its end is told, or never.
    batchTimer->stop();
    batch.clear();
    if (current) {
        current->disconnect(this);
        if (!current->isFinished())
            current->abort();
    }
    return current;
}

void QDownloader::discard(QNetworkReply *old)
{
    if (old)
        old->deleteLater();
}

bool QDownloader::acceptBody()
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray type = reply->rawHeader("Content-Type");
    if ((status == 200 || status == 206) && TransferProblem::isPageType(type) && !targetIsPage()) {
        // A login, error or parking page served with a success status.
        stopWithError({TransferProblem::WrongContent, status, QStringLiteral("the answer is a page (%1)").arg(QString::fromLatin1(type))},
                      QNetworkReply::UnknownContentError);
        return false;
    }
    const RangeAnswer answer = RangeAnswer::judge(status, reply->rawHeader("Content-Range"), rangeRequested, requestFrom);
    switch (answer.verdict) {
    case RangeAnswer::Accept:
        bytesToSkip = answer.skip;
        if (status == 200 && rangeRequested) {
            // The whole file comes anyway: a request that starts at its first
            // byte keeps all of it rather than stopping at its range's end.
            if (requestFrom == 0 && fileLimit >= 0)
                writeLimit = fileLimit;
            emit rangeIgnored();
        }
        return true;
    case RangeAnswer::Refuse:
        stopWithError({TransferProblem::Rejected, 0, answer.reason}, QNetworkReply::ProtocolInvalidOperationError);
        return false;
    case RangeAnswer::NoBody:
        break;
    }
    return false;
}

void QDownloader::readyRead()
{
    if (QObject::sender() != reply)
        return;
    progressSeen = true;
    lastSignOfLife.start();
    // An answer kept in memory is all still in the reply.
    if (!file && !withinLimit(reply->bytesAvailable()))
        return;
    processAvailable();
}

bool QDownloader::withinLimit(qint64 bodyBytes)
{
    if (answerLimit < 0 || bodyBytes <= answerLimit)
        return true;
    stopWithError({TransferProblem::Rejected, 0, QStringLiteral("the answer is longer than the limit of %1 bytes").arg(answerLimit)},
                  QNetworkReply::UnknownContentError);
    return false;
}

void QDownloader::checkAnnouncedSize()
{
    if (QObject::sender() != reply)
        return;
    lastSignOfLife.start();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        withinLimit(length.toLongLong());
}

void QDownloader::processAvailable()
{
    if (!file)
        return;
    if (!bodyChecked) {
        bodyChecked = true;
        if (!acceptBody()) {
            bodyRejected = true;
            if (!reply)
                return;
        }
    }
    if (chunk.size() != ChunkSize)
        chunk.resize(ChunkSize);
    while (reply && reply->bytesAvailable() > 0) {
        const qint64 allowed = pace ? pace->take(qMin(ChunkSize, reply->bytesAvailable())) : ChunkSize;
        if (allowed <= 0) {
            pacedInWindow = true;
            if (!paceTimer->isActive())
                paceTimer->start(qMax(pace->waitMs(), 1));
            return;
        }
        const qint64 got = reply->read(chunk.data(), allowed);
        if (got <= 0 || bodyRejected || wantedAll || stopped)
            return;
        // Bytes the limit held back arrived long ago: taking them is life
        // too, until the server can send again.
        lastSignOfLife.start();
        bodyReceived += got;
        if (!withinLimit(bodyReceived))
            return;
        qint64 pos = 0;
        if (bytesToSkip > 0) {
            pos = qMin<qint64>(bytesToSkip, got);
            bytesToSkip -= pos;
        }
        consume(chunk.constData() + pos, got - pos);
    }
}

void QDownloader::consume(const char *data, qint64 size)
{
    // Never past the end of what was asked for.
    if (writeLimit >= 0) {
        const qint64 room = writeLimit - writePos;
        if (size >= room) {
            size = qMax<qint64>(room, 0);
            wantedAll = true;
        }
    }
    qint64 pos = 0;
    while (pos < size) {
        // A piece never crosses a block's end, so each block has its own digest.
        qint64 piece = size - pos;
        if (blockSize > 0)
            piece = qMin(piece, blockSize - blockFill);
        if (!writeAt(writePos, data + pos, piece))
            return;
        writePos += piece;
        pos += piece;
        if (blockSize > 0) {
            blockFill += piece;
            if (blockFill == blockSize) {
                endBlock();
                if (stopped || !reply)
                    return;
            }
        }
    }
    if (wantedAll && reply && !reply->isFinished()) {
        // The rest of the body is surplus; stop it here and end as a success.
        stopped = true;
        reply->abort();
    }
}

QByteArray QDownloader::digestOnDisk(qint64 start, qint64 length)
{
    blockHash.reset();
    if (readBack.size() != ReadBackSize)
        readBack.resize(ReadBackSize);
    // A file opened for writing only (a skin's image) has no block worth a digest.
    if (!file->isReadable() || !file->seek(start))
        return QByteArray(DigestList::DigestSize, '\0');
    while (length > 0) {
        const qint64 got = file->read(readBack.data(), qMin(length, ReadBackSize));
        if (got <= 0)
            break; // cut short by somebody: the digest tells
        blockHash.addData(readBack.constData(), got);
        length -= got;
    }
    return blockHash.result();
}

void QDownloader::endBlock()
{
    const qint64 start = writePos - blockFill;
    const quint64 id = quint64(start) / quint64(blockSize);
    // Whatever was written into the block meanwhile, by us or by others, is
    // in what is hashed.
    const QByteArray digest = digestOnDisk(start, blockFill);
    blockFill = 0;
    if (!batch.isEmpty() && id != batchFirst + quint64(batch.size() / DigestList::DigestSize))
        handOverBlocks(); // a batch holds consecutive blocks only
    if (batch.isEmpty()) {
        batchFirst = id;
        batch.reserve(BatchBlocks * DigestList::DigestSize);
        batchTimer->start();
    }
    batch += digest;
    if (batch.size() >= BatchBlocks * DigestList::DigestSize)
        handOverBlocks();
}

void QDownloader::handOverBlocks()
{
    batchTimer->stop();
    if (batch.isEmpty())
        return;
    const QByteArray ready = std::exchange(batch, QByteArray());
    emit blocksFinished(batchFirst, ready);
}

bool QDownloader::writeAt(qint64 offset, const char *data, qint64 size)
{
    const auto write = [&]() { return file->seek(offset) && file->write(data, size) == size && file->flush(); };
    const auto stamp = [this]() { return platform::writeStamp(file->handle()); };
    if (!gate ? write() : ownTarget ? gate->passWatched(gateTicket, size, stamp, write) : gate->pass(gateTicket, size, write))
        return true;
    if (gate && !gate->isOpen(gateTicket)) {
        // Stopped by the owner of the file (a pause, an error, its end):
        // nothing more is written and nobody waits for an answer.
        stopped = true;
        discard(detachReply());
        return false;
    }
    // Told first: the owner ends the file on it; the request's own failure
    // that follows must not pass for a network error to retry.
    const QString reason = file->errorString();
    handOverBlocks();
    emit writeFailed(reason);
    stopWithError({TransferProblem::Disk, 0, reason}, QNetworkReply::UnknownContentError);
    return false;
}

void QDownloader::stopWithError(const TransferProblem &problem, QNetworkReply::NetworkError code)
{
    LOG_WARNING << "Request stopped:" << problem.detail;
    handOverBlocks();
    stopped = true;
    wantedAll = false;
    blockFill = 0;
    if (QNetworkReply *current = detachReply()) {
        emit error(code);
        emit failed(current);
        TransferProblem told = problem;
        if (told.status == 0)
            told.status = current->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        emit requestFailed(told);
        discard(current);
    }
}

void QDownloader::reportFailure(QNetworkReply *failedReply)
{
    emit failed(failedReply);
    const int status = failedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    TransferProblem problem = TransferProblem::fromReply(status, int(failedReply->error()), failedReply->errorString(), progressSeen);
    if (abortedFor != TransferProblem::None)
        problem.kind = abortedFor;
    problem.retryAfterMs = TransferProblem::retryAfter(failedReply->rawHeader("Retry-After"));
    emit requestFailed(problem);
}

void QDownloader::reportEarlyEnd(QNetworkReply *endedReply, const TransferProblem &problem)
{
    LOG_WARNING << "Request ended early:" << problem.detail;
    handOverBlocks(); // the whole blocks before the cut count
    emit failed(endedReply);
    emit requestFailed(problem);
}

bool QDownloader::targetIsPage() const
{
    const QString path = (ownTarget ? target.path() : file ? file->fileName() : QString()).toLower();
    return path.endsWith(QLatin1String(".html")) || path.endsWith(QLatin1String(".htm"))
        || path.endsWith(QLatin1String(".xhtml"));
}

void QDownloader::replyFinished(QNetworkReply *finishedReply)
{
    if (finishedReply != reply) {
        // Aborted by us or replaced; its end was already handled.
        return;
    }
    stallTimer->stop();
    silenceTimer->stop();
    speedTimer->stop();
    reply = nullptr;
    const bool completedByUs = stopped && wantedAll;
    if (finishedReply->error() != QNetworkReply::NoError && !completedByUs) {
        handOverBlocks();
        reportFailure(finishedReply);
        finishedReply->deleteLater();
        return;
    }
    if (!completedByUs && file && finishedReply->bytesAvailable() > 0) {
        // Bytes that arrived with the end of the reply.
        reply = finishedReply;
        processAvailable();
        if (reply != finishedReply)
            return; // stopped on a write failure or a wrong range
        if (finishedReply->bytesAvailable() > 0 && paceTimer->isActive())
            return; // held back by the pace: the end comes once they are read
        reply = nullptr;
    }
    const int status = finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (file && !completedByUs && status != 0 && status != 200 && status != 206) {
        // An answer without file bytes that is no error to the framework (204, 3xx).
        reportEarlyEnd(finishedReply, {TransferProblem::Rejected, status, QStringLiteral("the answer holds no file bytes")});
        finishedReply->deleteLater();
        return;
    }
    if (file && !completedByUs && writeLimit >= 0 && writePos < writeLimit) {
        // The connection closed before the answer had all it should: the
        // bytes of the block under way are not a block, only a cut answer.
        blockFill = 0;
        reportEarlyEnd(finishedReply, {TransferProblem::Cut, status,
                                       QStringLiteral("the answer ended at byte %1 of %2").arg(writePos).arg(writeLimit)});
        finishedReply->deleteLater();
        return;
    }
    if (file && blockSize > 0 && blockFill > 0)
        endBlock(); // the last, shorter block
    handOverBlocks();
    emit finished(finishedReply);
    finishedReply->deleteLater();
}

void QDownloader::paceAllows()
{
    if (!reply)
        return;
    processAvailable();
    if (reply && reply->isFinished() && !paceTimer->isActive())
        replyFinished(reply);
}

void QDownloader::slotError(QNetworkReply::NetworkError code)
{
    if (stopped)
        return;
    emit error(code);
}

void QDownloader::getDownloadProgress(qint64 bytesReceived, qint64)
{
    progressSeen = true;
    received = bytesReceived;
    if (reply && !speedTimer->isActive() && bytesReceived > 0) {
        receivedAtWindow = 0;
        speedTimer->start(TransferTiming::current().slowWindowMs);
    }
}

void QDownloader::timeout()
{
    if (progressSeen || !reply || reply->isFinished())
        return;
    LOG_WARNING << "No answer within" << stallTimer->interval() << "ms, aborting"
                << (logAddress.isEmpty() ? reply->url() : QUrl(logAddress));
    QNetworkReply *current = reply;
    abortedFor = TransferProblem::NoAnswer;
    current->abort(); // reports OperationCanceledError and finishes with an error
    emit error(QNetworkReply::TimeoutError);
}

void QDownloader::checkSilence()
{
    if (!reply || reply->isFinished())
        return;
    const int silenceMs = TransferTiming::current().silenceTimeoutMs;
    if (paceTimer->isActive())
        lastSignOfLife.start(); // held back by the speed limit, not by the server
    const qint64 quietMs = lastSignOfLife.elapsed();
    if (quietMs < silenceMs) {
        silenceTimer->start(int(silenceMs - quietMs));
        return;
    }
    LOG_WARNING << "Nothing for" << quietMs << "ms, aborting" << (logAddress.isEmpty() ? reply->url() : QUrl(logAddress));
    abortedFor = progressSeen ? TransferProblem::Silent : TransferProblem::NoAnswer;
    reply->abort();
    emit error(QNetworkReply::TimeoutError);
}

void QDownloader::checkSpeed()
{
    if (!reply || reply->isFinished())
        return;
    const TransferTiming &timing = TransferTiming::current();
    const qint64 floor = qint64(timing.slowFloorBytesPerSecond) * timing.slowWindowMs / 1000;
    const qint64 got = received - receivedAtWindow;
    // A request the speed limit held back is as fast as it may be.
    const bool paced = std::exchange(pacedInWindow, false);
    if (got >= floor || paced) {
        receivedAtWindow = received;
        return; // the timer goes on for the next window
    }
    LOG_WARNING << "Only" << got << "bytes in" << timing.slowWindowMs << "ms, under the lowest speed; aborting"
                << (logAddress.isEmpty() ? reply->url() : QUrl(logAddress));
    abortedFor = TransferProblem::TooSlow;
    reply->abort();
}
