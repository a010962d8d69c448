#include "core/transfer/qdownloader.h"

#include "core/log/logging.h"
#include "core/transfer/rangeanswer.h"
#include "core/transfer/retrypolicy.h"

#include <QNetworkRequest>

namespace {
constexpr qint64 ReadBufferSize = 1 << 20;
}

const QByteArray QDownloader::userAgent("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");

QDownloader::QDownloader(QObject *parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    connect(manager, &QNetworkAccessManager::finished, this, &QDownloader::replyFinished);
    stallTimer.setSingleShot(true);
    stallTimer.setTimerType(Qt::PreciseTimer);
    stallTimer.setInterval(TransferTiming::current().stallTimeoutMs);
    connect(&stallTimer, &QTimer::timeout, this, &QDownloader::timeout);
}

QDownloader::~QDownloader()
{
    // Nothing of a dying downloader may reach its receivers.
    if (manager)
        manager->disconnect(this);
    discard(detachReply());
    if (manager) {
        manager->setParent(nullptr);
        manager->deleteLater();
    }
}

void QDownloader::setFile(QFile *target, qint64 length, qint64 limit)
{
    file = target;
    blockSize = length;
    fileLimit = limit;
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

void QDownloader::start(const QString &url, const QByteArray &range, qint64 from, qint64 to)
{
    // One request at a time: a previous one left running would write its bytes
    // at the offsets of this one.
    abort();

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", userAgent);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    reply = manager->get(request);
    // Keep the network from running ahead of the disk: without a limit the
    // whole body may pile up in memory while blocks are checked and written.
    if (file)
        reply->setReadBufferSize(qMax<qint64>(4 * blockSize, ReadBufferSize));
    connect(reply, &QNetworkReply::readyRead, this, &QDownloader::readyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &QDownloader::slotError);
    connect(reply, &QNetworkReply::downloadProgress, this, &QDownloader::getDownloadProgress);

    rangeStart = from;
    requestFrom = from;
    rangeRequested = !range.isEmpty();
    writeLimit = to >= 0 ? to + 1 : fileLimit;
    if (fileLimit >= 0 && writeLimit > fileLimit)
        writeLimit = fileLimit;
    requestActive = true;
    buffer.clear();
    progressSeen = false;
    bodyChecked = false;
    bytesToSkip = 0;
    wantedAll = false;
    bodyRejected = false;
    stopped = false;
    stallTimer.start();
}

void QDownloader::abort()
{
    discard(detachReply());
}

QNetworkReply *QDownloader::detachReply()
{
    QNetworkReply *current = reply;
    reply = nullptr;
    stallTimer.stop();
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
    processAvailable();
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
    const QByteArray data = reply->readAll();
    if (data.isEmpty() || bodyRejected || wantedAll || stopped)
        return;
    qint64 pos = 0;
    if (bytesToSkip > 0) {
        pos = qMin<qint64>(bytesToSkip, data.size());
        bytesToSkip -= pos;
    }
    consume(data.constData() + pos, data.size() - pos);
}

void QDownloader::consume(const char *data, qint64 size)
{
    // Never past the end of what was asked for.
    if (writeLimit >= 0) {
        const qint64 room = writeLimit - rangeStart - buffer.size();
        if (size >= room) {
            size = qMax<qint64>(room, 0);
            wantedAll = true;
        }
    }
    if (blockSize <= 0) {
        if (size > 0 && !writeAt(rangeStart, data, size))
            return;
        rangeStart += size;
    } else {
        qint64 pos = 0;
        while (buffer.size() + (size - pos) >= blockSize) {
            const qint64 take = blockSize - buffer.size();
            QByteArray block;
            if (buffer.isEmpty()) {
                block = QByteArray(data + pos, take);
            } else {
                buffer.append(data + pos, take);
                block.swap(buffer);
            }
            pos += take;
            if (!writeAt(rangeStart, block.constData(), block.size()))
                return;
            const quint64 id = quint64(rangeStart) / quint64(blockSize);
            rangeStart += blockSize;
            buffer.clear();
            emit blockFinished(id, block);
            if (stopped || !reply)
                return;
        }
        buffer.append(data + pos, size - pos);
    }
    if (wantedAll && reply && !reply->isFinished()) {
        // The rest of the body is surplus; stop it here and end as a success.
        stopped = true;
        reply->abort();
    }
}

bool QDownloader::writeAt(qint64 offset, const char *data, qint64 size)
{
    // Flushed at once: a block counts only once it is really in the file.
    if (file->seek(offset) && file->write(data, size) == size && file->flush())
        return true;
    const QString reason = file->errorString();
    stopWithError(reason, QNetworkReply::UnknownContentError);
    emit writeFailed(reason);
    return false;
}

void QDownloader::stopWithError(const QString &reason, QNetworkReply::NetworkError code)
{
    LOG_WARNING << "Request stopped:" << reason;
    stopped = true;
    wantedAll = false;
    buffer.clear();
    if (QNetworkReply *current = detachReply()) {
        emit error(code);
        emit failed(current);
        discard(current);
    }
}

void QDownloader::replyFinished(QNetworkReply *finishedReply)
{
    if (finishedReply != reply) {
        // Aborted by us or replaced; its end was already handled.
        return;
    }
    stallTimer.stop();
    reply = nullptr;
    const bool completedByUs = stopped && wantedAll;
    if (finishedReply->error() != QNetworkReply::NoError && !completedByUs) {
        emit failed(finishedReply);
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
    if (file && blockSize > 0 && !buffer.isEmpty()) {
        if (!writeAt(rangeStart, buffer.constData(), buffer.size()))
            return;
        const quint64 id = quint64(rangeStart) / quint64(blockSize);
        const QByteArray last = buffer;
        emit blockFinished(id, last);
    }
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
    LOG_WARNING << "No answer within" << stallTimer.interval() << "ms, aborting" << reply->url();
    QNetworkReply *current = reply;
    current->abort(); // reports OperationCanceledError and finishes with an error
    emit error(QNetworkReply::TimeoutError);
}
