#include "gui/downloadmanager.h"

#include "gui/configdialog.h"
#include "gui/ordermodel.h"
#include "gui/orderrun.h"
#include "gui/orderview.h"
#include "gui/product.h"
#include "gui/productfile.h"
#include "core/settings/downloadfolder.h"
#include "core/host/appidentity.h"
#include "core/settings/speedlimit.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/transfer/networkworker.h"
#include "core/transfer/qdownloader.h"
#include "gui/qwin7taskbar.h"
#include "gui/rowcolumns.h"
#include "ui_downloadmanager.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

QSystemTrayIcon *trayIcon = nullptr;

namespace {

// A command's picture in both sizes and in its disabled form: sharp on a
// screen at twice the scale whichever screen the program started on, and
// grey when off whatever a skin does to the text.
QIcon commandIcon(const QString &name)
{
    QIcon icon;
    for (const QString &scale : {QString(), QStringLiteral("@2x")}) {
        icon.addFile(QStringLiteral(":/res/%1%2.png").arg(name, scale), QSize(), QIcon::Normal);
        icon.addFile(QStringLiteral(":/res/%1-disabled%2.png").arg(name, scale), QSize(), QIcon::Disabled);
    }
    return icon;
}

} // namespace

DownloadManager::DownloadManager(const std::optional<QByteArray> &tagWindow)
    : QMainWindow(nullptr),
      ui(std::make_unique<Ui::DownloadManager>()),
      order(std::make_unique<OrderRun>()),
      model(std::make_unique<OrderModel>(order.get())),
      statusLabel(std::make_unique<QLabel>()),
      configDialog(std::make_unique<ConfigDialog>())
{
    ui->setupUi(this);
    ui->actionStart->setIcon(commandIcon(QStringLiteral("play")));
    ui->actionPause->setIcon(commandIcon(QStringLiteral("pause")));
    taskbar = std::make_unique<QWin7Taskbar>(winId());

    LOG_DEBUG << "Operating system: " << osName();
    LOG_DEBUG << "CPU Supports 64bits:" << hasCpu64();
    orderTag = tagWindow ? readOrderTag(*tagWindow) : readOrderTag();

    statusLabel->setText(tr("Querying orvane servers..."));
    statusBar()->addWidget(statusLabel.get());

    ui->downloadList->setModel(model.get());
    // Translated once: a language change later leaves the headers alone.
    const QStringList headers = {tr("Product"), tr("Size"), tr("Status"), tr("Progress"), tr("Speed"), tr("Time left"), QString()};
    for (int column = 0; column < headers.size(); ++column)
        model->setHeaderData(column, Qt::Horizontal, headers.at(column));
    ui->downloadList->setAccessibleName(tr("Products of the order"));
    setUpColumns();
    connect(ui->downloadList, &OrderView::launchRequested, this, &DownloadManager::launchRow);

    // The order tells the window what happens; the window tells the user.
    connect(order.get(), &OrderRun::runEnded, this, &DownloadManager::downloadFinished);
    connect(order.get(), &OrderRun::productFinished, this,
            [this](int product, bool success, bool more) { productFinished(product, success, more); });
    connect(order.get(), &OrderRun::startFailed, this, &DownloadManager::handleStartFailure);
    connect(order.get(), &OrderRun::allocationFailed, this, &DownloadManager::showAllocationFailure);
    connect(order.get(), &OrderRun::downloadStarted, this, &DownloadManager::downloadStarted);
    connect(order.get(), &OrderRun::selectionChanged, this, &DownloadManager::productSelectionChanged);
    connect(order.get(), &OrderRun::refreshed, this, &DownloadManager::updateInfos);
    connect(order.get(), &OrderRun::checkAgainRequested, this, &DownloadManager::startDownload);

    // Tab reaches the commands of the tool bar too, then the list, then the
    // folder's controls.
    QWidget *start = ui->toolBar->widgetForAction(ui->actionStart);
    QWidget *pause = ui->toolBar->widgetForAction(ui->actionPause);
    for (QWidget *button : {start, pause})
        button->setFocusPolicy(Qt::TabFocus);
    setTabOrder(start, pause);
    setTabOrder(pause, ui->downloadList);
    setTabOrder(ui->downloadList, ui->downloadFolderButton);
    setTabOrder(ui->downloadFolderButton, ui->quitButton);

    connect(ui->actionStart, &QAction::triggered, this, &DownloadManager::startDownload);
    connect(ui->actionPause, &QAction::triggered, this, &DownloadManager::pauseDownload);
    connect(ui->downloadFolderButton, &QPushButton::clicked, this, &DownloadManager::selectDownloadFolder);
    connect(ui->actionSettings, &QAction::triggered, this, &DownloadManager::showConfigDialog);
    connect(ui->actionAbout, &QAction::triggered, this, &DownloadManager::showAbout);
    // Settings is on no bar: its key works anywhere in the window. The
    // platform's preferences key where it has one.
    QList<QKeySequence> settingsKeys = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (settingsKeys.isEmpty())
        settingsKeys = {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    ui->actionSettings->setShortcuts(settingsKeys);
    addAction(ui->actionSettings);
    // The tool bar offers no menu of its own (that menu could hide it).
    ui->toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ui->toolBar->toggleViewAction()->setEnabled(false);
    // A row's menu: what can be done for that product or file now.
    connect(ui->downloadList, &OrderView::rowMenuRequested, this, &DownloadManager::showRowMenu);
    connect(configDialog.get(), &QDialog::accepted, this, &DownloadManager::applyConfigDialog);
    connect(ui->actionDebug_CSS, &QAction::triggered, this, &DownloadManager::updateCss);
    connect(ui->quitButton, &QPushButton::clicked, ui->actionQuit, &QAction::trigger);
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
    queryRetryTimer.setSingleShot(true);
    connect(&queryRetryTimer, &QTimer::timeout, this, &DownloadManager::retryQuery);

    LOG_DEBUG << "Creating tray icon";
    // No test for a system tray: where there is none the icon simply never shows.
    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/res/orvane.png")));
    trayIcon->setVisible(true);
    // The tool bar's own actions, so both always agree on what is enabled.
    trayMenu = std::make_unique<QMenu>();
    trayMenu->addAction(ui->actionStart);
    trayMenu->addAction(ui->actionPause);
    trayMenu->addSeparator();
    trayMenu->addAction(ui->actionSettings);
    trayMenu->addAction(ui->actionAbout);
    trayMenu->addSeparator();
    trayMenu->addAction(ui->actionQuit);
    trayIcon->setContextMenu(trayMenu.get());
    connect(trayIcon, &QSystemTrayIcon::activated, this, &DownloadManager::iconActivated);
}

DownloadManager::~DownloadManager()
{
    queryRetryTimer.stop();
    queryFailureBox.reset();
    saveSession();
    if (trayIcon) {
        trayIcon->hide();
        delete trayIcon;
        trayIcon = nullptr;
        trayMenu.reset();
    }
    saveConfig();
    // Another copy held the file all along: its turn is waited for here, once.
    if (settingsSaver.pending())
        settingsSaver.saveAtExit(ExitSettingsLockWaitMs);
    delete queryDownloader;
    delete cssDownloader;
    delete imageDownloader;
    // The view goes before its model, the model before the order it shows.
    ui->downloadList->setModel(nullptr);
    model.reset();
    order.reset();
    ui.reset();
    taskbar.reset();
}

void DownloadManager::closeEvent(QCloseEvent *event)
{
    // Closing ends the run (never to the tray); main tears down after the loop.
    saveSession();
    // A box about a failed order query goes with the window: it would keep
    // the program running, asking on.
    queryRetryTimer.stop();
    if (queryFailureBox) {
        queryFailureBox->disconnect(this);
        queryFailureBox->hide();
        queryFailureBox.release()->deleteLater();
    }
    event->accept();
}

void DownloadManager::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        showTitle();
    }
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
    speedLimitKiB = storedSpeedLimitKiB(settingsStore);
    LOG_DEBUG << " * Loaded speed limit:" << speedLimitKiB << "KiB/s";
    networkworker::setSpeedLimit(qint64(speedLimitKiB) * 1024);
    // The window's size and place, and the list's columns, as last left.
    XmlSettings window = settingsStore.group(QStringLiteral("window"));
    const QByteArray geometry = window.value(QStringLiteral("geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // The form's size, within a small screen.
        if (const QScreen *shown = screen())
            resize(size().boundedTo(shown->availableGeometry().size()));
    }
    const QByteArray columns = window.value(QStringLiteral("columns")).toByteArray();
    if (columns.isEmpty() || !ui->downloadList->header()->restoreState(columns))
        sizeColumns();
    // Whatever was kept, the rules of the columns hold.
    setUpColumns();
    LOG_DEBUG << "Loaded config";
}

void DownloadManager::saveConfig()
{
    LOG_DEBUG << "Saving config";
    storeDownloadFolder(settingsStore, downloadDir);
    storeConnectionsPerFile(settingsStore, connections);
    storeSpeedLimitKiB(settingsStore, speedLimitKiB);
    XmlSettings window = settingsStore.group(QStringLiteral("window"));
    window.setValue(QStringLiteral("geometry"), saveGeometry());
    window.setValue(QStringLiteral("columns"), ui->downloadList->header()->saveState());
    settingsSaver.save();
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
    // A file leaves its check: the run state shown follows.
    showRunState();
}

void DownloadManager::productSelectionChanged()
{
    if (!ui->actionStart->isEnabled())
        ui->actionStart->setEnabled(true);
}

void DownloadManager::showConfigDialog()
{
    // What a cancelled dialog held is dropped when it is shown again.
    if (!configDialog->isVisible()) {
        configDialog->setConnectionsPerFile(connections);
        configDialog->setSpeedLimitKiB(speedLimitKiB);
    }
    configDialog->show();
}

void DownloadManager::applyConfigDialog()
{
    connections = configDialog->connectionsPerFile();
    speedLimitKiB = configDialog->speedLimitKiB();
    // The requests under way take it at their next read.
    networkworker::setSpeedLimit(qint64(speedLimitKiB) * 1024);
    passFileSettings();
    saveConfig();
}

void DownloadManager::passFileSettings()
{
    order->setFileSettings({orderTag.id, connections});
}

const QList<Product *> &DownloadManager::productList() const
{
    return order->products();
}

void DownloadManager::setUpColumns()
{
    QHeaderView *header = ui->downloadList->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // The action column stands first, in one width from the start: a
    // button that appears moves nothing.
    header->moveSection(header->visualIndex(ActionColumn), 0);
    header->setSectionResizeMode(ActionColumn, QHeaderView::Fixed);
    const RowDelegate *rows = ui->downloadList->rowDelegate();
    int action = 0;
    for (const QString &text : {Product::tr("Open Folder"), Product::tr("Launch"), Product::tr("Burn")})
        action = qMax(action, rows->buttonWidth(text));
    header->resizeSection(ActionColumn, action);
    // The name and the status share what the figures leave (the view keeps
    // them so), so the list never scrolls sideways and a wait's or a
    // failure's reason reads in the row; where it is cut, its tool tip
    // holds it whole.
    header->setMinimumSectionSize(qMin(header->minimumSectionSize(), 20));
    header->setSectionResizeMode(SelectColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(StateColumn, QHeaderView::Fixed);
    // A figure's column is at least as wide as its header in this language,
    // whatever an earlier run (or another language) left.
    for (int column : {SizeColumn, ProgressColumn, SpeedColumn, TimeColumn})
        header->resizeSection(column, qMax(header->sectionSize(column), header->sectionSizeHint(column)));
    ui->downloadList->shareWidth();
}

void DownloadManager::sizeColumns()
{
    QHeaderView *header = ui->downloadList->header();
    header->resizeSection(SizeColumn, 75);
    header->resizeSection(ProgressColumn, 100);
    // As wide as their longest figures in this language.
    const QFontMetrics metrics(ui->downloadList->font());
    header->resizeSection(SpeedColumn, metrics.horizontalAdvance(sizeText(999 * 1024 * 1024) + ProductFile::tr("/s")) + 16);
    header->resizeSection(TimeColumn, metrics.horizontalAdvance(durationText(59 * 60 + 59)) + 16);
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

void DownloadManager::showAbout()
{
    const QString version = QStringLiteral(ORVANE_VERSION);
    // The order's kind and id only: the access code stays out of sight.
    const QString orderText = orderTag.id.isEmpty() ? tr("This copy names no order.")
                                                    : tr("Order: %1 %2").arg(orderTag.process, orderTag.id);
    const QString logPath = QDir::toNativeSeparators(dataFolderPath() + QStringLiteral("/log.txt"));
    QMessageBox box(QMessageBox::Information, tr("About"),
                    tr("Orvane Download Manager %1").arg(version));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(orderText + QLatin1Char('\n') + tr("Log file: %1").arg(logPath));
    box.setIconPixmap(QIcon(QStringLiteral(":/res/orvane.png")).pixmap(64, 64));
    box.exec();
}
