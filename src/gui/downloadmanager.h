// The main window: owns the order, its products and everything that lives for
// the whole run.
#pragma once

#include "core/order/ordertag.h"
#include "core/settings/connectionsperfile.h"
#include "core/settings/settingssaver.h"
#include "core/settings/xmlsettings.h"

#include <QDir>
#include <QList>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QModelIndex>
#include <QTimer>

#include <memory>
#include <optional>

class ConfigDialog;
class OrderModel;
class OrderRun;
class Product;
class ProductFile;
class QLabel;
class QMenu;
class QMessageBox;
class QNetworkReply;
class QDownloader;
class QWin7Taskbar;

namespace Ui {
class DownloadManager;
}

// The one tray icon of the process; the download control puts its balloons
// and tool tips on it. Created and destroyed by the window.
extern QSystemTrayIcon *trayIcon;

class DownloadManager : public QMainWindow
{
    Q_OBJECT

public:
    // Error codes of an order reply.
    enum QueryErrors {
        UNKNOWN_ERROR = 0,
        INVALID_ID = 1,
        DOWNLOAD_EXPIRED = 2,
        CANCELED_ORDER = 3,
        BLOCKED_DLM = 4,
        CUSTOM_ERROR = 65535,
    };
    // Why a run stopped at a start (the values of StartError).
    enum DownloadErrors {
        NOT_ENOUGH_SPACE_ON_DEVICE = 4097,
        CANCELED_LAUNCH = 8192,
    };

    // The order is the one of the executable's own tag window, or of
    // tagWindow when one is given.
    explicit DownloadManager(const std::optional<QByteArray> &tagWindow = std::nullopt);
    ~DownloadManager() override;

    const OrderTag &tag() const { return orderTag; }
    QString orderId() const { return orderTag.id; }
    // How many range requests one file may have in flight.
    int connectionsPerFile() const { return connections; }

    void initFolders();
    void loadConfig();
    void saveConfig();

    // The products of the order, in reply order.
    const QList<Product *> &productList() const;
    // The order's state and the model the list shows of it.
    OrderRun *orderRun() const { return order.get(); }
    OrderModel *orderModel() const { return model.get(); }

public slots:
    void parseOrvaneQuery(QNetworkReply *reply);
    void parseCssStyle(QNetworkReply *reply);
    void cacheImage(QNetworkReply *reply);
    void downloadFinished();
    void downloadStarted();
    void startDownload();
    void pauseDownload();
    void updateCss();
    void applyCssStyle();
    void selectDownloadFolder();
    void saveSession();
    void loadSession();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void showConfigDialog();
    void updateInfos();
    void productSelectionChanged();

    // Asks the order server for the order; called by main once the window shows.
    void queryServers();
    // What the About command shows: version, order and where the log is.
    void showAbout();

public:
    // How long the window waits before it asks again for an order that
    // could not be fetched: doubled after each failure, up to the last.
    static constexpr int FirstQueryRetryMs = 5000;
    static constexpr int LongestQueryRetryMs = 60000;
    // How long the last save at exit waits for another copy's turn: far
    // longer than any save of a file within the store's bound takes, short
    // enough for a session's logout.
    static constexpr int ExitSettingsLockWaitMs = 15000;

    // No menu to hide the tool bar: without it Start and Pause are gone.
    QMenu *createPopupMenu() override { return nullptr; }

signals:
    // Every notice the tray icon is asked to show, as it is asked.
    void trayMessageShown(const QString &title, const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void chooseProxy();
    // What every file takes from the window when it starts.
    void passFileSettings();
    // The list's columns: the name stretches, the action keeps one width,
    // the status is as wide as its texts in the current language.
    void setUpColumns();
    void sizeColumns();
    // A product's row was double clicked, entered or its button clicked.
    void launchRow(const QModelIndex &index);
    void productFinished(int product, bool success, bool more);
    void showAllocationFailure(const ProductFile *file);
    // Takes what the accepted configuration dialog holds and saves it.
    void applyConfigDialog();
    // A file could not be created at its size (or another start error).
    void handleStartFailure(int error);
    // The tray's notice and tool tip once the last product has ended.
    void showRunOutcome();
    // Pause follows the order: on while a run goes, whatever came late.
    void showRunState();
    // The window's title, with the overall progress while a run goes.
    void showTitle();
    // A notice on the tray, when the user is not looking at the window.
    void notify(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon);
    bool inBackground() const;
    void setTrayToolTip(const QString &text);
    // The row menu of the list: what can be done for that product or file now.
    void showRowMenu(const QModelIndex &index, const QPoint &at);
    // Start, or a run of that product alone.
    void startRun(int only);
    // The order could not be fetched: the user may retry or close, and the
    // window asks again by itself meanwhile.
    void queryFailed();
    void retryQuery();
    void queryFailureAnswered(bool retry);
    void setSelectionEnabled(bool enabled);
    void showQueryMessage(const QString &title, const QString &text, const QString &informativeText);
    // A reply that cannot be read or was not signed: the user is told and
    // the program ends.
    void refuseReply();
    // Gives every product its folder and every file its name on disk.
    void giveDiskNames();

    // Declared so that what the destructor leaves to the compiler goes in
    // this order, backwards: store, timer, tag, dialog, label, folder, list.
    std::unique_ptr<Ui::DownloadManager> ui;
    std::unique_ptr<OrderRun> order;
    std::unique_ptr<OrderModel> model;
    QDir downloadDir;
    int connections = ConnectionsPerFile::Default;
    int speedLimitKiB = 0; // for every download together; 0: none
    std::unique_ptr<QLabel> statusLabel;
    std::unique_ptr<ConfigDialog> configDialog;
    OrderTag orderTag;
    std::unique_ptr<QWin7Taskbar> taskbar;
    XmlSettings settingsStore;
    // Saves settingsStore; another copy's turn is waited for from the event loop.
    SettingsSaver settingsSaver{settingsStore};
    std::unique_ptr<QMenu> trayMenu;

    // While the order could not be fetched.
    std::unique_ptr<QMessageBox> queryFailureBox;
    QTimer queryRetryTimer;
    int queryRetryMs = FirstQueryRetryMs;

    // The order query and the skin.
    QDownloader *queryDownloader = nullptr;
    QDownloader *cssDownloader = nullptr;
    QDownloader *imageDownloader = nullptr;
    QString cssText;
    QStringList imageNames;
    void skinRequestFailed(QNetworkReply *reply); // logged; the chain ends there
    // What the user needs of the window, which a skin may make neither
    // smaller than it needs nor wordless.
    QList<QWidget *> controlsTheSkinKeeps() const;
};
