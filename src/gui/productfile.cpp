#include "gui/productfile.h"

#include "core/host/appidentity.h"
#include "core/transfer/blockcheck.h"
#include "gui/downloadmanager.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/transfer/qdownloader.h"
#include "core/transfer/safefilename.h"
#include "gui/rowcolumns.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QMessageBox>
#include <QPromise>
#include <QTreeWidget>
#include <QtConcurrent>

ProductFile::ProductFile(QDataStream &in, QTreeWidgetItem *item, QObject *parent)
    : QObject(parent), item(item)
{
    const FileRecord record = FileRecord::read(in);
    name = record.name;
    urls = record.urls;
    checksums = record.checksums;
    size = record.size;
    properties = record.properties;

    const DigestList list = DigestList::decode(checksums);
    if (!list.listDigestMatches)
        LOG_FATAL << "Checksum error !";
    blockSize = list.blockSize;
    blockDigests = list.digests;
    blockCount = list.blockCount();
    recordError = recordProblem(record, list);

    connect(&speedTimer, &QTimer::timeout, this, &ProductFile::downloadSpeed);
    connect(&checksumWatcher, &QFutureWatcher<QBitArray>::finished, this, &ProductFile::checksumFinished);
    connect(this, &ProductFile::checksumProgress, this, &ProductFile::setChecksumProgress);
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &ProductFile::launchDownload);

    item->setText(SizeColumn, sizeText(size));
    speed = 0;

    progressBar = makeRowProgressBar(blockCount);

    if (properties.contains(QStringLiteral("file_id"))) {
        LOG_DEBUG << "file id: " << properties.value(QStringLiteral("file_id"));
        fileId = record.fileId();
    }

    QString label = name;
    if (properties.contains(QStringLiteral("desc"))) {
        description = properties.value(QStringLiteral("desc"));
        label = description + QStringLiteral(" (%1)").arg(name);
    }
    checkBox = new QCheckBox(label);
    checkBox->setCheckState(Qt::Checked);
    connect(checkBox, &QCheckBox::stateChanged, this, &ProductFile::fileChecked);
    if (QTreeWidget *tree = item->treeWidget())
        tree->setItemWidget(item, SelectColumn, checkBox);

    statsDownloader = new QDownloader(this);
    connect(statsDownloader, &QDownloader::finished, this, &ProductFile::statsFinished);

    if (!recordError.isEmpty()) {
        LOG_WARNING << "File can't be downloaded:" << name << recordError;
        m_errorText = tr("The order describes file %1 in a way that cannot be downloaded (%2).").arg(name, recordError);
        setState(State::Error);
    }
}

ProductFile::~ProductFile()
{
    delete checkBox;
    if (checksumFuture.isRunning()) {
        // The check stops at the next block.
        checksumFuture.cancel();
        checksumFuture.waitForFinished();
    }
    if (blockDownloader)
        blockDownloader->deleteLater();
    if (progressBar)
        progressBar->deleteLater();
}

bool ProductFile::isChecked() const
{
    return checkBox && checkBox->checkState() == Qt::Checked;
}

void ProductFile::setChecked(bool checked)
{
    if (checkBox)
        checkBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void ProductFile::setSelectable(bool selectable)
{
    if (checkBox)
        checkBox->setEnabled(selectable);
}

QString ProductFile::diskName() const
{
    return safeFileName(name);
}

QString ProductFile::targetPath() const
{
    return directory.filePath(diskName());
}

void ProductFile::setState(State state)
{
    m_state = state;
    QString text;
    switch (state) {
    case State::Idle: break;
    case State::Checking: text = tr("Checking"); break;
    case State::Downloading: text = tr("Downloading"); break;
    case State::Paused: text = tr("Paused"); break;
    case State::Finished: text = tr("Finished"); break;
    case State::Error: text = tr("Error"); break;
    }
    item->setText(StateColumn, text);
    item->setToolTip(StateColumn, state == State::Error ? m_errorText : QString());
}

bool ProductFile::startDownload(const QDir &dir)
{
    if (started || !recordError.isEmpty())
        return false;

    if (checkPaused) {
        // The check went on meanwhile; pick it up where it is.
        setState(State::Checking);
        progressBar->setMaximum(blockCount);
        progressBar->setValue(0);
        checkPaused = false;
        LOG_DEBUG << "All checks finished, starting download";
        started = true;
        if (checkEndedWhilePaused) {
            checkEndedWhilePaused = false;
            checksumFinished();
        }
        return true;
    }

    retries.reset();
    blockAttempts.clear();
    m_errorText.clear();

    QDir().mkpath(dir.absolutePath());
    directory = dir;
    if (file)
        file->deleteLater();
    file = new QFile(targetPath(), this);
    LOG_DEBUG << "Starting file" << file->fileName();
    const bool existed = file->exists();
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;

    if (QTreeWidget *tree = item->treeWidget()) {
        if (tree->itemWidget(item, ProgressColumn) != progressBar)
            tree->setItemWidget(item, ProgressColumn, progressBar);
    }

    if (existed) {
        LOG_DEBUG << "  File exists";
        setState(State::Checking);
        progressBar->setMaximum(blockCount);
        progressBar->setValue(0);
        LOG_DEBUG << "  Session loading failed";
        if (!file->resize(size))
            failAllocation();
        LOG_DEBUG << "  Starting file checksum";
        startCheck();
    } else {
        LOG_DEBUG << "  File doesn't exists";
        if (!file->resize(size))
            failAllocation();
        LOG_DEBUG << "  Setting up block status and empty queue";
        blockStatus = QBitArray(blockCount);
        queue.clear();
        if (blockCount > 0)
            queue.append({0, blockCount - 1});
        started = true;
        if (fileId != 0)
            sendStats("dlstarted", "  Download started URL: ");
        if (queue.isEmpty()) {
            // An empty file is done at once; its end is reported once this
            // start has returned, as every other end is.
            QMetaObject::invokeMethod(this, &ProductFile::launchDownload, Qt::QueuedConnection);
        } else {
            launchDownload();
        }
        emit downloadStarted();
    }
    LOG_DEBUG << "All checks finished, starting download";
    started = true;
    return true;
}

void ProductFile::failAllocation()
{
    LOG_DEBUG << "  Couldn't allocate necessary space";
    QMessageBox box(QMessageBox::Critical, tr("Error while creating file %1").arg(name),
                    tr("Couldn't create file %1, reason was: %2").arg(name, file->errorString()));
    box.setInformativeText(tr("Error code %1: %2").arg(int(file->error())).arg(file->errorString()));
    box.exec();
    throw DownloadManager::NOT_ENOUGH_SPACE_ON_DEVICE;
}

void ProductFile::startCheck()
{
    checkPaused = false;
    checkEndedWhilePaused = false;
    const QString path = file->fileName();
    const qint64 length = blockSize;
    const QList<QByteArray> digests = blockDigests;
    checksumFuture = QtConcurrent::run([this, path, length, digests](QPromise<QBitArray> &promise) {
        promise.addResult(checkFileBlocks(
            path, length, digests, [this](int done) { emit checksumProgress(done); },
            [&promise]() { return promise.isCanceled(); }));
    });
    checksumWatcher.setFuture(checksumFuture);
}

void ProductFile::checksumFinished()
{
    if (checksumFuture.isCanceled() || checksumFuture.resultCount() == 0)
        return;
    if (checkPaused) {
        // Held back until the user starts again.
        checkEndedWhilePaused = true;
        return;
    }
    blockStatus = checksumFuture.result();
    buildQueue();
    launchDownload();
    emit downloadStarted();
}

void ProductFile::setChecksumProgress(int progress)
{
    if (progressBar)
        progressBar->setValue(progress);
}

void ProductFile::buildQueue()
{
    LOG_DEBUG << "  Building queue";
    queue = missingRuns(blockStatus);
    for (const BlockRun &run : std::as_const(queue))
        LOG_DEBUG << "  Added queue" << run.first << "-" << run.second;
}

void ProductFile::launchDownload()
{
    if (queue.isEmpty()) {
        LOG_DEBUG << "  empty queue, download is finished";
        speedTimer.stop();
        progressBar->setValue(blockCount);
        setState(State::Finished);
        file->close();
        emit downloadProgress(doneBlocks());
        emit finished(true);
        return;
    }

    if (!blockDownloader) {
        blockDownloader = new QDownloader(this);
        connect(blockDownloader, &QDownloader::downloadProgress, this, &ProductFile::currentProgress);
        connect(blockDownloader, &QDownloader::finished, this, &ProductFile::downloadFinished);
        connect(blockDownloader, &QDownloader::blockFinished, this, &ProductFile::blockFinished);
        connect(blockDownloader, &QDownloader::failed, this, &ProductFile::requestFailed);
        connect(blockDownloader, &QDownloader::writeFailed, this, [this](const QString &reason) {
            fail(tr("Couldn't write file %1, reason was: %2").arg(name, reason));
        });
    }
    blockDownloader->setFile(file, blockSize, size);

    progressBar->setMaximum(blockCount);
    setState(State::Downloading);
    progressBar->setValue(doneBlocks());
    lastBytesReceived = 0;
    bytesSinceTick = 0;
    if (!speedTimer.isActive()) {
        speedTimer.setInterval(int(speedInterval));
        speedTimer.start();
    }

    currentRun = queue.takeFirst();

    // Pick up a redirection first. The probe is answered later; a pause or
    // the end of this object meanwhile leaves it without effect.
    if (!probeManager) {
        probeManager = new QNetworkAccessManager(this);
        probeManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    if (probeReply)
        probeReply->deleteLater();
    probeReply = probeManager->head(QNetworkRequest(QUrl(urls.first())));
    QNetworkReply *probe = probeReply;
    connect(probe, &QNetworkReply::finished, this, [this, probe]() { probeFinished(probe); });
}

void ProductFile::probeFinished(QNetworkReply *probe)
{
    probe->deleteLater();
    if (probe != probeReply || !started)
        return;
    probeReply = nullptr;
    QString url = urls.first();
    const QUrl target = probe->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty())
        url = probe->url().resolved(target).toString();
    requestRun(url);
}

void ProductFile::requestRun(const QString &url)
{
    const ByteRange range = rangeForRun(currentRun, blockCount, blockSize);
    switch (range.form) {
    case ByteRange::Whole: blockDownloader->get(url); break;
    case ByteRange::From: blockDownloader->get(url, range.from); break;
    case ByteRange::FromTo: blockDownloader->get(url, range.from, range.to); break;
    }
}

void ProductFile::blockFinished(quint64 block_id, QByteArray data)
{
    if (block_id >= quint64(blockCount))
        return;
    const int block = int(block_id);
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
    if (digest == blockDigests.at(block)) {
        blockStatus.setBit(block);
        retries.progressed();
        LOG_DEBUG << "block finished: " << block_id;
        emit downloadProgress(doneBlocks());
        return;
    }
    blockStatus.clearBit(block);
    LOG_WARNING << "error while downloading block " << block_id;
    LOG_WARNING << digest.toHex() << "instead of" << blockDigests.at(block).toHex();
    if (++blockAttempts[block] >= RetryPolicy::MaxBlockAttempts) {
        fail(tr("Block %1 of file %2 never matched its checksum.").arg(block).arg(name));
        return;
    }
    queue.append({block, block});
}

void ProductFile::currentProgress(qint64 bytesReceived, qint64 /*bytesTotal*/)
{
    bytesSinceTick += bytesReceived - lastBytesReceived;
    lastBytesReceived = bytesReceived;
    const int done = doneBlocks();
    progressBar->setValue(done);
    emit downloadProgress(done);
}

void ProductFile::downloadSpeed()
{
    const double rate = (1000.0 / speedInterval) * double(bytesSinceTick);
    speed = int(rate);
    if (speed == 0)
        return;
    // Left to fetch: the bytes not yet verified, whatever the current request.
    const qint64 verified = qMin(size, qint64(doneBlocks()) * blockSize);
    item->setText(SpeedColumn, sizeText(qint64(rate)) + tr("/s"));
    item->setText(TimeColumn, durationText(qint64(double(size - verified) / rate)));
    bytesSinceTick = 0;
}

void ProductFile::downloadFinished(QNetworkReply * /*reply*/)
{
    if (!queue.isEmpty()) {
        launchDownload();
        return;
    }
    if (doneBlocks() < blockCount) {
        // The server ended the request early: what is missing goes again.
        buildQueue();
        scheduleRetry(0, QStringLiteral("the answer ended before the end of the run"));
        return;
    }
    speedTimer.stop();
    setState(State::Finished);
    const int done = doneBlocks();
    progressBar->setValue(done);
    item->setText(SpeedColumn, QString());
    item->setText(TimeColumn, QString());
    file->close();
    started = false;
    emit downloadProgress(done);
    emit finished(true);
    if (fileId != 0)
        sendStats("dlfinished", "  Download finished URL: ");
}

void ProductFile::putRunBack()
{
    // The blocks of the run that did not arrive go first, in order.
    if (currentRun.first >= 0)
        queue = missingRuns(blockStatus, currentRun) + queue;
    currentRun = {-1, -1};
}

void ProductFile::requestFailed(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    putRunBack();
    scheduleRetry(status, reply->errorString());
}

void ProductFile::scheduleRetry(int httpStatus, const QString &reason)
{
    if (!started)
        return;
    retries.failed(httpStatus);
    LOG_WARNING << "Request for" << name << "failed:" << reason << "try" << retries.failures();
    if (retries.exhausted()) {
        fail(tr("Couldn't download file %1, reason was: %2").arg(name, reason));
        return;
    }
    retryTimer.start(retries.delayMs());
}

void ProductFile::stopTransfer()
{
    // Stopped first: an abort reports the probe's end at once, and that end
    // must find nothing to start.
    started = false;
    retryTimer.stop();
    speedTimer.stop();
    if (QNetworkReply *probe = probeReply) {
        probeReply = nullptr;
        probe->abort();
    }
    if (blockDownloader && blockDownloader->isRunning())
        blockDownloader->abort();
    item->setText(SpeedColumn, QString());
    item->setText(TimeColumn, QString());
}

void ProductFile::fail(const QString &reason)
{
    LOG_WARNING << "File stopped:" << reason;
    stopTransfer();
    m_errorText = reason;
    setState(State::Error);
    if (file)
        file->close();
    emit finished(false);
}

void ProductFile::pauseDownload()
{
    LOG_DEBUG << "stopping download";
    if (!started)
        return;
    // Checking until its result is taken, even when the worker is done.
    if (m_state == State::Checking)
        checkPaused = true;
    stopTransfer();
    setState(State::Paused);
}

void ProductFile::fileChecked(int /*state*/)
{
    emit stateChanged();
}

void ProductFile::sendStats(const char *event, const char *logText)
{
    const QString orderId = parent() ? parent()->property("orderId").toString() : QString();
    const QString url = QStringLiteral("http://%1/pakto.ws.php/%2/%3/%4")
                            .arg(statsServerHost(), QLatin1String(event))
                            .arg(fileId)
                            .arg(orderId);
    LOG_DEBUG << logText << url;
    statsDownloader->get(url);
}

void ProductFile::statsFinished(QNetworkReply *reply)
{
    LOG_DEBUG << "Response from server for " << reply->url() << ": " << reply->readAll();
}
