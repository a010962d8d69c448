#include "gui/downloadmanager.h"

#include "gui/configdialog.h"
#include "core/settings/downloadfolder.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/transfer/qdownloader.h"
#include "gui/qwin7taskbar.h"
#include "gui/rowcolumns.h"
#include "ui_downloadmanager.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

QSystemTrayIcon *trayIcon = nullptr;

DownloadManager::DownloadManager(const std::optional<QByteArray> &tagWindow)
    : QMainWindow(nullptr),
      ui(std::make_unique<Ui::DownloadManager>()),
      statusLabel(std::make_unique<QLabel>()),
      configDialog(std::make_unique<ConfigDialog>())
{
    ui->setupUi(this);
    downloading = false;
    taskbar = std::make_unique<QWin7Taskbar>(winId());

    LOG_DEBUG << "Operating system: " << osName(windowsVersion());
    LOG_DEBUG << "CPU Supports 64bits:" << hasCpu64();
    orderTag = tagWindow ? readOrderTag(*tagWindow) : readOrderTag();

    statusLabel->setText(tr("Querying orvane servers..."));
    statusBar()->addWidget(statusLabel.get());

    // Translated once: a language change later leaves the headers alone.
    ui->downloadList->setHeaderLabels({tr("Product"), tr("Size"), tr("Status"), tr("Progress"), tr("Speed"),
                                       tr("Time left"), QString()});
    QHeaderView *header = ui->downloadList->header();
    header->setSectionsMovable(false);
    // The empty column stands first and takes no room, so the tree's branch
    // marks draw in nothing. Qt 6 never sizes a section below the minimum.
    header->setMinimumSectionSize(0);
    header->moveSection(header->visualIndex(ActionColumn), 0);
    header->resizeSection(ActionColumn, 0);

    connect(ui->actionStart, &QAction::triggered, this, &DownloadManager::startDownload);
    connect(ui->actionPause, &QAction::triggered, this, &DownloadManager::pauseDownload);
    connect(ui->downloadFolderButton, &QPushButton::clicked, this, &DownloadManager::selectDownloadFolder);
    connect(ui->actionSettings, &QAction::triggered, this, &DownloadManager::showConfigDialog);
    connect(configDialog.get(), &QDialog::accepted, this, &DownloadManager::applyConfigDialog);
    connect(ui->actionDebug_CSS, &QAction::triggered, this, &DownloadManager::updateCss);
    connect(ui->quitButton, &QPushButton::clicked, ui->actionQuit, &QAction::trigger);
    connect(&refreshTimer, &QTimer::timeout, this, &DownloadManager::updateInfos);

    refreshTimer.start(1000);

    initFolders();
    loadConfig();
    // Written at once, so the file exists with the folder from the first start on.
    saveConfig();
    ui->downloadFolder->setText(QDir::toNativeSeparators(downloadDir.absolutePath()));
    ui->toolBar->removeAction(ui->actionDebug_CSS);

    chooseProxy();
    queryDownloader = new QDownloader(this);
    connect(queryDownloader, &QDownloader::finished, this, &DownloadManager::parseOrvaneQuery);
    // A failed query reaches the same slot, which tells the user.
    connect(queryDownloader, &QDownloader::failed, this, &DownloadManager::parseOrvaneQuery);

    LOG_DEBUG << "Creating tray icon";
    // No test for a system tray: where there is none the icon simply never shows.
    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/res/orvane.png")));
    trayIcon->setVisible(true);
    // The tool bar's own actions, so both always agree on what is enabled.
    trayMenu = std::make_unique<QMenu>();
    trayMenu->addAction(ui->actionStart);
    trayMenu->addAction(ui->actionPause);
    trayMenu->addSeparator();
    trayMenu->addAction(ui->actionQuit);
    trayIcon->setContextMenu(trayMenu.get());
    connect(trayIcon, &QSystemTrayIcon::activated, this, &DownloadManager::iconActivated);

    currentProduct = 0;
}

DownloadManager::~DownloadManager()
{
    saveSession();
    if (trayIcon) {
        trayIcon->hide();
        delete trayIcon;
        trayIcon = nullptr;
        trayMenu.reset();
    }
    saveConfig();
    delete queryDownloader;
    delete cssDownloader;
    delete imageDownloader;
    ui.reset();
    taskbar.reset();
}

void DownloadManager::closeEvent(QCloseEvent *event)
{
    // Closing ends the run (never to the tray); main tears down after the loop.
    saveSession();
    event->accept();
}

void DownloadManager::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void DownloadManager::initFolders()
{
    LOG_DEBUG << "Initialize folders";
    downloadDir.setPath(defaultDownloadFolder());
}

void DownloadManager::loadConfig()
{
    LOG_DEBUG << "Loading config";
    settingsStore.load();
    downloadDir.setPath(storedDownloadFolder(settingsStore));
    LOG_DEBUG << " * Loaded downloads folder: " << downloadDir.absolutePath();
    connections = storedConnectionsPerFile(settingsStore);
    LOG_DEBUG << " * Loaded connections per file:" << connections;
    LOG_DEBUG << "Loaded config";
}

void DownloadManager::saveConfig()
{
    LOG_DEBUG << "Saving config";
    storeDownloadFolder(settingsStore, downloadDir);
    storeConnectionsPerFile(settingsStore, connections);
    settingsStore.save();
    LOG_DEBUG << "Saved config";
}

void DownloadManager::selectDownloadFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select download destination"), downloadDir.absolutePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isNull())
        return;
    downloadDir.setPath(folder);
    ui->downloadFolder->setText(QDir::toNativeSeparators(folder));
    saveConfig();
    loadSession();
}

void DownloadManager::downloadStarted()
{
    ui->actionPause->setEnabled(true);
}

void DownloadManager::productSelectionChanged()
{
    if (!ui->actionStart->isEnabled())
        ui->actionStart->setEnabled(true);
}

void DownloadManager::showConfigDialog()
{
    // What a cancelled dialog held is dropped when it is shown again.
    if (!configDialog->isVisible())
        configDialog->setConnectionsPerFile(connections);
    configDialog->show();
}

void DownloadManager::applyConfigDialog()
{
    connections = configDialog->connectionsPerFile();
    saveConfig();
}

void DownloadManager::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        // Back from the task bar or from hiding, in front of the other windows.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        raise();
        activateWindow();
        break;
    default:
        break;
    }
}
