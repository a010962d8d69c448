#include "gui/productfile.h"

#include "gui/plaintext.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/util/safefilename.h"
#include "gui/downloadmanager.h"
#include "gui/rowcolumns.h"

#include <QCheckBox>
#include <QDataStream>
#include <QMessageBox>
#include <QProgressBar>
#include <QTreeWidget>

#include <utility>

namespace {

// Every change of a progress bar paints it at once; per verdict that is
// thousands of paints a second on the window's thread.
constexpr int ProgressIntervalMs = 100;

FileRecord readRecord(QDataStream &in)
{
    return FileRecord::read(in);
}

} // namespace

ProductFile::ProductFile(QDataStream &in, QTreeWidgetItem *item, QObject *parent)
    : ProductFile(readRecord(in), item, parent)
{
}

ProductFile::ProductFile(const FileRecord &record, QTreeWidgetItem *item, QObject *parent)
    : QObject(parent), name(record.name), m_diskName(safeFileName(record.name)), transfer(record), item(item)
{
    connect(&transfer, &FileTransfer::stateChanged, this, &ProductFile::showState);
    connect(&transfer, &FileTransfer::progress, this, &ProductFile::showProgress);
    progressTick.setSingleShot(true);
    progressTick.setInterval(ProgressIntervalMs);
    connect(&progressTick, &QTimer::timeout, this, &ProductFile::showHeldProgress);
    connect(&transfer, &FileTransfer::checkProgress, this, [this](int checked) {
        if (progressBar)
            progressBar->setValue(checked);
        emit checksumProgress(checked);
    });
    connect(&transfer, &FileTransfer::speedChanged, this, &ProductFile::showSpeed);
    connect(&transfer, &FileTransfer::waitChanged, this, &ProductFile::showWait);
    connect(&transfer, &FileTransfer::downloadStarted, this, &ProductFile::downloadStarted);
    connect(&transfer, &FileTransfer::finished, this, &ProductFile::finished);

    item->setText(SizeColumn, sizeText(transfer.size()));
    progressBar = makeRowProgressBar(transfer.blockCount());

    if (record.properties.contains(QStringLiteral("file_id"))) {
        LOG_DEBUG << "file id: " << record.properties.value(QStringLiteral("file_id"));
        fileId = record.fileId();
    }
    QString label = name;
    if (record.properties.contains(QStringLiteral("desc"))) {
        description = record.properties.value(QStringLiteral("desc"));
        label = description + QStringLiteral(" (%1)").arg(name);
    }
    checkBox = new QCheckBox(label);
    checkBox->setCheckState(Qt::Checked);
    connect(checkBox, &QCheckBox::stateChanged, this, &ProductFile::fileChecked);
    placeWidgets();

    if (transfer.state() == State::Error)
        showState(State::Error);
}

ProductFile::~ProductFile()
{
    delete checkBox;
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

QString ProductFile::errorText() const
{
    const FileTransfer::Failure &failure = transfer.failure();
    if (transfer.state() != State::Error)
        return QString();
    switch (failure.kind) {
    case FileTransfer::Failure::None:
        break;
    case FileTransfer::Failure::Open:
        return tr("Couldn't open file %1, reason was: %2").arg(name, failure.detail);
    case FileTransfer::Failure::Record:
        return tr("The order describes file %1 in a way that cannot be downloaded (%2).").arg(name, failure.detail);
    case FileTransfer::Failure::Write:
        return tr("Couldn't write file %1, reason was: %2").arg(name, failure.detail);
    case FileTransfer::Failure::Download:
        return tr("Couldn't download file %1, reason was: %2")
            .arg(name, failure.problem.kind != TransferProblem::None ? failure.problem.sentence() : failure.detail);
    case FileTransfer::Failure::BlockNeverMatched:
        return tr("Block %1 of file %2 never matched its checksum.").arg(failure.block).arg(name);
    }
    return QString();
}

void ProductFile::showState(State state)
{
    // Whatever ends the download shows the count it ended with.
    if (state != State::Downloading) {
        progressTick.stop();
        if (std::exchange(progressHeld, false) && state != State::Checking)
            displayProgress(transfer.doneBlocks());
    }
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
    item->setToolTip(StateColumn, plainToolTip(state == State::Error ? errorText() : QString()));
    if (state == State::Checking && progressBar) {
        progressBar->setMaximum(transfer.blockCount());
        progressBar->setValue(0);
    }
    if (state != State::Downloading && state != State::Checking) {
        item->setText(SpeedColumn, QString());
        item->setText(TimeColumn, QString());
    }
    if (state == State::Finished && progressBar)
        progressBar->setValue(transfer.blockCount());
    // After a check the bar counted blocks read, not blocks verified.
    if (state == State::Error && progressBar)
        progressBar->setValue(transfer.doneBlocks());
}

void ProductFile::showProgress(int blocks)
{
    // Outside a download (the end of a check, the last count) at once.
    if (transfer.state() != State::Downloading) {
        displayProgress(blocks);
        return;
    }
    if (progressTick.isActive()) {
        progressHeld = true;
        return;
    }
    displayProgress(blocks);
    progressTick.start();
}

void ProductFile::showHeldProgress()
{
    if (!std::exchange(progressHeld, false))
        return;
    displayProgress(transfer.doneBlocks());
    progressTick.start();
}

void ProductFile::displayProgress(int blocks)
{
    if (progressBar)
        progressBar->setValue(blocks);
    emit downloadProgress(blocks);
}

void ProductFile::showSpeed()
{
    const qint64 rate = transfer.speed();
    if (rate == 0 || transfer.isWaiting())
        return;
    // Left to fetch: the bytes not yet verified, whatever the current request.
    const qint64 verified = qMin(transfer.size(), qint64(transfer.doneBlocks()) * transfer.blockSize());
    item->setText(SpeedColumn, sizeText(rate) + tr("/s"));
    item->setText(TimeColumn, durationText((transfer.size() - verified) / rate));
}

void ProductFile::showWait()
{
    if (!transfer.isWaiting()) {
        if (transfer.state() == State::Downloading)
            item->setText(StateColumn, tr("Downloading"));
        return;
    }
    // Rounded up: "0 s" would read as a try that is not coming.
    const int seconds = (transfer.waitLeftMs() + 999) / 1000;
    const QString reason = transfer.waitReason().sentence();
    item->setText(StateColumn, transfer.waitsForNetwork() ? tr("Waiting for the network: %1").arg(reason)
                                                           : tr("Retrying in %1 s: %2").arg(seconds).arg(reason));
    // What was measured before the failure says nothing now.
    item->setText(SpeedColumn, QString());
    item->setText(TimeColumn, QString());
}

void ProductFile::placeWidgets()
{
    QTreeWidget *tree = item->treeWidget();
    if (tree && tree->itemWidget(item, SelectColumn) != checkBox)
        tree->setItemWidget(item, SelectColumn, checkBox);
}

void ProductFile::showProgressBar()
{
    QTreeWidget *tree = item->treeWidget();
    if (tree && progressBar && tree->itemWidget(item, ProgressColumn) != progressBar)
        tree->setItemWidget(item, ProgressColumn, progressBar);
}

bool ProductFile::startDownload(const QDir &dir)
{
    transfer.setOrderId(parent() ? parent()->property("orderId").toString() : QString());
    // A file outside the window keeps the transfer's own count.
    if (const QVariant connections = parent() ? parent()->property("connectionsPerFile") : QVariant(); connections.isValid())
        setConnectionsPerFile(connections.toInt());
    switch (transfer.start(dir, m_diskName)) {
    case FileTransfer::StartResult::NotStarted:
        return false;
    case FileTransfer::StartResult::AllocationFailed:
        failAllocation();
        return false;
    case FileTransfer::StartResult::Started:
        break;
    }
    showProgressBar();
    if (progressBar && transfer.state() == State::Downloading)
        progressBar->setValue(transfer.doneBlocks());
    return true;
}

void ProductFile::setConnectionsPerFile(int connections)
{
    transfer.setConnectionsPerFile(connections);
}

void ProductFile::failAllocation()
{
    QMessageBox box(QMessageBox::Critical, tr("Error while creating file %1").arg(name),
                    tr("Couldn't create file %1, reason was: %2").arg(name, transfer.allocationError()));
    box.setInformativeText(tr("Error code %1: %2").arg(transfer.allocationErrorCode()).arg(transfer.allocationError()));
    box.exec();
    throw DownloadManager::NOT_ENOUGH_SPACE_ON_DEVICE;
}

void ProductFile::pauseDownload()
{
    transfer.pause();
}

void ProductFile::fileChecked(int /*state*/)
{
    emit stateChanged();
}
