// The Start and Pause commands and the sequence of products.
#include "gui/downloadmanager.h"

#include "gui/configdialog.h"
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
    for (Product *product : std::as_const(products))
        product->setSelectionEnabled(enabled);
    ui->downloadFolderButton->setEnabled(enabled);
}

void DownloadManager::startDownload()
{
    if (downloading)
        return;

    qint64 needed = 0;
    for (const Product *product : std::as_const(products)) {
        if (!product->isSelected())
            continue;
        const QDir folder(downloadDir.filePath(product->folderName()));
        for (const ProductFile *file : product->files())
            needed += spaceNeeded(file->isChecked(), file->diskName(), file->fileSize(), folder);
    }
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

    const int count = int(products.size());
    currentProduct = nextStartableProduct(0);
    if (currentProduct == count) {
        QMessageBox box(QMessageBox::Information, tr("Downloads are finished"),
                        tr("All enabled downloads are already finished."), QMessageBox::Ok);
        box.exec();
        ui->actionStart->setEnabled(false);
        ui->actionPause->setEnabled(false);
        return;
    }

    runHadFailures = false;
    bool started = false;
    try {
        started = startNextProduct();
    } catch (DownloadManager::DownloadErrors error) {
        handleStartFailure(error);
        return;
    }
    if (!started) {
        QMessageBox::critical(nullptr, tr("Download couldn't start"),
                              tr("The download manager couldn't start the download. Maybe something is wrong with the download directory."));
        return;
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

int DownloadManager::nextStartableProduct(int from)
{
    const int count = int(products.size());
    for (int index = from; index < count; ++index) {
        Product *product = products.at(index);
        if (!product->isSelected())
            continue;
        LOG_DEBUG << "file is checked";
        if (product->checkFinished())
            continue;
        LOG_DEBUG << "file is not finished";
        return index;
    }
    return count;
}

bool DownloadManager::startNextProduct()
{
    const int count = int(products.size());
    for (currentProduct = nextStartableProduct(currentProduct); currentProduct < count;
         currentProduct = nextStartableProduct(currentProduct + 1)) {
        Product *product = products.at(currentProduct);
        if (product->startDownload(downloadDir))
            return true;
        // None of its files could start; Start stays available to try again.
        if (product->failedFiles() > 0)
            runHadFailures = true;
    }
    return false;
}

void DownloadManager::pauseDownload()
{
    LOG_DEBUG << "Clicked pause button";
    if (Product *product = products.value(currentProduct); product && product->isDownloading())
        product->pauseDownload();
    ui->actionStart->setEnabled(true);
    ui->actionPause->setEnabled(false);
    downloading = false;
    taskbar->setProgressState(QWin7Taskbar::TBPF_PAUSED);
    saveSession();
    setSelectionEnabled(true);
}

void DownloadManager::downloadFinished()
{
    LOG_DEBUG << "Download of product" << currentProduct << "is finished";
    const int ended = currentProduct;
    currentProduct = nextStartableProduct(ended + 1);
    if (currentProduct < int(products.size())) {
        LOG_DEBUG << "Starting next download";
        if (trayIcon && !isActiveWindow() && !configDialog->isActiveWindow() && trayIcon->isVisible()) {
            const QString text = tr("Download of '%1' has finished").arg(products.at(ended)->name());
            LOG_DEBUG << "Tray message:" << text;
            trayIcon->showMessage(tr("Download finished"), trayText(text), QSystemTrayIcon::Information, 2000);
        }
        try {
            if (startNextProduct())
                return;
        } catch (DownloadManager::DownloadErrors error) {
            handleStartFailure(error);
            return;
        }
    }

    LOG_DEBUG << "All product finished downloading";
    showRunOutcome();
    // After a failed file, Start stays available to try again.
    ui->actionStart->setEnabled(runHadFailures);
    ui->actionPause->setEnabled(false);
    currentProduct = 0;
    downloading = false;
    setSelectionEnabled(true);
}

void DownloadManager::showRunOutcome()
{
    if (!trayIcon)
        return;
    int failed = 0;
    for (const Product *product : std::as_const(products))
        if (product->isSelected() && product->failedFiles() > 0)
            ++failed;
    // Replaces the last product's "Downloading" figures.
    trayIcon->setToolTip(failed == 0 ? tr("Downloads are finished")
                                     : tr("Downloads ended, %n product(s) failed", nullptr, failed));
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
    int total = 0, done = 0;
    for (const Product *product : std::as_const(products)) {
        total += product->totalBlocks();
        done += product->doneBlocks();
    }
    taskbar->setProgressValue(quint32(done), quint32(total));
    LOG_DEBUG << "Progress: " << done << "/" << total;
}
