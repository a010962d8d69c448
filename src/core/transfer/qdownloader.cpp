#include "core/transfer/qdownloader.h"

#include "core/log/logging.h"
#include "core/transfer/addressrules.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/rangeanswer.h"
#include "core/transfer/retrypolicy.h"
#include "core/transfer/threadhandoff.h"
#include "core/transfer/writegate.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// What may wait between the network and the disk, whatever the block size.
// In the bench 1 MiB streamed faster than 4 MiB and held a third of the
// memory (bench/README.md).
constexpr qint64 ReadBuffer = qint64(1) << 20;
// One read from the reply.
constexpr qint64 ChunkSize = qint64(256) << 10;
// Room past the limit of an answer kept in memory: the framework stops
// handing bytes over when its next piece does not fit the buffer, so a buffer
// of exactly the limit could stall short of it instead of passing it.
constexpr qint64 LimitSlack = qint64(4) << 20;
}

const QByteArray QDownloader::userAgent("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");

QDownloader::QDownloader(QObject *parent)
    : QObject(parent), stallTimer(new QTimer(this))
{
    stallTimer->setSingleShot(true);
    stallTimer->setTimerType(Qt::PreciseTimer);
    stallTimer->setInterval(TransferTiming::current().stallTimeoutMs);
    connect(stallTimer, &QTimer::timeout, this, &QDownloader::timeout);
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

void QDownloader::setFile(QFile *target, qint64 length, qint64 limit)
{
    file = target;
    targetPath.clear();
    blockSize = length;
    fileLimit = limit;
}

void QDownloader::setTarget(const QString &path, qint64 length, qint64 limit)
{
    file = nullptr;
    targetPath = path;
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

void QDownloader::get(const QString &url)
{
    start(url, QByteArray(), 0, -1);
}

void QDownloader::get(const QString &url, qint64 from)
{
    start(url, "bytes=" + QByteArray::number(from) + '-', from, -1);
}

void QDownloader::get(const QString &url, qint64 from, qint64 to)
{
    start(url, "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(to), from, to);
}

void QDownloader::prepareGet(const QString &url, qint64 from, qint64 to)
{
    preparedUrl = url;
    preparedFrom = from;
    preparedTo = to;
}

void QDownloader::begin()
{
    takeOver(this);
    if (preparedFrom < 0)
        get(preparedUrl);
    else if (preparedTo < 0)
        get(preparedUrl, preparedFrom);
    else
        get(preparedUrl, preparedFrom, preparedTo);
}

bool QDownloader::openTarget()
{
    if (targetPath.isEmpty() || (file && file->isOpen()))
        return true;
    delete file;
    file = new QFile(targetPath, this);
    // Unbuffered: a block counts only once its bytes are really in the file.
    // Never made here: the file is allocated before any request, and one
    // gone since must not come back empty under the verified blocks.
    if (file->open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return true;
    const QString reason = file->errorString();
    LOG_WARNING << "Request not started:" << reason;
    emit writeFailed(reason);
    return false;
}

void QDownloader::start(const QString &url, const QByteArray &range, qint64 from, qint64 to)
{
    // One request at a time: a previous one left running would write its bytes
    // at the offsets of this one.
    abort();
    if (!openTarget())
        return;

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", userAgent);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    addressrules::applyRedirectRules(request);
    // A request that showed life and then went silent ends as a failure.
    request.setTransferTimeout(TransferTiming::current().silenceTimeoutMs);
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
    rangeRequested = !range.isEmpty();
    writeLimit = to >= 0 ? to + 1 : fileLimit;
    if (fileLimit >= 0 && writeLimit > fileLimit)
        writeLimit = fileLimit;
    requestActive = true;
    blockHash.reset();
    blockFill = 0;
    progressSeen = false;
    bodyChecked = false;
    bytesToSkip = 0;
    wantedAll = false;
    bodyRejected = false;
    stopped = false;
    stallTimer->start();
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
    const RangeAnswer answer = RangeAnswer::judge(status, reply->rawHeader("Content-Range"), rangeRequested, requestFrom);
    switch (answer.verdict) {
    case RangeAnswer::Accept:
        bytesToSkip = answer.skip;
        return true;
    case RangeAnswer::Refuse:
        stopWithError(answer.reason, QNetworkReply::ProtocolInvalidOperationError);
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
    // An answer kept in memory is all still in the reply.
    if (!file && !withinLimit(reply->bytesAvailable()))
        return;
    processAvailable();
}

bool QDownloader::withinLimit(qint64 bodyBytes)
{
    if (answerLimit < 0 || bodyBytes <= answerLimit)
        return true;
    stopWithError(QStringLiteral("the answer is longer than the limit of %1 bytes").arg(answerLimit),
                  QNetworkReply::UnknownContentError);
    return false;
}

void QDownloader::checkAnnouncedSize()
{
    if (QObject::sender() != reply)
        return;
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
        const qint64 got = reply->read(chunk.data(), ChunkSize);
        if (got <= 0 || bodyRejected || wantedAll || stopped)
            return;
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
        if (blockSize > 0)
            blockHash.addData(data + pos, piece);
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

void QDownloader::endBlock()
{
    const quint64 id = quint64(writePos - blockFill) / quint64(blockSize);
    blockFill = 0;
    emit blockFinished(id, blockHash.result());
}

bool QDownloader::writeAt(qint64 offset, const char *data, qint64 size)
{
    const auto write = [&]() { return file->seek(offset) && file->write(data, size) == size && file->flush(); };
    if (!gate ? write() : gate->pass(gateTicket, size, write))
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
    emit writeFailed(reason);
    stopWithError(reason, QNetworkReply::UnknownContentError);
    return false;
}

void QDownloader::stopWithError(const QString &reason, QNetworkReply::NetworkError code)
{
    LOG_WARNING << "Request stopped:" << reason;
    stopped = true;
    wantedAll = false;
    blockFill = 0;
    if (QNetworkReply *current = detachReply()) {
        emit error(code);
        emit failed(current);
        emit requestFailed(current->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), int(code), reason);
        discard(current);
    }
}

void QDownloader::reportFailure(QNetworkReply *failedReply)
{
    emit failed(failedReply);
    emit requestFailed(failedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       int(failedReply->error()), failedReply->errorString());
}

void QDownloader::replyFinished(QNetworkReply *finishedReply)
{
    if (finishedReply != reply) {
        // Aborted by us or replaced; its end was already handled.
        return;
    }
    stallTimer->stop();
    reply = nullptr;
    const bool completedByUs = stopped && wantedAll;
    if (finishedReply->error() != QNetworkReply::NoError && !completedByUs) {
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
        reply = nullptr;
    }
    if (file && blockSize > 0 && blockFill > 0)
        endBlock(); // the last, shorter block, or what came of a cut one
    emit finished(finishedReply);
    finishedReply->deleteLater();
}

void QDownloader::slotError(QNetworkReply::NetworkError code)
{
    if (stopped)
        return;
    emit error(code);
}

void QDownloader::getDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    progressSeen = true;
    emit downloadProgress(bytesReceived, bytesTotal);
}

void QDownloader::timeout()
{
    if (progressSeen || !reply || reply->isFinished())
        return;
    LOG_WARNING << "No answer within" << stallTimer->interval() << "ms, aborting"
                << (logAddress.isEmpty() ? reply->url() : QUrl(logAddress));
    QNetworkReply *current = reply;
    current->abort(); // reports OperationCanceledError and finishes with an error
    emit error(QNetworkReply::TimeoutError);
}
