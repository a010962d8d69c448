// The Start and Pause commands; the order runs the sequence of products and
// the window tells the user what happens.
#include "gui/downloadmanager.h"

#include "gui/configdialog.h"
#include "gui/ordermodel.h"
#include "gui/orderrun.h"
#include "gui/orderview.h"
#include "gui/plaintext.h"
#include "core/host/diskspace.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "gui/product.h"
#include "gui/productfile.h"
#include "gui/qwin7taskbar.h"
#include "ui_downloadmanager.h"

#include <QMenu>
#include <QMessageBox>

void DownloadManager::setSelectionEnabled(bool enabled)
{
    order->setSelectable(enabled);
    ui->downloadFolderButton->setEnabled(enabled);
}

void DownloadManager::startDownload()
{
    startRun(-1);
}

void DownloadManager::startRun(int only)
{
    if (order->isRunning())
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
    switch (order->start(downloadDir, only)) {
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
    showRunState();
    // A paused or error colour left from before must not stay on a running
    // download: a start sets the normal state.
    taskbar->setProgressState(QWin7Taskbar::TBPF_NORMAL);
    showTitle();
}

void DownloadManager::pauseDownload()
{
    LOG_DEBUG << "Clicked pause button";
    order->pause();
    ui->actionStart->setEnabled(true);
    showRunState();
    taskbar->setProgressState(QWin7Taskbar::TBPF_PAUSED);
    setTrayToolTip(tr("Downloads paused"));
    showTitle();
    saveSession();
    setSelectionEnabled(true);
}

void DownloadManager::showRunState()
{
    ui->actionPause->setEnabled(order->isRunning());
}

void DownloadManager::productFinished(int product, bool success, bool more)
{
    // Told here only while the run goes on; its end has a notice of its own.
    if (!more)
        return;
    const QString name = order->products().at(product)->name();
    if (success)
        notify(tr("Download finished"), tr("Download of '%1' has finished").arg(name), QSystemTrayIcon::Information);
    else
        notify(tr("Download failed"), tr("The download of '%1' failed. Press Start to try again.").arg(name),
               QSystemTrayIcon::Warning);
}

bool DownloadManager::inBackground() const
{
    return trayIcon && trayIcon->isVisible() && !isActiveWindow() && !configDialog->isActiveWindow();
}

void DownloadManager::notify(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon)
{
    if (!inBackground())
        return;
    LOG_DEBUG << "Tray message:" << title << "-" << text;
    trayIcon->showMessage(trayText(title), trayText(text), icon, 5000);
    emit trayMessageShown(title, text);
}

void DownloadManager::setTrayToolTip(const QString &text)
{
    if (trayIcon)
        trayIcon->setToolTip(trayText(text));
}

void DownloadManager::downloadFinished()
{
    showRunOutcome();
    // After a failed file, Start stays available to try again.
    ui->actionStart->setEnabled(order->hadFailures());
    showRunState();
    // Nothing runs: no bar, whatever colour the run left.
    taskbar->setProgressState(QWin7Taskbar::TBPF_NOPROGRESS);
    showTitle();
    setSelectionEnabled(true);
}

void DownloadManager::showRunOutcome()
{
    QStringList failed;
    for (const Product *product : order->products())
        if (product->isSelected() && product->failedFiles() > 0)
            failed << product->name();
    // Replaces the last product's "Downloading" figures.
    setTrayToolTip(failed.isEmpty() ? tr("Downloads are finished")
                                    : tr("Downloads ended, %n product(s) failed", nullptr, int(failed.size())));
    if (failed.isEmpty())
        notify(tr("Downloads are finished"), tr("Every selected product has been downloaded."),
               QSystemTrayIcon::Information);
    else
        notify(tr("Downloads ended with errors"),
               tr("These products failed: %1. Press Start to try them again.").arg(failed.join(QStringLiteral(", "))),
               QSystemTrayIcon::Warning);
}

void DownloadManager::showTitle()
{
    const QString title = tr("DownloadManager");
    const qint64 total = order->totalBlocks();
    if (!order->isRunning() || total <= 0) {
        setWindowTitle(title);
        return;
    }
    const qint64 percent = qint64(order->doneBlocks()) * 100 / total;
    setWindowTitle(tr("%1 % – %2").arg(percent).arg(title));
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
    showRunState();
    setTrayToolTip(tr("Downloads stopped"));
    showTitle();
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
    if (!order->isRunning())
        return;
    const int total = order->totalBlocks();
    const int done = order->doneBlocks();
    taskbar->setProgressValue(quint32(done), quint32(total));
    if (const Product *product = order->products().value(order->currentProduct()))
        setTrayToolTip(product->runningSummary());
    showTitle();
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

void DownloadManager::showRowMenu(const QModelIndex &index, const QPoint &at)
{
    Product *product = model->productAt(index);
    if (!product)
        return;
    const int productIndex = order->indexOf(product);
    ProductFile *file = model->fileAt(index);
    QMenu menu;
    if (file && file->isWaiting()) {
        connect(menu.addAction(tr("Retry now")), &QAction::triggered, file, &ProductFile::retryNow);
    } else if (file && file->isChecked() && file->hasFailed()) {
        QAction *retry = menu.addAction(tr("Retry now"));
        // One file at a time: while a run goes on, the product's turn comes
        // once the run has done the rest.
        retry->setEnabled(!order->isQueuedAgain(productIndex));
        connect(retry, &QAction::triggered, this, [this, productIndex]() {
            if (order->isRunning())
                order->startAgainLater(productIndex);
            else
                startRun(productIndex);
        });
    }
    if (!file && product->isFinished() && product->actionEnabled()) {
        QAction *open = menu.addAction(QIcon(QStringLiteral(":/res/folder.png")), Product::tr("Open Folder"));
        connect(open, &QAction::triggered, product, &Product::openFolder);
    }
    if (!menu.isEmpty())
        menu.exec(at);
}
