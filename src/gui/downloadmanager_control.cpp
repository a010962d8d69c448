// The Start and Pause commands; the order runs the sequence of products and
// the window tells the user what happens.
#include "gui/downloadmanager.h"

#include "gui/configdialog.h"
#include "gui/ordermodel.h"
#include "gui/orderrun.h"
#include "gui/plaintext.h"
#include "core/host/diskspace.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "gui/product.h"
#include "gui/productfile.h"
#include "gui/qwin7taskbar.h"
#include "ui_downloadmanager.h"

#include <QMessageBox>

void DownloadManager::setSelectionEnabled(bool enabled)
{
    order->setSelectable(enabled);
    ui->downloadFolderButton->setEnabled(enabled);
}

void DownloadManager::startDownload()
{
    if (downloading)
        return;

    const qint64 needed = order->spaceNeeded(downloadDir);
    if (needed > 0) {
        const QString drive = driveRoot(downloadDir.absolutePath());
        const qint64 free = freeSpace(drive);
        if (free < 0) {
            // Not knowing is no reason to refuse: allocating the files tells.
            LOG_WARNING << "Free space unknown on " << drive;
        } else {
            LOG_DEBUG << "Space needed:" << sizeText(needed) << "Space left:" << sizeText(free);
            if (needed > free) {
                LOG_CRITICAL << "Not enough space on " << drive;
                LOG_CRITICAL << "Aborting download";
                QMessageBox box(QMessageBox::Critical, tr("Not enough space on device"),
                                tr("There is not enough space left on %1, please free at least %2 of space to start the download")
                                    .arg(drive, sizeText(needed - free)),
                                QMessageBox::Abort);
                box.exec();
                return;
            }
        }
    }

    passFileSettings();
    switch (order->start(downloadDir)) {
    case OrderRun::StartResult::NothingToStart: {
        QMessageBox box(QMessageBox::Information, tr("Downloads are finished"),
                        tr("All enabled downloads are already finished."), QMessageBox::Ok);
        box.exec();
        ui->actionStart->setEnabled(false);
        ui->actionPause->setEnabled(false);
        return;
    }
    case OrderRun::StartResult::Failed:
        // handleStartFailure() has been told.
        return;
    case OrderRun::StartResult::NoneStarted:
        QMessageBox::critical(nullptr, tr("Download couldn't start"),
                              tr("The download manager couldn't start the download. Maybe something is wrong with the download directory."));
        return;
    case OrderRun::StartResult::Started:
        break;
    }
    setSelectionEnabled(false);
    ui->actionStart->setEnabled(false);
    // At once, not at the first file's downloadStarted: a file that is only
    // being verified can take long and must be pausable too.
    ui->actionPause->setEnabled(true);
    // A paused or error colour left from before must not stay on a running
    // download: a start sets the normal state.
    taskbar->setProgressState(QWin7Taskbar::TBPF_NORMAL);
    downloading = true;
}

void DownloadManager::pauseDownload()
{
    LOG_DEBUG << "Clicked pause button";
    order->pause();
    ui->actionStart->setEnabled(true);
    ui->actionPause->setEnabled(false);
    downloading = false;
    taskbar->setProgressState(QWin7Taskbar::TBPF_PAUSED);
    saveSession();
    setSelectionEnabled(true);
}

void DownloadManager::productFinished(int product, bool more)
{
    // Told only while the run goes on; its end has a tool tip of its own.
    if (!more || !trayIcon || isActiveWindow() || configDialog->isActiveWindow() || !trayIcon->isVisible())
        return;
    const QString text = tr("Download of '%1' has finished").arg(order->products().at(product)->name());
    LOG_DEBUG << "Tray message:" << text;
    trayIcon->showMessage(tr("Download finished"), trayText(text), QSystemTrayIcon::Information, 2000);
}

void DownloadManager::downloadFinished()
{
    showRunOutcome();
    // After a failed file, Start stays available to try again.
    ui->actionStart->setEnabled(order->hadFailures());
    ui->actionPause->setEnabled(false);
    downloading = false;
    setSelectionEnabled(true);
}

void DownloadManager::showRunOutcome()
{
    if (!trayIcon)
        return;
    const int failed = order->failedProducts();
    // Replaces the last product's "Downloading" figures.
    trayIcon->setToolTip(failed == 0 ? tr("Downloads are finished")
                                     : tr("Downloads ended, %n product(s) failed", nullptr, failed));
}

void DownloadManager::showAllocationFailure(const ProductFile *file)
{
    const ProductFile::Message message = file->allocationMessage();
    QMessageBox box(QMessageBox::Critical, message.title, message.text);
    box.setInformativeText(message.informativeText);
    box.exec();
}

void DownloadManager::handleStartFailure(int error)
{
    ui->actionStart->setEnabled(true);
    ui->actionPause->setEnabled(false);
    downloading = false;
    if (error != CANCELED_LAUNCH)
        taskbar->setProgressState(QWin7Taskbar::TBPF_ERROR);
    if (error == NOT_ENOUGH_SPACE_ON_DEVICE)
        LOG_DEBUG << "Not enough space on device";
    else if (error != CANCELED_LAUNCH)
        LOG_DEBUG << "Unknown error";
    // Nothing runs now: the user may choose another folder or selection.
    setSelectionEnabled(true);
}

void DownloadManager::updateInfos()
{
    if (!downloading)
        return;
    const int total = order->totalBlocks();
    const int done = order->doneBlocks();
    taskbar->setProgressValue(quint32(done), quint32(total));
    if (const Product *product = order->products().value(order->currentProduct()); product && trayIcon)
        if (const QString summary = product->runningSummary(); !summary.isEmpty())
            trayIcon->setToolTip(trayText(summary));
    LOG_DEBUG << "Progress: " << done << "/" << total;
}

void DownloadManager::launchRow(const QModelIndex &index)
{
    // A product's row only; a file's row opens nothing.
    if (model->fileAt(index))
        return;
    if (Product *product = model->productAt(index))
        product->launch();
}
