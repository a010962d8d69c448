// The main window in a real QApplication (offscreen); every test has a home
// folder of its own, so the user's folders and settings are never touched.
#include "core/host/appidentity.h"
#include "core/host/diskspace.h"
#include "gui/configdialog.h"
#include "core/transfer/networkworker.h"
#include "core/transfer/ratelimiter.h"
#include "gui/downloadmanager.h"
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "core/order/ordertag.h"
#include "gui/product.h"
#include "gui/productfile.h"
#include "gui/ordermodel.h"
#include "gui/orderrun.h"
#include "gui/orderview.h"
#include "gui/rowcolumns.h"
#include "support/listview.h"
#include "markingtranslator.h"
#include "support/boxanswerer.h"
#include "support/scriptedserver.h"
#include "support/testbytes.h"
#include "support/windowtestenv.h"
#include "core/host/translation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QtTest>

#include <functional>
#include <iterator>
#include <memory>

// Runs the main window against a loopback server that plays both the order server and the file
// server, and checks what a user would notice: commands, list, tray icon, dialogs, files on disk
// and the settings file. Qt Test calls initTestCase() once, then init() and cleanup() around each
// test and each of its data rows. Most run tests follow one path: build an OrderServer, open a
// window on it, wait for the products, trigger Start, wait with waitIdle(), then compare. Settings
// tests compare config.xml with the exact text configFor() gives. The tray icon, the server hosts
// and the free space probe are shared by the process, so a test must leave none of its own behind.
class TestDownloadManager : public QObject
{
    Q_OBJECT

public:
    // The data column of closingEndsTheRun(), whose switch has one case for each value. Q_ENUM
    // makes the names known to the meta-object system, so a value can be printed by name instead
    // of as a number.
    enum CloseWay { CloseButton, QuitButton, TrayMenuQuit };
    Q_ENUM(CloseWay)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void objectNames_data();
    void objectNames();
    void actions_data();
    void actions();
    void toolBarShowsStartAndPause();
    void stateAtStart();
    void columns();
    void slotSignatures();
    void trayMenuSharesActions();
    void iconActivation_data();
    void iconActivation();
    void closingEndsTheRun_data();
    void closingEndsTheRun();
    void visibleDialogKeepsTheRunAlive();
    void settingsCommandShowsDialog();
    void connectionsPerFileFromTheDialogToTheFiles();
    void languageChange();
    void realCatalogues_data();
    void realCatalogues();
    void firstStart();
    void nextStartReadsFolderBack();
    void settingsWaitForAnotherCopysTurn();
    void chooseFolder_data();
    void chooseFolder();
    void startWaitsForTheOrder();
    void largeOrderListIsWhole();
    void pauseDuringTheCheck();
    void pausedCheckThenAnotherFolder();
    void trayClickBringsTheWindowBack_data();
    void trayClickBringsTheWindowBack();
    void trayToolTipTellsTheOutcome_data();
    void trayToolTipTellsTheOutcome();
    void freeSpaceOfAFolderNotMadeYet();
    void sessionKeepsProductsApart();
    void sessionOfAnEarlierVersionApplies();
    void keyboardAndAccessibleNames();
    void geometryIsKept();
    void skinReachesTheList();
    void noticesInTheBackground_data();
    void noticesInTheBackground();
    void reCheckRunEndsIdle();
    void trayToolTipAfterPause();
    void rowMenu();
    void queryFailure_data();
    void queryFailure();
    void aboutNamesOrderAndLog();

private:
    QString home() const { return m_home->path(); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }
    // Worked out at each call, because dataFolderPath() follows the home folder that init()
    // replaces. A path kept from one test would point into the folder of an earlier one.
    static QString configPath() { return dataFolderPath() + QStringLiteral("/config.xml"); }
    static QByteArray config();
    static QByteArray configFor(const QString &folder, const QByteArray &moreGroups = QByteArray(),
                                const QByteArray &connections = "AAAAAgAAAAAE");
    // Finds hidden dialogs too, which matters because the window builds its dialog hidden.
    static QList<ConfigDialog *> configDialogs();
    // Runs the event loop with what(), as main does; its exit code.
    static int runLoop(const std::function<void()> &what);

    // Lives as long as the test object and is handed over once in initTestCase(), unlike m_home,
    // which changes with each test.
    QTemporaryDir m_logDir;
    // Replaced in init(). The new folder is made before the assignment deletes the old
    // QTemporaryDir object, so two homes exist for a moment.
    std::unique_ptr<QTemporaryDir> m_home;
};

namespace {

using windowtest::find;

// Reads the headers by logical index, not in the order on screen. The action column therefore
// comes last here, as an empty text, though the view draws it first.
QStringList headerTexts(OrderView *list)
{
    QStringList texts;
    for (int i = 0; i < list->model()->columnCount(); ++i)
        texts << list->model()->headerData(i, Qt::Horizontal).toString();
    return texts;
}

// The unit of the checksums the server announces and of the contents the tests build. With it a
// byte range can be worked out by hand: block 40 starts at 40 * 16384 = 655360.
constexpr int BlockSize = 16384;

// Filled with braces as an aggregate, so a test that gives only a name and a content gets a
// downloadable file. The third value is needed only for a file that has to fail for want of an
// address.
struct TestFile {
    QString name;
    QByteArray content;
    bool downloadable = true; // false: the record names no address
};
struct TestProduct {
    QString name;
    QList<TestFile> files;
};

// The order server and the file server in one: answers the order query with
// a reply for the products and serves their files at /files/<product>/<file>
// (positions), the statistics notices with "OK".
class OrderServer
{
public:
    // The body runs once the server is listening, since each file's address contains the server's
    // port. The lambda only keeps this; it reads reply, queryDown and fileAnswers when a request
    // arrives. The hosts are set last, when the reply is whole, and must be set before a window
    // sends its query.
    explicit OrderServer(const QList<TestProduct> &products)
        : products(products),
          server([this](const HttpRequest &r) { return answer(r); })
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        // Counts go ahead of what they count: the number of products here, and the number of files
        // in each product's record. The loops below must write exactly that many records in the
        // same order, or the rest of the stream would be read out of step.
        OrderReply::OrderHead{false, QString(), quint64(products.size())}.write(out);
        for (int p = 0; p < products.size(); ++p) {
            const TestProduct &product = products.at(p);
            // Added up in a pass of its own because the product's record, with the total, is
            // written before the records of its files. A file without an address counts as well.
            qint64 size = 0;
            for (const TestFile &file : product.files)
                size += file.content.size();
            OrderReply::ProductRecord{product.name, size, QString(), quint64(product.files.size())}.write(out);
            for (int f = 0; f < product.files.size(); ++f) {
                const TestFile &file = product.files.at(f);
                FileRecord record;
                record.name = file.name;
                record.size = file.content.size();
                if (file.downloadable)
                    record.urls = {server.url(QStringLiteral("/files/%1/%2").arg(p).arg(f))};
                // One SHA-1 digest for each started block. mid() stops at the end of the content,
                // so the last block may be short: 100 bytes give one digest over 100 bytes, 3 *
                // BlockSize bytes give three digests, and an empty content gives none.
                QList<QByteArray> digests;
                for (qint64 at = 0; at < file.content.size(); at += BlockSize)
                    digests << QCryptographicHash::hash(file.content.mid(at, BlockSize), QCryptographicHash::Sha1);
                record.checksums = DigestList::encode(BlockSize, digests);
                record.write(out);
            }
        }
        // Both hosts lead to this one server, and answer() tells the requests apart by their path.
        setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()),
                       QStringLiteral("127.0.0.1:%1").arg(server.port()));
    }

    // A window whose tag names this order, its query sent.
    std::unique_ptr<DownloadManager> openWindow()
    {
        // aboutNamesOrderAndLog() depends on these values: it expects the first two in the About
        // box and the third nowhere in it.
        const OrderTag tag{QStringLiteral("ORV"), QStringLiteral("12345678"), QStringLiteral("AB12CD34"),
                           QStringLiteral("0001")};
        // On return the query is sent but its answer is not in yet, as that needs the event loop.
        // Callers therefore wait for productList() to fill before they use it. The caller owns the
        // window, and declares it after the OrderServer so that it goes first and the server
        // outlives its requests.
        auto window = std::make_unique<DownloadManager>(serializeOrderTag(tag));
        window->show();
        window->queryServers();
        return window;
    }

    // The Range headers of the GET requests for files.
    QList<QByteArray> fileGets() const
    {
        // Each entry is the path, a space and the range, such as "/files/0/0 bytes=655360-671743".
        // Other methods and the order query are left out, so an empty list means that no file
        // content was asked for.
        QList<QByteArray> gets;
        for (const HttpRequest &r : server.requests())
            if (r.method == "GET" && r.path.startsWith("/files/"))
                gets << r.path + ' ' + r.header("Range");
        return gets;
    }

    // Constant because the reply is made from it once while answer() reads file contents from it
    // at each request. A change in between would make the announced sizes and checksums disagree
    // with the bytes served.
    const QList<TestProduct> products;
    ScriptedServer server;
    QByteArray reply;
    // While set, the order query is answered with 503.
    bool queryDown = false;
    // Answers other than the file for "<product>/<file>": an HTTP status,
    // or 0 for a connection that never answers.
    QHash<QString, int> fileAnswers;

private:
    // Called for each request, so a test can change queryDown or fileAnswers in the middle of a
    // run and the next request sees it. The order query is matched first, then the files, and
    // whatever is left gets a plain "OK".
    Script answer(const HttpRequest &r)
    {
        if (r.path.startsWith("/pakto.php/"))
            return ScriptedServer::response(queryDown ? 503 : 200, queryDown ? QByteArray("down") : reply);
        const QList<QByteArray> parts = r.path.split('/'); // "", "files", p, f
        if (parts.size() == 4 && parts.at(1) == "files") {
            // The key is product position, slash, file position: "/files/1/0" looks up "1/0". An
            // entry takes the place of the file until the test removes it, which is how rowMenu()
            // lets a later try succeed.
            const auto other = fileAnswers.constFind(QString::fromLatin1(parts.at(2) + '/' + parts.at(3)));
            // A 503 asks for a minute's wait: only the user ends it earlier.
            if (other != fileAnswers.cend())
                return *other == 0 ? Script{ScriptStep::stall()}
                                   : ScriptedServer::response(*other, "no", *other == 503 ? QList<QByteArray>{"Retry-After: 60"}
                                                                                         : QList<QByteArray>{});
            // value() gives an empty product or file for a position out of range, so a wrong
            // address yields an empty content instead of an assertion. The request is passed along
            // because a client may ask for a range of the file.
            const TestProduct product = products.value(parts.at(2).toInt());
            return ScriptedServer::serve(product.files.value(parts.at(3).toInt()).content, r);
        }
        return ScriptedServer::response(200, "OK");
    }
};

QAction *action(DownloadManager *window, const char *name)
{
    return find<QAction>(window, name);
}

// The run is over when no product is downloading and Pause is off.
bool waitIdle(DownloadManager *window)
{
    // Both conditions have to hold at the same moment. The condition is tested before the first
    // wait, so calling this right after Start works only because Start turns Pause on before
    // trigger() returns. After 30 seconds the result is false, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&]() {
        for (const Product *p : window->productList())
            if (p->isDownloading())
                return false;
        return !action(window, "actionPause")->isEnabled();
    }, 30000);
}

// Opens a row's menu as the pointer on the row, or the menu key with the row
// current, does; chooses the entry called pick, or closes the menu. What it
// offered, a disabled entry marked "(off)".
QStringList openRowMenu(OrderView *list, const QModelIndex &row, bool keyboard, const QString &pick = QString())
{
    QStringList offered;
    // Does its work inside sendEvent() below, while the open menu runs an event loop of its own,
    // so offered is filled by the time that call returns. If no menu opens, sendEvent() returns at
    // once, the timer dies with the function and the result is an empty list.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped as soon as a menu is found, so that a later tick cannot list the entries a
        // second time.
        answer.stop();
        QAction *chosen = nullptr;
        for (QAction *entry : menu->actions()) {
            // Each entry is noted even when another one is picked, so a caller checks the whole
            // menu and the choice with one call. A disabled entry is never chosen, even if its
            // text matches pick.
            offered << entry->text() + (entry->isEnabled() ? QString() : QStringLiteral(" (off)"));
            if (entry->text() == pick && entry->isEnabled())
                chosen = entry;
        }
        // Closed before the entry is triggered, so what the entry does starts without a popup in
        // the way. The menu's actions are still there, because its event loop cannot return before
        // this slot does.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    // Has to run before the event is sent, since sendEvent() does not come back while the menu is
    // open.
    answer.start(10);
    // The text returned here equals no list a caller expects, so a row that cannot be scrolled to
    // fails the comparison instead of passing for a row without a menu.
    if (!listtest::reveal(list, row))
        return {QStringLiteral("row not shown")};
    // A cell the keyboard reaches while a run goes on (the boxes are off then).
    list->setCurrentIndex(row.siblingAtColumn(StateColumn));
    // Taken after the row was revealed and made current, as scrolling moves its rectangle. For the
    // keyboard the event carries (1, 1) instead, a point in the view's corner, so the menu matches
    // the wanted row only if the view goes by its current row.
    const QPoint centre = list->visualRect(row).center();
    // The menu key's event names no place in the row.
    QContextMenuEvent event(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                            keyboard ? QPoint(1, 1) : centre, list->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(list->viewport(), &event);
    return offered;
}

// Searches the top-level widgets rather than asking for the active modal one, so a box is found
// whether or not it blocks the window. Null means that no message box is visible.
QMessageBox *shownBox()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets)
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Takes what the program hands to the desktop to open, instead of the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // In the order of the calls, so a test can compare the whole list and notice an address opened
    // twice.
    QList<QUrl> urls;
    // The handler holds for the whole process and for each "file" address, and Qt calls it by the
    // slot's name. Renaming open() therefore needs a change here too; the compiler would not
    // notice.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Without this the desktop services would go on calling an object that no longer exists.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Insists on exactly one label, because with a second one the tests could read the wrong text.
// qFatal() ends the whole program, so this is no ordinary test failure.
QLabel *statusText(DownloadManager *window)
{
    const auto labels = window->statusBar()->findChildren<QLabel *>();
    if (labels.size() != 1)
        qFatal("expected one label in the status bar, found %d", int(labels.size()));
    return labels.first();
}

} // namespace

void TestDownloadManager::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so nothing works on a process that
    // was set up halfway.
    QVERIFY(windowtest::setUpProcess(m_logDir));
}

void TestDownloadManager::init()
{
    // Runs before each data row as well, so rows share no settings or downloads. If a check here
    // fails, Qt Test leaves out the test function that would have followed, and no window is built
    // on a wrong folder.
    m_home = windowtest::freshHome();
    QVERIFY(m_home->isValid());
    QVERIFY(dataFolderPath().startsWith(home()));
    // Some tests write config.xml before they make a window, so the folder has to exist already.
    QVERIFY(QFileInfo(dataFolderPath()).isDir());
}

void TestDownloadManager::cleanup()
{
    // freeSpaceOfAFolderNotMadeYet() installs a probe that refers to its local variables. It is
    // taken out here, which also happens when the test returned early on a failed check.
    setFreeSpaceProbe({});
    // Takes off one override cursor if a test ended with one set, and does nothing otherwise.
    QApplication::restoreOverrideCursor();
    // The window takes what it made with it.
    QCOMPARE(trayIcon, nullptr);
    // The settings dialog has no parent that would delete it, so the window must do so itself. The
    // test's local windows are gone by now, and a dialog found here would be counted by the next
    // test too.
    QVERIFY(configDialogs().isEmpty());
}

QByteArray TestDownloadManager::config()
{
    // Without a file the result is empty, so a comparison with configFor() fails plainly. The
    // window group is cut out with its leading space and its line break, which leaves the
    // remaining text exactly as configFor() writes it.
    QFile file(configPath());
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The window's size and columns, in bytes the platform decides, are
    // left out here; geometryIsKept looks at them.
    static const QRegularExpression window(QStringLiteral(" <window>\n.*</window>\n"),
                                           QRegularExpression::DotMatchesEverythingOption);
    return QString::fromUtf8(text).remove(window).toUtf8();
}

// connections: the stored integer's Base64 (4 by default).
QByteArray TestDownloadManager::configFor(const QString &folder, const QByteArray &moreGroups,
                                          const QByteArray &connections)
{
    // Compared byte for byte, so spaces, line breaks and the order of the groups count. The folder
    // is inserted as it is: a caller with an "&" in the path has to pass "&amp;", as
    // nextStartReadsFolderBack() does. moreGroups must bring its own indentation and line breaks.
    return "<?xml version='1.0'?>\n"
           "<config>\n"
           " <folders>\n"
           "  <download>" + folder.toUtf8() + "</download>\n"
           " </folders>\n"
           + moreGroups +
           " <transfer>\n"
           "  <connectionsPerFile>@Variant(" + connections + ")</connectionsPerFile>\n"
           "  <speedLimitKiB>@Variant(AAAAAgAAAAAA)</speedLimitKiB>\n"
           " </transfer>\n"
           "</config>\n";
}

QList<ConfigDialog *> TestDownloadManager::configDialogs()
{
    QList<ConfigDialog *> dialogs;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *dialog = qobject_cast<ConfigDialog *>(widget))
            dialogs << dialog;
    }
    return dialogs;
}

int TestDownloadManager::runLoop(const std::function<void()> &what)
{
    // Queued before exec(), so what() runs as the loop's first work and may close windows or quit.
    // Called directly, it could ask for the end of a loop that has not begun.
    QTimer::singleShot(0, qApp, what);
    // Only a fault keeps the loop running this long.
    QTimer guard;
    // A local timer, so it is gone once the loop ends. Its exit code of 99 differs from the 0 the
    // callers compare with, which turns a program that does not quit into a failed check after a
    // minute instead of a hang.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, []() { QCoreApplication::exit(99); });
    guard.start(60000);
    return QApplication::exec();
}

void TestDownloadManager::objectNames_data()
{
    // The skin's style sheet addresses these.
    QTest::addColumn<QString>("name");
    // The exact class, without its base classes: an OrderView replaced by a subclass with a
    // meta-object of its own would fail.
    QTest::addColumn<QString>("className");
    QTest::newRow("window") << "DownloadManager" << "DownloadManager";
    QTest::newRow("centralWidget") << "centralWidget" << "QWidget";
    QTest::newRow("gridLayout_2") << "gridLayout_2" << "QGridLayout";
    QTest::newRow("downloadList") << "downloadList" << "OrderView";
    QTest::newRow("horizontalLayout") << "horizontalLayout" << "QHBoxLayout";
    QTest::newRow("downloadFolderLabel") << "downloadFolderLabel" << "QLabel";
    QTest::newRow("downloadFolder") << "downloadFolder" << "QLineEdit";
    QTest::newRow("downloadFolderButton") << "downloadFolderButton" << "QPushButton";
    QTest::newRow("quitButton") << "quitButton" << "QPushButton";
    QTest::newRow("statusBar") << "statusBar" << "QStatusBar";
    QTest::newRow("toolBar") << "toolBar" << "QToolBar";
    for (const char *action : {"actionStart", "actionPause", "actionPriorityUp", "actionPriorityDown", "actionSettings",
                               "actionHelp", "actionAbout", "actionDebug_CSS", "actionQuit"})
        QTest::newRow(action) << action << "QAction";
}

void TestDownloadManager::objectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    DownloadManager window;
    // findChild() searches below the window but does not return the window itself, so the window's
    // own name is compared first.
    QObject *object = window.objectName() == name ? &window : window.findChild<QObject *>(name);
    QVERIFY(object);
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
}

void TestDownloadManager::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");
    // This column and the next serve two purposes in actions(): the command must be where they
    // say, and it must be nowhere else.
    QTest::addColumn<bool>("onToolBar");
    QTest::addColumn<bool>("inTrayMenu");
    // Start is on because these windows send no order query. While a query is under way it is off,
    // as startWaitsForTheOrder() checks.
    QTest::newRow("start") << "actionStart" << "Start" << "Start download" << true << true << true;
    QTest::newRow("pause") << "actionPause" << "Pause" << "Pause download" << false << true << true;
    QTest::newRow("priority up") << "actionPriorityUp" << "Augment priority" << "Up download priority" << false
                                 << false << false;
    QTest::newRow("priority down") << "actionPriorityDown" << "Reduce priority" << "Reduce priority" << false
                                   << false << false;
    QTest::newRow("settings") << "actionSettings" << "Settings..." << "View settings" << true << false << true;
    QTest::newRow("help") << "actionHelp" << "Help" << "Display help" << true << false << false;
    QTest::newRow("about") << "actionAbout" << "About" << "About..." << true << false << true;
    // No tool tip of its own: Qt shows the text.
    QTest::newRow("debug css") << "actionDebug_CSS" << "Debug CSS" << "Debug CSS" << false << false << false;
    QTest::newRow("quit") << "actionQuit" << "Quit" << "Quit application" << true << false << true;
}

void TestDownloadManager::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);
    QFETCH(bool, onToolBar);
    QFETCH(bool, inTrayMenu);

    DownloadManager window;
    auto *action = window.findChild<QAction *>(name);
    QVERIFY(action);
    // As a child of the window the action is deleted with it, and so also leaves the tray menu
    // that shares it.
    QCOMPARE(action->parent(), &window);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->isEnabled(), enabled);
    // Settings alone has a key, which works anywhere in the window.
    const bool settings = name == QLatin1String("actionSettings");
    QCOMPARE(action->shortcuts().isEmpty(), !settings);
    if (settings) {
        // A platform may define no key for preferences, and the list is then empty. In that case
        // Ctrl+Comma is expected; otherwise exactly the platform's own keys.
        const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Preferences);
        QCOMPARE(action->shortcuts(), platform.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Comma)}
                                                          : platform);
        // A shortcut works only through a widget its action was added to. Settings is not on the
        // tool bar, so the window itself has to hold it.
        QVERIFY(window.actions().contains(action));
    }

    QCOMPARE(find<QToolBar>(&window, "toolBar")->actions().contains(action), onToolBar);
    QCOMPARE(trayIcon->contextMenu()->actions().contains(action), inTrayMenu);
    // Nothing else offers it: no other bar, menu or button.
    auto *bar = find<QToolBar>(&window, "toolBar");
    // A button taken off the bar goes with the next event loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Start, for example, is used by the tool bar, by the button the bar made for it and by the
    // tray menu. Settings is used by the tray menu and the window. Help has all flags false, so a
    // single user of any kind fails the check.
    const auto users = action->associatedObjects();
    for (QObject *user : users) {
        const bool onBar = user == bar || user->parent() == bar;
        QVERIFY2((onToolBar && onBar) || (inTrayMenu && user == trayIcon->contextMenu()) || (settings && user == &window),
                 qPrintable(user->objectName() + QLatin1Char(' ') + QLatin1String(user->metaObject()->className())));
    }
}

void TestDownloadManager::toolBarShowsStartAndPause()
{
    DownloadManager window;
    auto *bar = find<QToolBar>(&window, "toolBar");
    auto *start = find<QAction>(&window, "actionStart");
    auto *pause = find<QAction>(&window, "actionPause");
    // Compares the whole list, so a separator or a third command would fail as well as a wrong
    // order.
    QCOMPARE(bar->actions(), (QList<QAction *>{start, pause}));
    QCOMPARE(window.toolBarArea(bar), Qt::TopToolBarArea);
    QVERIFY(!bar->isMovable());
    QVERIFY(!bar->isFloatable());
    QCOMPARE(bar->windowTitle(), QStringLiteral("toolBar"));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QToolBar also has a button of its own for commands that do not fit, which stays hidden while
    // there is room. Counting only the visible buttons leaves it out.
    QList<QToolButton *> shown;
    const auto buttons = bar->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->isVisible())
            shown << button;
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0)->defaultAction(), start);
    QCOMPARE(shown.at(1)->defaultAction(), pause);
    for (QToolButton *button : std::as_const(shown)) {
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(button->iconSize(), QSize(36, 36));
    }
    QVERIFY(shown.at(0)->isEnabled());
    QVERIFY(!shown.at(1)->isEnabled());

    // Sharp at a scale factor of 2, and grey and faint when off, whatever a
    // style or skin does to the text.
    for (QAction *command : {start, pause}) {
        // A pixmap's size is in device pixels: 32 by 32 at a scale of 2 has to give 64 by 64. A
        // smaller result would mean an image stretched on a sharp screen.
        const QIcon icon = command->icon();
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
        for (qreal scale : {1.0, 2.0}) {
            // Converted to a format whose colours are not multiplied by the alpha, so the three
            // channels can be compared directly even where a pixel is nearly transparent.
            const QImage off = icon.pixmap(QSize(32, 32), scale, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(off.size(), QSize(32, 32) * scale);
            int strongest = 0;
            for (int y = 0; y < off.height(); ++y)
                for (int x = 0; x < off.width(); ++x) {
                    const QRgb pixel = off.pixel(x, y);
                    QVERIFY(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel));
                    strongest = qMax(strongest, qAlpha(pixel));
                }
            // More than 0 rules out an empty image, and at most 110 of 255 keeps the strongest
            // pixel below half opacity.
            QVERIFY2(strongest > 0 && strongest <= 110, qPrintable(QString::number(strongest)));
        }
    }

    // No menu offers to hide the bar, wherever the bar is right-clicked.
    QCOMPARE(window.createPopupMenu(), nullptr);
    // An unhandled context menu event travels up to the parent, where QMainWindow would open its
    // own menu of bars. The event is sent both to the bar and to a button on it, as they are
    // separate starting points for that journey.
    for (QWidget *target : {static_cast<QWidget *>(bar), static_cast<QWidget *>(shown.at(0))}) {
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }
    QVERIFY(bar->isVisible());
}

void TestDownloadManager::stateAtStart()
{
    DownloadManager window;
    QVERIFY(!find<OrderView>(&window, "downloadList")->isEnabled());
    QVERIFY(!find<QLineEdit>(&window, "downloadFolder")->isEnabled());
    QVERIFY(find<QPushButton>(&window, "downloadFolderButton")->isEnabled());
    QCOMPARE(statusText(&window)->text(), QStringLiteral("Querying orvane servers..."));
    // The form's size, within the screen.
    QCOMPARE(window.size(), QSize(1100, 520).boundedTo(window.screen()->availableGeometry().size()));

    // A started download brings Pause; a changed selection brings Start back.
    auto *start = find<QAction>(&window, "actionStart");
    auto *pause = find<QAction>(&window, "actionPause");
    // A file's word that it started, with no run going (it came after the
    // run's end), brings no Pause.
    window.downloadStarted();
    QVERIFY(!pause->isEnabled());
    // Turned off by hand, since it is on in a window without a query. Only then does the check
    // below show that productSelectionChanged() turns it on.
    start->setEnabled(false);
    window.productSelectionChanged();
    QVERIFY(start->isEnabled());
}

void TestDownloadManager::columns()
{
    DownloadManager window;
    auto *list = find<OrderView>(&window, "downloadList");
    QCOMPARE(headerTexts(list), (QStringList{QStringLiteral("Product"), QStringLiteral("Size"), QStringLiteral("Status"),
                                             QStringLiteral("Progress"), QStringLiteral("Speed"),
                                             QStringLiteral("Time left"), QString()}));
    QHeaderView *header = list->header();
    // The order on screen differs from the logical one, and a user's drag could undo that, so
    // sections must not be movable. The end of this test tries the drag with real mouse events.
    QVERIFY(!header->sectionsMovable());
    // The empty column first, the others in their order behind it.
    QCOMPARE(header->logicalIndex(0), 6);
    for (int column = 0; column < 6; ++column)
        QCOMPARE(header->visualIndex(column), column + 1);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The action column keeps the width of its widest button from the
    // start; the name takes what is left, so nothing scrolls sideways.
    const int buttons = qMax(list->rowDelegate()->buttonWidth(QStringLiteral("Open Folder")),
                             list->rowDelegate()->buttonWidth(QStringLiteral("Launch")));
    QCOMPARE(header->sectionSize(6), buttons);
    QCOMPARE(header->sectionResizeMode(6), QHeaderView::Fixed);
    QCOMPARE(header->sectionViewportPosition(6), 0);
    QCOMPARE(header->sectionViewportPosition(0), buttons);
    // The name and the status share the rest, one part to two, at any
    // width and whatever a figure's column takes.
    for (int width : {1100, 700, 1500}) {
        // The columns adapt when the view is laid out again, so the checks that follow wait for
        // the new width instead of comparing at once.
        window.resize(width, 400);
        QTRY_COMPARE(header->length(), list->viewport()->width());
        QTRY_VERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(QString::number(width)));
        // With 600 pixels left for both, the name gets 200 and the status 400. One pixel either
        // way is allowed for rounding.
        const int shared = header->sectionSize(0) + header->sectionSize(2);
        QVERIFY2(qAbs(header->sectionSize(0) - shared / 3) <= 1, qPrintable(QString::number(width)));
    }
    // The 50 pixels have to come out of the shared columns at once: there is no wait before the
    // comparison, and the total must still equal the viewport's width.
    header->resizeSection(SpeedColumn, header->sectionSize(SpeedColumn) + 50);
    QCOMPARE(header->length(), list->viewport()->width());

    // Dragging a header does not reorder the columns.
    const int y = header->height() / 2;
    const QPoint from(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, y);
    const QPoint to(header->sectionViewportPosition(4) + header->sectionSize(4) / 2, y);
    // Pressed, moved in two steps and released, as a user drags. The columns must stay put:
    // logical column 1 is at position 2 because the action column comes before it.
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(header->viewport(), (from + to) / 2);
    QTest::mouseMove(header->viewport(), to);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(header->visualIndex(1), 2);
    QCOMPARE(header->visualIndex(4), 5);
}

void TestDownloadManager::slotSignatures()
{
    // What the order query, the products and the download control connect to.
    const char *const signatures[] = {
        "parseOrvaneQuery(QNetworkReply*)", "parseCssStyle(QNetworkReply*)", "cacheImage(QNetworkReply*)",
        "downloadFinished()", "downloadStarted()", "startDownload()", "pauseDownload()", "updateCss()",
        "applyCssStyle()", "selectDownloadFolder()", "saveSession()", "loadSession()",
        "iconActivated(QSystemTrayIcon::ActivationReason)", "showConfigDialog()", "updateInfos()",
        "productSelectionChanged()",
    };
    const QMetaObject &meta = DownloadManager::staticMetaObject;
    // Starts just before the first method this class declares itself, so the first signature
    // passes the same strict comparison as the others. A slot that was removed has index -1 and
    // fails too. Signatures must be written without spaces and with the full type names, as the
    // meta-object stores them.
    int previous = meta.methodOffset() - 1;
    for (const char *signature : signatures) {
        const int index = meta.indexOfSlot(signature);
        QVERIFY2(index > previous, signature);
        previous = index;
    }
    // Here 16 signatures and three more make 19: queryServers(), showAbout() and the signal
    // trayMessageShown(). An added signal, slot or invokable method changes the count, as does a
    // default argument, which gives a second entry.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), int(std::size(signatures)) + 3);
    QVERIFY(meta.indexOfSlot("queryServers()") >= 0);
    QVERIFY(meta.indexOfSlot("showAbout()") >= 0);
    QVERIFY(meta.indexOfSignal("trayMessageShown(QString,QString)") >= 0);
}

void TestDownloadManager::trayMenuSharesActions()
{
    // Held by pointer so that the test can destroy the window partway and look at what remains.
    auto window = std::make_unique<DownloadManager>();
    QVERIFY(trayIcon);
    QVERIFY(trayIcon->isVisible());
    QVERIFY(!trayIcon->parent());
    QMenu *menu = trayIcon->contextMenu();
    QVERIFY(menu);
    const auto items = menu->actions();
    // Five commands and two separators.
    QCOMPARE(items.size(), 7);
    // The very objects of the tool bar, so an enabled state is the same everywhere.
    QCOMPARE(items.at(0), find<QAction>(window.get(), "actionStart"));
    QCOMPARE(items.at(1), find<QAction>(window.get(), "actionPause"));
    QVERIFY(items.at(2)->isSeparator());
    QCOMPARE(items.at(3), find<QAction>(window.get(), "actionSettings"));
    QCOMPARE(items.at(4), find<QAction>(window.get(), "actionAbout"));
    QVERIFY(items.at(5)->isSeparator());
    QCOMPARE(items.at(6), find<QAction>(window.get(), "actionQuit"));
    // Settings and About are reached from the tray while the window is hidden.
    QVERIFY(items.at(3)->isEnabled());
    QVERIFY(items.at(4)->isEnabled());

    // A tray icon does not own its context menu, so deleting the icon alone would leave the menu
    // behind. The guarded pointer turns null only when the menu object itself is deleted.
    const QPointer<QMenu> menuGuard(menu);
    window.reset();
    QCOMPARE(trayIcon, nullptr);
    QVERIFY(menuGuard.isNull());
}

void TestDownloadManager::iconActivation_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("shows");
    QTest::newRow("click") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
}

void TestDownloadManager::iconActivation()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, shows);
    DownloadManager window;
    QVERIFY(!window.isVisible());
    // Emitted by the test in place of the desktop's tray. The slot runs within the emit, so the
    // window can be checked in the next line without waiting.
    emit trayIcon->activated(reason);
    QCOMPARE(window.isVisible(), shows);
}

void TestDownloadManager::closingEndsTheRun_data()
{
    QTest::addColumn<CloseWay>("way");
    QTest::newRow("close button") << CloseButton;
    QTest::newRow("&Quit button") << QuitButton;
    QTest::newRow("tray menu Quit") << TrayMenuQuit;
}

void TestDownloadManager::closingEndsTheRun()
{
    QFETCH(CloseWay, way);
    auto window = std::make_unique<DownloadManager>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The window wrote the settings while it was being built. With that file removed, the text
    // compared at the end can only come from a later save.
    QVERIFY(QFile::remove(configPath()));

    const int result = runLoop([&]() {
        switch (way) {
        case CloseButton:
            // What the platform does for the title bar's button.
            window->windowHandle()->close();
            break;
        case QuitButton:
            find<QPushButton>(window.get(), "quitButton")->click();
            break;
        case TrayMenuQuit:
            // Relies on Quit being the last entry, which trayMenuSharesActions() checks.
            trayIcon->contextMenu()->actions().last()->trigger();
            break;
        }
    });
    // A result of 99 would mean that runLoop()'s guard ended the loop, not the way of closing
    // under test.
    QCOMPARE(result, 0);
    QVERIFY(!window->isVisible());

    // main's teardown: the window saves the settings as it goes.
    window.reset();
    QCOMPARE(config(), configFor(downloads()));
}

void TestDownloadManager::visibleDialogKeepsTheRunAlive()
{
    auto window = std::make_unique<DownloadManager>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Stays -1 if the inner step never runs, so that case cannot pass for the expected 0.
    int closedWithDialogOpen = -1;

    const int result = runLoop([&]() {
        find<QAction>(window.get(), "actionSettings")->trigger();
        window->windowHandle()->close();
        // Queued rather than called directly, so that the event loop can react to the closed
        // window first. The program must still be running then, as the dialog is visible.
        // Rejecting the dialog hides the last window, which gives the one lastWindowClosed signal
        // and ends the loop.
        QTimer::singleShot(0, qApp, [&]() {
            closedWithDialogOpen = int(lastClosed.count());
            configDialogs().value(0)->reject();
        });
    });
    QCOMPARE(result, 0);
    QCOMPARE(closedWithDialogOpen, 0);
    QCOMPARE(lastClosed.count(), 1);
}

void TestDownloadManager::settingsCommandShowsDialog()
{
    auto window = std::make_unique<DownloadManager>();
    // Built with the window, hidden until asked for.
    QCOMPARE(configDialogs().size(), 1);
    ConfigDialog *dialog = configDialogs().first();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->parent());

    auto *settings = find<QAction>(window.get(), "actionSettings");
    settings->trigger();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(window->isEnabled());
    dialog->accept();
    QVERIFY(!dialog->isVisible());
    // The second request must show the same dialog object again, not build another one beside it.
    settings->trigger();
    QVERIFY(dialog->isVisible());
    QCOMPARE(configDialogs(), QList<ConfigDialog *>{dialog});

    // Its key, with the window in front.
    dialog->reject();
    window->show();
    window->activateWindow();
    // Shortcuts reach only the active window, so the key may be sent only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keySequence(window.get(), settings->shortcuts().first());
    QTRY_VERIFY(dialog->isVisible());
    dialog->reject();
}

void TestDownloadManager::connectionsPerFileFromTheDialogToTheFiles()
{
    const QByteArray content = seededBytes("k", 3 * BlockSize);
    // Two files, because the value must reach each file of the run and not just the first.
    OrderServer order({{QStringLiteral("Game"), {{QStringLiteral("a.bin"), content}, {QStringLiteral("b.bin"), content}}}});
    // Collects the message boxes that come up. An empty list at the end shows that the run had
    // nothing to ask or report.
    BoxAnswerer boxes;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    ConfigDialog *dialog = configDialogs().value(0);
    QVERIFY(dialog);
    auto *field = find<QSpinBox>(dialog, "connectionsPerFile");
    auto *buttons = find<QDialogButtonBox>(dialog, "buttonBox");
    auto *settings = action(window.get(), "actionSettings");

    // Shown with the value in use; a cancelled change is dropped.
    settings->trigger();
    QCOMPARE(field->value(), 4);
    // The dialog itself only hides on Cancel and keeps what was typed. The 4 seen at the next
    // opening therefore has to be put back by the window.
    field->setValue(9);
    buttons->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(window->connectionsPerFile(), 4);
    settings->trigger();
    QCOMPARE(field->value(), 4);

    // Accepted, it is used and written at once.
    field->setValue(12);
    buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window->connectionsPerFile(), 12);
    QVERIFY2(config().contains(" <transfer>\n  <connectionsPerFile>@Variant(AAAAAgAAAAAM)</connectionsPerFile>\n"),
             config().constData());

    // Every file the run starts is handed it.
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QVERIFY(boxes.shown.isEmpty());
    for (const ProductFile *file : window->productList().first()->files()) {
        QVERIFY(file->isComplete());
        QCOMPARE(file->connectionsPerFile(), 12);
    }
    // The speed limit goes to the network worker for every request at once,
    // and into the file; 0 lifts it.
    settings->trigger();
    auto *limit = find<QSpinBox>(dialog, "speedLimit");
    QCOMPARE(limit->value(), 0);
    // Given in KiB and kept by the worker in bytes: 300 * 1024 = 307200.
    limit->setValue(300);
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(networkworker::pace()->limit(), 300 * 1024);
    QVERIFY2(config().contains("  <speedLimitKiB>@Variant(AAAAAgAAAAEs)</speedLimitKiB>\n"), config().constData());
    settings->trigger();
    QCOMPARE(limit->value(), 300);
    // Besides checking that 0 lifts the limit, this leaves no limit behind in a pace that is
    // reached through a free function and not through this window.
    limit->setValue(0);
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(networkworker::pace()->limit(), 0);
}

void TestDownloadManager::languageChange()
{
    auto translator = std::make_unique<MarkingTranslator>("DownloadManager");
    QVERIFY(QCoreApplication::installTranslator(translator.get()));
    // Built while the translator is installed, so each text made at this point carries the angle
    // brackets. The action column has no text and gets no mark.
    DownloadManager window;
    auto *list = find<OrderView>(&window, "downloadList");
    const QStringList markedHeaders = {QStringLiteral("<Product>"), QStringLiteral("<Size>"),
                                       QStringLiteral("<Status>"), QStringLiteral("<Progress>"),
                                       QStringLiteral("<Speed>"), QStringLiteral("<Time left>"), QString()};
    QCOMPARE(headerTexts(list), markedHeaders);
    QCOMPARE(statusText(&window)->text(), QStringLiteral("<Querying orvane servers...>"));
    QCOMPARE(find<QAction>(&window, "actionStart")->text(), QStringLiteral("<Start>"));

    QVERIFY(QCoreApplication::removeTranslator(translator.get()));
    auto *start = find<QAction>(&window, "actionStart");
    // Removing a translator posts the language change to the widgets, so the new text appears only
    // once the event loop has run.
    QTRY_COMPARE(start->text(), QStringLiteral("Start"));

    // The form follows the language...
    QCOMPARE(window.windowTitle(), QStringLiteral("DownloadManager"));
    QCOMPARE(start->toolTip(), QStringLiteral("Start download"));
    QCOMPARE(find<QAction>(&window, "actionPriorityUp")->toolTip(), QStringLiteral("Up download priority"));
    QCOMPARE(find<QAction>(&window, "actionQuit")->text(), QStringLiteral("Quit"));
    QCOMPARE(find<QLabel>(&window, "downloadFolderLabel")->text(), QStringLiteral("Download folder:"));
    QCOMPARE(find<QPushButton>(&window, "downloadFolderButton")->text(), QStringLiteral("&Change"));
    QCOMPARE(find<QPushButton>(&window, "quitButton")->text(), QStringLiteral("&Quit"));
    QCOMPARE(find<QToolBar>(&window, "toolBar")->windowTitle(), QStringLiteral("toolBar"));
    // ...the headers and the status text keep what they were given.
    QCOMPARE(headerTexts(list), markedHeaders);
    QCOMPARE(statusText(&window)->text(), QStringLiteral("<Querying orvane servers...>"));
}

void TestDownloadManager::realCatalogues_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("folderLabel");
    QTest::newRow("de") << "de_DE" << "Download-Manager" << "Starten" << "Download-Ordner:";
    QTest::newRow("es") << "es_ES" << "Gestor de descargas" << "Iniciar" << "Carpeta de descargas:";
    QTest::newRow("fr") << "fr_FR" << "Gestionnaire de téléchargement" << "Démarrer" << "Dossier de téléchargement :";
    QTest::newRow("sk") << "sk_SK" << "Správca sťahovania" << "Spustiť" << "Priečinok na sťahovanie:";
    QTest::newRow("en") << "en_US" << "Download Manager" << "Start" << "Download folder:";
    // The title tells the two English rows apart: "Download Manager" comes from a catalogue, while
    // "DownloadManager" is the text in the source, as languageChange() shows without a translator.
    QTest::newRow("pt_BR falls back to English") << "pt_BR" << "DownloadManager" << "Start" << "Download folder:";
}

void TestDownloadManager::realCatalogues()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(QString, start);
    QFETCH(QString, folderLabel);
    // Installed before the window is made, so the texts and the column widths are worked out in
    // this language from the start. Owning it by pointer also covers a failed check further down:
    // a translator that is destroyed takes itself off the application.
    auto translator = installTranslation(locale);
    DownloadManager window;
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(find<QAction>(&window, "actionStart")->text(), start);
    QCOMPARE(find<QLabel>(&window, "downloadFolderLabel")->text(), folderLabel);
    // Every figure's header reads whole in its column.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHeaderView *header = find<OrderView>(&window, "downloadList")->header();
    for (int column : {SizeColumn, ProgressColumn, SpeedColumn, TimeColumn}) {
        const QString text = header->model()->headerData(column, Qt::Horizontal).toString();
        // The text's width plus 8 pixels of margin. This runs for each language because a
        // translated header can be much longer than the English one.
        QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(text) + 8, qPrintable(text));
    }
    // Every option of the settings dialog reads whole.
    QCOMPARE(configDialogs().size(), 1);
    ConfigDialog *dialog = configDialogs().first();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    for (const QAbstractButton *option : dialog->findChildren<QAbstractButton *>()) {
        if (qobject_cast<const QCheckBox *>(option) || qobject_cast<const QRadioButton *>(option))
            QVERIFY2(option->width() >= option->sizeHint().width(), qPrintable(option->text()));
    }
    dialog->hide();
    QCoreApplication::removeTranslator(translator.get());
}

void TestDownloadManager::firstStart()
{
    QVERIFY(!QFile::exists(configPath()));
    // The log belongs to the whole process and already holds the lines of earlier tests. Only what
    // is added after this position is compared.
    const qsizetype logStart = logText().size();
    auto window = std::make_unique<DownloadManager>();

    QCOMPARE(config(), configFor(downloads()));
    QCOMPARE(find<QLineEdit>(window.get(), "downloadFolder")->text(), QDir::toNativeSeparators(downloads()));
    // Named, never made.
    QVERIFY(!QFileInfo::exists(downloads()));

    window.reset();
    QCOMPARE(config(), configFor(downloads()));

    // The order of construction and teardown, as the log tells it.
    const QStringList expected = {
        QStringLiteral("DownloadManager::DownloadManager Operating system:  \"Unknown Operating System\" "),
        QStringLiteral("DownloadManager::DownloadManager CPU Supports 64bits: (true|false) "),
        QStringLiteral("DownloadManager::initFolders Initialize folders "),
        QStringLiteral("DownloadManager::loadConfig Loading config "),
        QStringLiteral("DownloadManager::loadConfig  \\* Loaded downloads folder:  \"")
            + QRegularExpression::escape(downloads()) + QStringLiteral("\" "),
        QStringLiteral("DownloadManager::loadConfig  \\* Loaded connections per file: 4 "),
        QStringLiteral("DownloadManager::loadConfig  \\* Loaded speed limit: 0 KiB/s "),
        QStringLiteral("DownloadManager::loadConfig Loaded config "),
        QStringLiteral("DownloadManager::saveConfig Saving config "),
        QStringLiteral("DownloadManager::saveConfig Saved config "),
        QStringLiteral("DownloadManager::chooseProxy Using system proxy configuration "),
        QStringLiteral("DownloadManager::chooseProxy No proxy found "),
        QStringLiteral("DownloadManager::DownloadManager Creating tray icon "),
        QStringLiteral("DownloadManager::saveSession Saving session "),
        QStringLiteral("DownloadManager::saveConfig Saving config "),
        QStringLiteral("DownloadManager::saveConfig Saved config "),
    };
    // Captures the function and the message of lines written by the downloadmanager source and
    // passes over the rest. Line numbers are matched but not kept, so moving code about does not
    // disturb the comparison.
    static const QRegularExpression located(QStringLiteral("^DEBUG : (\\S+) \\(\\): downloadmanager : line \\d+ : (.*)$"));
    QStringList seen;
    const QStringList lines = logText().mid(logStart).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = located.match(line);
        if (match.hasMatch())
            seen << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    // Compared before the loop, which indexes the expected list by the position in the seen one. A
    // missing or an extra log line fails here.
    QCOMPARE(seen.size(), expected.size());
    for (qsizetype i = 0; i < seen.size(); ++i) {
        // The expected texts are patterns matched against the whole line. That is why the
        // asterisks in them are escaped and the folder, whose path may hold special characters,
        // goes through escape().
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected.at(i)));
        QVERIFY2(pattern.match(seen.at(i)).hasMatch(), qPrintable(seen.at(i)));
    }
}

void TestDownloadManager::nextStartReadsFolderBack()
{
    // Stored by an earlier run; it need not exist, and other groups stay.
    const QString stored = home() + QStringLiteral("/gone/Games & Demos");
    // A group the window has no product for. It has to come through both the save at the start and
    // the one at the end unchanged.
    const QByteArray product = " <Some_Product>\n"
                               "  <enabled>@Variant(AAAAAQAA)</enabled>\n"
                               " </Some_Product>\n";
    // In the file the "&" of the folder is written as "&amp;", while the line edit must show the
    // plain character. This checks both the reading and the writing of the escape.
    const QByteArray escapedFolder = configFor(home() + QStringLiteral("/gone/Games &amp; Demos"), product,
                                               "AAAAAgAAAAAJ"); // 9 connections
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(escapedFolder);
    }
    auto window = std::make_unique<DownloadManager>();
    QCOMPARE(find<QLineEdit>(window.get(), "downloadFolder")->text(), QDir::toNativeSeparators(stored));
    QCOMPARE(window->connectionsPerFile(), 9);
    // The start writes the settings again, and the result must be the very bytes that were read.
    QCOMPARE(config(), escapedFolder);
    window.reset();
    QCOMPARE(config(), escapedFolder);
    QVERIFY(!QFileInfo::exists(stored));
}

void TestDownloadManager::settingsWaitForAnotherCopysTurn()
{
    // Another copy is in the middle of its save as this one starts: the
    // window comes up without writing, and writes once the other is done.
    QLockFile other(configPath() + QStringLiteral(".lock"));
    // Taken without waiting and held while the window is built. The constructor has to return all
    // the same, because nothing in this thread could release the lock while it waited.
    QVERIFY(other.tryLock(0));
    auto window = std::make_unique<DownloadManager>();
    QVERIFY(!QFile::exists(configPath()));
    // Runs the event loop, so a save that is tried again on a timer gets its chance and must still
    // find the lock taken.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(configPath()));
    other.unlock();
    QTRY_COMPARE(config(), configFor(downloads()));
    window.reset();
    QCOMPARE(config(), configFor(downloads()));
}

void TestDownloadManager::chooseFolder_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestDownloadManager::chooseFolder()
{
    QFETCH(bool, accept);
    QVERIFY(QDir().mkpath(downloads()));
    const QString chosen = home() + QStringLiteral("/chosen one");
    QVERIFY(QDir().mkpath(chosen));
    auto window = std::make_unique<DownloadManager>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QString title, startedIn;
    // answered records that the timer met the dialog once. It keeps a second tick from answering
    // again, and a click that opened no dialog from passing unnoticed.
    bool dirsOnly = false, keepsLinks = false, answered = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (answered || !dialog) {
            // Anything else, or a dialog that did not take the answer: give up.
            modal->close();
            return;
        }
        answered = true;
        title = dialog->windowTitle();
        startedIn = dialog->directory().absolutePath();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        keepsLinks = dialog->testOption(QFileDialog::DontResolveSymlinks);
        if (accept) {
            dialog->setDirectory(chosen);
            // QFileDialog declares accept() as protected, but it is public in QDialog. The call
            // through the base class still reaches QFileDialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
    });
    // Started before the click, which returns only when the dialog is closed. The timer fires
    // inside the dialog's own event loop.
    answer.start(20);
    find<QPushButton>(window.get(), "downloadFolderButton")->click();
    answer.stop();

    QVERIFY(answered);
    QCOMPARE(title, QStringLiteral("Select download destination"));
    QCOMPARE(startedIn, downloads());
    QVERIFY(dirsOnly);
    QVERIFY(keepsLinks);
    const QString folder = accept ? chosen : downloads();
    QCOMPARE(find<QLineEdit>(window.get(), "downloadFolder")->text(), QDir::toNativeSeparators(folder));
    // Already written before the window goes, so the choice does not depend on an orderly exit.
    // The same text must remain after the teardown below.
    QCOMPARE(config(), configFor(folder));
    window.reset();
    QCOMPARE(config(), configFor(folder));
}

void TestDownloadManager::startWaitsForTheOrder()
{
    const QByteArray content = seededBytes("w", 3 * BlockSize);
    OrderServer order({{QStringLiteral("Game"), {{QStringLiteral("w.bin"), content}}}});
    BoxAnswerer boxes;
    auto window = order.openWindow();
    auto *start = action(window.get(), "actionStart");
    // Nothing to start while the order is asked for: Start is off, and the
    // tray menu shares it.
    QVERIFY(!start->isEnabled());
    // Triggering a disabled action does nothing. The product list staying empty confirms that no
    // run began early.
    start->trigger();
    QVERIFY(window->productList().isEmpty());

    QTRY_COMPARE(window->productList().size(), 1);
    QVERIFY(start->isEnabled());
    start->trigger();
    QVERIFY(waitIdle(window.get()));
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(listtest::text(listtest::productRow(listtest::view(window.get()), 0), StateColumn), QStringLiteral("Finished"));
    QFile file(downloads() + QStringLiteral("/Game/w.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == content);
}

void TestDownloadManager::largeOrderListIsWhole()
{
    // Enough rows that building them one by one on screen would be felt;
    // every third product has two files.
    QList<TestProduct> products;
    // Products 0, 3 and so on up to 399 get a second file: 134 of them, so the list has 400
    // product rows and 534 file rows. Sizes grow with the position, from 100 to 499 bytes.
    for (int p = 0; p < 400; ++p) {
        TestProduct product{QStringLiteral("Product %1").arg(p), {{QStringLiteral("a%1.bin").arg(p), seededBytes("a", 100 + p)}}};
        if (p % 3 == 0)
            product.files.append({QStringLiteral("b%1.bin").arg(p), seededBytes("b", 50)});
        products << product;
    }
    OrderServer order(products);
    auto window = order.openWindow();
    // Attached before the order arrives, so the changes made to the model while it fills are
    // checked too, not only its final state.
    QAbstractItemModelTester tester(window->orderModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE_WITH_TIMEOUT(window->productList().size(), products.size(), 60000);

    auto *list = find<OrderView>(window.get(), "downloadList");
    QVERIFY(list->updatesEnabled());
    QVERIFY(list->isEnabled());
    QAbstractItemModel *model = list->model();
    QCOMPARE(model->rowCount(), products.size());
    for (int p = 0; p < products.size(); ++p) {
        const QModelIndex row = model->index(p, SelectColumn);
        QCOMPARE(row.data().toString(), products.at(p).name);
        QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->rowCount(row), products.at(p).files.size());
        for (int f = 0; f < model->rowCount(row); ++f)
            QCOMPARE(model->index(f, SelectColumn, row).data().toString(), products.at(p).files.at(f).name);
    }
    // The last row is on screen once scrolled to.
    QVERIFY(listtest::reveal(list, listtest::productRow(list, int(products.size()) - 1)));
    QCOMPARE(list->header()->sectionSize(SizeColumn), 75);
}

void TestDownloadManager::pauseDuringTheCheck()
{
    const int blocks = 64;
    const QByteArray content = seededBytes("c", blocks * BlockSize);
    OrderServer order({{QStringLiteral("Check"), {{QStringLiteral("c.bin"), content}}}});
    // An earlier run left the file with one damaged block.
    QByteArray onDisk = content;
    // Flips a single bit, so the file keeps its full size and only the checksum of block 40 can
    // reveal the damage.
    onDisk[40 * BlockSize] = char(onDisk[40 * BlockSize] ^ 1);
    QVERIFY(QDir().mkpath(downloads() + QStringLiteral("/Check")));
    {
        QFile file(downloads() + QStringLiteral("/Check/c.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(onDisk);
    }
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    ProductFile *file = window->productList().first()->files().first();
    // Set up before Start, since the check reports its progress from then on.
    QSignalSpy checked(file, &ProductFile::checksumProgress);

    action(window.get(), "actionStart")->trigger();
    QCOMPARE(file->stateText(), QStringLiteral("Checking"));
    auto *pause = action(window.get(), "actionPause");
    QVERIFY(pause->isEnabled());
    // Nothing runs the event loop between Start and Pause, so the pause comes while the check is
    // still under way.
    pause->trigger();
    QCOMPARE(file->stateText(), QStringLiteral("Paused"));
    QCOMPARE(window->productList().first()->stateText(), QStringLiteral("Paused"));
    QVERIFY(action(window.get(), "actionStart")->isEnabled());

    // The check reads on to its end; its result waits for the next start.
    QTRY_VERIFY(!checked.isEmpty() && checked.last().first().toInt() == blocks);
    QTest::qWait(100); // nothing to wait for: the check's end must start nothing
    QCOMPARE(file->stateText(), QStringLiteral("Paused"));
    // The check has found the damaged block by now, and yet no request may go out while the file
    // is paused.
    QCOMPARE(order.fileGets(), QList<QByteArray>());

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(file->stateText(), QStringLiteral("Finished"));
    // Only the damaged block was fetched.
    QCOMPARE(order.fileGets(), QList<QByteArray>{"/files/0/0 bytes=655360-671743"});
    QFile result(downloads() + QStringLiteral("/Check/c.bin"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QVERIFY(result.readAll() == content);
}

void TestDownloadManager::pausedCheckThenAnotherFolder()
{
    const QByteArray content = seededBytes("m", 32 * BlockSize);
    OrderServer order({{QStringLiteral("Moved"), {{QStringLiteral("m.bin"), content}}}});
    QVERIFY(QDir().mkpath(downloads() + QStringLiteral("/Moved")));
    // Ten good blocks and 22 filled with 'x', together the full 32 blocks. The check would find
    // the first ten complete in this folder, a result that means nothing for the other folder,
    // where no file exists.
    const QByteArray left = content.left(10 * BlockSize) + QByteArray(22 * BlockSize, 'x');
    {
        QFile file(downloads() + QStringLiteral("/Moved/m.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(left);
    }
    const QString other = home() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    action(window.get(), "actionStart")->trigger();
    // Leaves a check whose result belongs to the first folder. If the next start applied it to the
    // new one, the first ten blocks would not be fetched and the comparison of the moved file
    // would fail.
    action(window.get(), "actionPause")->trigger();

    // The user picks another folder while the check is paused.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&]() {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            dialog->setDirectory(other);
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    answer.start(20);
    find<QPushButton>(window.get(), "downloadFolderButton")->click();
    answer.stop();
    QCOMPARE(find<QLineEdit>(window.get(), "downloadFolder")->text(), QDir::toNativeSeparators(other));

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QFile moved(other + QStringLiteral("/Moved/m.bin"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QVERIFY(moved.readAll() == content);
    // The file of the first folder is left as it was.
    QFile first(downloads() + QStringLiteral("/Moved/m.bin"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QVERIFY(first.readAll() == left);
}

void TestDownloadManager::trayClickBringsTheWindowBack_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised") << true;
    QTest::newRow("hidden") << false;
}

void TestDownloadManager::trayClickBringsTheWindowBack()
{
    QFETCH(bool, minimised);
    DownloadManager window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Takes the active state away from the window. Without it the window could still be active,
    // and the last check would prove nothing about the click.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    if (minimised)
        window.showMinimized();
    else
        window.hide();

    emit trayIcon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void TestDownloadManager::trayToolTipTellsTheOutcome_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("oneFails");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("finished") << QString() << false << "Downloads are finished";
    QTest::newRow("one failed") << QString() << true << "Downloads ended, 1 product(s) failed";
    QTest::newRow("finished, German") << "de_DE" << false << "Downloads abgeschlossen";
    QTest::newRow("one failed, German") << "de_DE" << true << "Downloads beendet, 1 Produkt fehlgeschlagen";
    QTest::newRow("one failed, Slovak") << "sk_SK" << true << "Sťahovanie skončené, 1 produkt zlyhal";
}

void TestDownloadManager::trayToolTipTellsTheOutcome()
{
    QFETCH(QString, locale);
    QFETCH(bool, oneFails);
    QFETCH(QString, toolTip);
    std::unique_ptr<QTranslator> translator;
    if (!locale.isEmpty())
        translator = installTranslation(locale);
    // The third value is false when a product has to fail: its file then has no address to be
    // fetched from, while its size and checksums are still announced.
    OrderServer order({{QStringLiteral("First"), {{QStringLiteral("1.bin"), seededBytes("1", 5 * BlockSize)}}},
                       {QStringLiteral("Second"), {{QStringLiteral("2.bin"), seededBytes("2", BlockSize), !oneFails}}}});
    BoxAnswerer boxes;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    // Copied before the translator goes, as the window's texts may change with the language. The
    // comparison comes after the removal, so a mismatch does not leave the translator to later
    // steps.
    const QString shown = trayIcon->toolTip();
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    QCOMPARE(shown, toolTip);
    QVERIFY(boxes.shown.isEmpty());
}

void TestDownloadManager::freeSpaceOfAFolderNotMadeYet()
{
    // The folder will be made on the volume of its nearest existing parent:
    // a volume of its own where the system has one (tmpfs on /dev/shm).
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    // The other volume is used only if it exists, differs from the root's volume and can be
    // written to. Otherwise the ordinary temporary folder serves, where the test still holds but
    // tells less about the choice of volume.
    const bool ownVolume = shm.isValid() && shm.rootPath() != QDir::rootPath() && QFileInfo(shm.rootPath()).isWritable();
    QTemporaryDir volume(ownVolume ? shm.rootPath() + QStringLiteral("/orvane-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/orvane-XXXXXX"));
    QVERIFY(volume.isValid());
    const QString folder = volume.filePath(QStringLiteral("not made/yet"));
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written before the window is built, so the folder that does not exist comes from the
        // stored settings.
        file.write(configFor(folder));
    }
    QStringList askedFor;
    // Reports 1000 free bytes whatever the volume and notes which one was asked for. It refers to
    // askedFor, a local, so it must not be called after this test; cleanup() takes it out.
    setFreeSpaceProbe([&](const QString &drive) {
        askedFor << drive;
        return qint64(1000);
    });
    OrderServer order({{QStringLiteral("Big"), {{QStringLiteral("b.bin"), seededBytes("b", 2 * BlockSize)}}}});
    BoxAnswerer boxes;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    action(window.get(), "actionStart")->trigger();

    const QString drive = QStorageInfo(volume.path()).rootPath();
    // Exactly one question, and for the volume's root rather than for the missing folder.
    QCOMPARE(askedFor, QStringList{drive});
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.first().title, QStringLiteral("Not enough space on device"));
    // The file needs 2 * 16384 = 32768 bytes and 1000 are free. The missing 31768 bytes divided by
    // 1024 are 31.02 KB, so the text names what has to be freed and not the size of the download.
    QCOMPARE(boxes.shown.first().text,
             QStringLiteral("There is not enough space left on %1, please free at least 31.02KB of space to "
                            "start the download")
                 .arg(drive));
    QVERIFY(!window->productList().first()->isDownloading());
    // The space is checked before anything is made: a refused start leaves no empty folder behind.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestDownloadManager::sessionKeepsProductsApart()
{
    // Names without a letter the settings keys can hold: both make the key "_".
    OrderServer order({{QStringLiteral("游戏"), {{QStringLiteral("a.bin"), seededBytes("a", 100)}}},
                       {QStringLiteral("ゲーム"), {{QStringLiteral("b.bin"), seededBytes("b", 100)}}}});
    {
        auto window = order.openWindow();
        QTRY_COMPARE(window->productList().size(), 2);
        // Products arrive checked, so one click unchecks the first. Two products with different
        // states are needed to notice a mix-up.
        QVERIFY(listtest::clickCheckBox(listtest::view(window.get()), listtest::productRow(listtest::view(window.get()), 0)));
        window->close();
    }
    // One group for each product: the number after the "_" keeps them apart where the names
    // cannot. With a shared group, the second product's state would have replaced the first one's.
    QCOMPARE(config().count("<_.0."), 1);
    QCOMPARE(config().count("<_.1."), 1);
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    QVERIFY(!window->productList().at(0)->isChecked());
    QVERIFY(window->productList().at(1)->isChecked());
}

void TestDownloadManager::sessionOfAnEarlierVersionApplies()
{
    // An earlier version kept each product under its name as a key.
    const QByteArray earlier = " <Kept>\n"
                               "  <enabled>@Variant(AAAAAQAA)</enabled>\n"
                               " </Kept>\n";
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(configFor(downloads(), earlier));
    }
    // Kept stands second here, so its state can be found only by its name and not by its place in
    // the order.
    OrderServer order({{QStringLiteral("Other"), {{QStringLiteral("o.bin"), seededBytes("o", 100)}}},
                       {QStringLiteral("Kept"), {{QStringLiteral("k.bin"), seededBytes("k", 100)}}}});
    {
        auto window = order.openWindow();
        QTRY_COMPARE(window->productList().size(), 2);
        QVERIFY(window->productList().at(0)->isChecked());
        QVERIFY(!window->productList().at(1)->isChecked());
        // Checked again: the product's own group holds that from now on.
        QVERIFY(listtest::clickCheckBox(listtest::view(window.get()), listtest::productRow(listtest::view(window.get()), 1)));
        window->close();
    }
    // A third start with both groups in the file: the old one under the plain name still says
    // unchecked, and the product's newer group has to win.
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    QVERIFY(window->productList().at(1)->isChecked());
}

void TestDownloadManager::keyboardAndAccessibleNames()
{
    OrderServer order({{QStringLiteral("Game"), {{QStringLiteral("g.bin"), seededBytes("g", 2 * BlockSize)}}}});
    BoxAnswerer boxes;
    auto window = order.openWindow();
    // The model checked through the order's arrival and a whole run.
    QAbstractItemModelTester tester(window->orderModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(window->productList().size(), 1);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *list = find<OrderView>(window.get(), "downloadList");
    auto *bar = find<QToolBar>(window.get(), "toolBar");
    // The tool bar makes these buttons itself, so they are asked for by their action; the action
    // cannot take the focus.
    QWidget *start = bar->widgetForAction(action(window.get(), "actionStart"));
    QWidget *pause = bar->widgetForAction(action(window.get(), "actionPause"));

    // Tab goes through the commands, the list and the folder's controls;
    // Pause, off before a run, is passed over.
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);
    QList<QWidget *> reached;
    // Each Tab goes to whichever widget has the focus at that moment. Four steps lead back to
    // Start, which makes a full round: the folder's line edit is disabled and must not appear.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QCOMPARE(reached, (QList<QWidget *>{list, find<QPushButton>(window.get(), "downloadFolderButton"),
                                       find<QPushButton>(window.get(), "quitButton"), start}));
    // Turned on by hand, without a run, just to place it in the tab order. It is turned off again
    // before Start, so the run begins from the usual state.
    action(window.get(), "actionPause")->setEnabled(true);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pause);

    // Names for a screen reader: the list, the folder field (by its label),
    // each row by its name, each bar by its value.
    QCOMPARE(list->accessibleName(), QStringLiteral("Products of the order"));
    QAccessibleInterface *folder = QAccessible::queryAccessibleInterface(find<QLineEdit>(window.get(), "downloadFolder"));
    QVERIFY(folder);
    QCOMPARE(folder->text(QAccessible::Name), QStringLiteral("Download folder:"));
    action(window.get(), "actionPause")->setEnabled(false);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    const QModelIndex row = listtest::productRow(list, 0);
    QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Game"));
    QCOMPARE(listtest::cell(row, ProgressColumn).data(Qt::AccessibleTextRole).toString(), QStringLiteral("100%"));
    QCOMPARE(listtest::fileRow(list, 0, 0).siblingAtColumn(ProgressColumn).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("100%"));
    QVERIFY(boxes.shown.isEmpty());
}

void TestDownloadManager::geometryIsKept()
{
    {
        // The inner block ends the first window's life, and its destructor writes the size and the
        // columns for the second window to read.
        DownloadManager window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1111, 612);
        find<OrderView>(&window, "downloadList")->header()->resizeSection(SpeedColumn, 133);
        QTRY_COMPARE(window.size(), QSize(1111, 612));
    }
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the file directly, because config() leaves out the very group looked for.
        QVERIFY(file.readAll().contains(" <window>\n  <geometry>@Variant("));
    }
    DownloadManager window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1111, 612));
    QHeaderView *header = find<OrderView>(&window, "downloadList")->header();
    QCOMPARE(header->sectionSize(SpeedColumn), 133);
    // The rules of the columns hold whatever was kept.
    QCOMPARE(header->length(), find<OrderView>(&window, "downloadList")->viewport()->width());
    QCOMPARE(header->visualIndex(ActionColumn), 0);
}

void TestDownloadManager::skinReachesTheList()
{
    // A skin written for the list as it was: addressed by type, and its
    // bars inside it.
    OrderServer order({{QStringLiteral("Game"), {{QStringLiteral("g.bin"), seededBytes("g", 2 * BlockSize)}}}});
    BoxAnswerer boxes;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    action(window.get(), "actionStart")->trigger();
    // The finished run brings the bar to 100 percent, so its filled part covers the point sampled
    // below.
    QVERIFY(waitIdle(window.get()));
    qApp->setStyleSheet(QStringLiteral("QTreeWidget#downloadList { background-color: #123456; }\n"
                                       "QTreeWidget#downloadList QProgressBar::chunk { background-color: #00ff00; }"));
    auto *list = find<OrderView>(window.get(), "downloadList");
    QCoreApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage();
    // Taken off right after the picture and before the first comparison, so a mismatch cannot
    // leave the skin on the application for the tests that follow.
    qApp->setStyleSheet(QString());
    const QRect bar = list->visualRect(listtest::cell(listtest::productRow(list, 0), ProgressColumn));
    // A fifth of the way along the bar: inside its filled part, and away from the border and from
    // the middle.
    QCOMPARE(shot.pixelColor(QPoint(bar.left() + bar.width() / 5, bar.center().y())), QColor(0x00ff00));
    // Below the last row: the list's own background.
    QCOMPARE(shot.pixelColor(QPoint(list->viewport()->width() / 2, list->viewport()->height() - 3)), QColor(0x123456));
    QVERIFY(boxes.shown.isEmpty());
}

void TestDownloadManager::noticesInTheBackground_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<QStringList>("notices"); // title | text
    // Two products give two notices: the first product's own when it ends, then the outcome of the
    // run. The second product ends together with the run and has no notice of its own in either
    // row.
    QTest::newRow("every product finished")
        << false << false
        << QStringList{"Download finished | Download of 'Art & Book' has finished",
                       "Downloads are finished | Every selected product has been downloaded."};
    QTest::newRow("the first one failed")
        << true << false
        << QStringList{"Download failed | The download of 'Art & Book' failed. Press Start to try again.",
                       "Downloads ended with errors | These products failed: Art & Book. Press Start to try them again."};
    // The same run with a failure and the window active: the user can see the outcome there, so no
    // notice is expected at all.
    QTest::newRow("window in front") << true << true << QStringList();
}

void TestDownloadManager::noticesInTheBackground()
{
    QFETCH(bool, firstFails);
    QFETCH(bool, inFront);
    QFETCH(QStringList, notices);
    OrderServer order({{QStringLiteral("Art & Book"), {{QStringLiteral("R&D.pdf"), seededBytes("a", 3 * BlockSize)}}},
                       {QStringLiteral("Game"), {{QStringLiteral("g.bin"), seededBytes("g", 2 * BlockSize)}}}});
    // A 404 lets the first product fail while the second one still finishes, so the closing notice
    // has to name only the failed one.
    if (firstFails)
        order.fileAnswers.insert(QStringLiteral("0/0"), 404);
    BoxAnswerer boxes;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    // Another program's window in front, unless the window is.
    QWidget other;
    QWidget *front = inFront ? static_cast<QWidget *>(window.get()) : &other;
    front->show();
    front->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(front));

    QStringList shown;
    // Connected before Start. The list is compared as a whole, so the order of the notices and a
    // surplus one both matter.
    connect(window.get(), &DownloadManager::trayMessageShown, this,
            [&](const QString &title, const QString &text) { shown << title + QStringLiteral(" | ") + text; });
    QStringList titles;
    connect(window.get(), &QWidget::windowTitleChanged, this, [&](const QString &title) { titles << title; });
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(shown, notices);

    // The title carried the run's progress, and no longer does.
    QVERIFY(!titles.isEmpty());
    // Matches titles such as "0 % – DownloadManager". Only the first change is held against it;
    // the final title must be the plain one again.
    static const QRegularExpression progress(QStringLiteral("^\\d{1,3} % – DownloadManager$"));
    QVERIFY2(progress.match(titles.first()).hasMatch(), qPrintable(titles.first()));
    QCOMPARE(window->windowTitle(), QStringLiteral("DownloadManager"));
    // Names keep their "&" where they are shown.
    OrderView *list = listtest::view(window.get());
    QCOMPARE(listtest::text(listtest::productRow(list, 0), SelectColumn), QStringLiteral("Art & Book"));
    QCOMPARE(listtest::toolTip(listtest::fileRow(list, 0, 0), SelectColumn), QStringLiteral("R&D.pdf"));
    QVERIFY(boxes.shown.isEmpty());
}

// A finished order opened again: Start only verifies what is on disk, and
// the run's end leaves the commands as after any run.
void TestDownloadManager::reCheckRunEndsIdle()
{
    OrderServer order({{QStringLiteral("Done"), {{QStringLiteral("a.bin"), seededBytes("a", 3 * BlockSize)},
                                                 {QStringLiteral("b.bin"), seededBytes("b", 2 * BlockSize)}}}});
    BoxAnswerer boxes;
    {
        auto first = order.openWindow();
        QTRY_COMPARE(first->productList().size(), 1);
        action(first.get(), "actionStart")->trigger();
        QVERIFY(waitIdle(first.get()));
    }
    // Counted after the first run and its window are gone. The same number after the second run
    // proves that the files on disk were accepted as they are.
    const qsizetype fetched = order.fileGets().size();
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    auto *start = action(window.get(), "actionStart");
    auto *pause = action(window.get(), "actionPause");
    // Waits for the run's own signal instead of using waitIdle(), so the test knows that the run
    // really ended. The events processed after it let queued work reach the commands and the tool
    // tip.
    QSignalSpy ended(window->orderRun(), &OrderRun::runEnded);
    start->trigger();
    QVERIFY(pause->isEnabled());
    QVERIFY(ended.wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(order.fileGets().size(), fetched);
    QVERIFY(!pause->isEnabled());
    QVERIFY(!start->isEnabled()); // nothing left to do, as after any complete run
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Downloads are finished"));
    QCOMPARE(window->windowTitle(), QStringLiteral("DownloadManager"));
    QCOMPARE(listtest::text(listtest::productRow(listtest::view(window.get()), 0), StateColumn),
             QStringLiteral("Finished"));
    QVERIFY(boxes.shown.isEmpty());
}

void TestDownloadManager::trayToolTipAfterPause()
{
    OrderServer order({{QStringLiteral("Slow"), {{QStringLiteral("s.bin"), seededBytes("s", 4 * BlockSize)}}}});
    order.fileAnswers.insert(QStringLiteral("0/0"), 0); // never answers
    BoxAnswerer boxes;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    QCOMPARE(trayIcon->toolTip(), QString()); // nothing to say while idle
    action(window.get(), "actionStart")->trigger();
    // No speed yet: what the row says, no figures.
    QTRY_COMPARE(trayIcon->toolTip(), QStringLiteral("Slow: Downloading"));
    QCOMPARE(window->windowTitle(), QStringLiteral("0 % – DownloadManager"));
    action(window.get(), "actionPause")->trigger();
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Downloads paused"));
    QCOMPARE(window->windowTitle(), QStringLiteral("DownloadManager"));
    // Nothing comes back once paused.
    QTest::qWait(1500);
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Downloads paused"));
    QVERIFY(boxes.shown.isEmpty());
}

void TestDownloadManager::rowMenu()
{
    OrderServer order({{QStringLiteral("Ready"), {{QStringLiteral("r.bin"), seededBytes("r", 2 * BlockSize)}}},
                       {QStringLiteral("Broken"), {{QStringLiteral("x.bin"), seededBytes("x", 2 * BlockSize)}}},
                       {QStringLiteral("Busy"), {{QStringLiteral("w.bin"), seededBytes("w", 2 * BlockSize)}}},
                       {QStringLiteral("Last"), {{QStringLiteral("l.bin"), seededBytes("l", 2 * BlockSize)}}}});
    // Four products for four situations at once: the first finishes, the second fails, the third
    // is told to wait a minute, and the last fails when its turn comes. The waiting one holds the
    // run open, so the menus can be tried while it goes on.
    order.fileAnswers.insert(QStringLiteral("1/0"), 404);
    order.fileAnswers.insert(QStringLiteral("2/0"), 503);
    order.fileAnswers.insert(QStringLiteral("3/0"), 404);
    BoxAnswerer boxes;
    OpenedUrls opened;
    auto window = order.openWindow();
    QTRY_COMPARE(window->productList().size(), 4);
    OrderView *list = listtest::view(window.get());
    const QList<Product *> &products = window->productList();
    auto *pause = action(window.get(), "actionPause");
    const auto gets = [&](int product) {
        // The closing slash belongs to the prefix, so that product 1 would not also count the
        // files of a product 10.
        const QByteArray path = QByteArray("/files/") + QByteArray::number(product) + '/';
        const QList<QByteArray> all = order.fileGets();
        return int(std::count_if(all.cbegin(), all.cend(), [&](const QByteArray &get) { return get.startsWith(path); }));
    };

    action(window.get(), "actionStart")->trigger();
    const ProductFile *waiting = products.at(2)->files().first();
    QTRY_VERIFY_WITH_TIMEOUT(waiting->isWaiting(), 20000);
    // The run comes to the last product later; the failed one it passed.
    QCOMPARE(listtest::text(listtest::productRow(list, 3), StateColumn), QStringLiteral("Queued"));
    QCOMPARE(listtest::text(listtest::productRow(list, 1), StateColumn), QStringLiteral("Error"));
    // A running product's row, and a file that runs, offer nothing.
    QCOMPARE(openRowMenu(list, listtest::productRow(list, 2), false), QStringList());
    // A finished product's folder.
    QCOMPARE(openRowMenu(list, listtest::productRow(list, 0), false, QStringLiteral("Open Folder")),
             QStringList{"Open Folder"});
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(downloads() + QStringLiteral("/Ready"))});

    // The failed file while the run goes on: its product's turn comes after.
    order.fileAnswers.remove(QStringLiteral("1/0"));
    QCOMPARE(openRowMenu(list, listtest::fileRow(list, 1, 0), true, QStringLiteral("Retry now")),
             QStringList{"Retry now"});
    // The entry is still there but disabled: the retry is noted and cannot be asked for twice. The
    // file goes on counting as failed until the run gets to it, while its product already shows as
    // queued.
    QCOMPARE(openRowMenu(list, listtest::fileRow(list, 1, 0), false), QStringList{"Retry now (off)"});
    QVERIFY(products.at(1)->files().first()->hasFailed());
    QCOMPARE(listtest::text(listtest::productRow(list, 1), StateColumn), QStringLiteral("Queued"));

    // The waiting file tries at once.
    order.fileAnswers.remove(QStringLiteral("2/0"));
    // Taken before the retry. The default wait of QTRY_VERIFY is far shorter than the minute the
    // server asked for, so a new request within it can only come from the menu.
    const int busyGets = gets(2);
    QCOMPARE(openRowMenu(list, listtest::fileRow(list, 2, 0), false, QStringLiteral("Retry now")),
             QStringList{"Retry now"});
    QVERIFY(!waiting->isWaiting());
    QTRY_VERIFY(gets(2) > busyGets);
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(listtest::text(listtest::productRow(list, 1), StateColumn), QStringLiteral("Finished"));
    QCOMPARE(listtest::text(listtest::productRow(list, 2), StateColumn), QStringLiteral("Finished"));
    // Its 404 was still in place when the run reached it, which leaves a failed file for the retry
    // without a run below.
    QCOMPARE(listtest::text(listtest::productRow(list, 3), StateColumn), QStringLiteral("Error"));

    // With nothing running, a failed file's product runs alone.
    order.fileAnswers.remove(QStringLiteral("3/0"));
    // The first product is finished and still checked. Its count must not move, which shows that
    // the retry does not turn into a run over the whole order.
    const int readyGets = gets(0);
    QCOMPARE(openRowMenu(list, listtest::fileRow(list, 3, 0), true, QStringLiteral("Retry now")),
             QStringList{"Retry now"});
    QVERIFY(pause->isEnabled());
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(listtest::text(listtest::productRow(list, 3), StateColumn), QStringLiteral("Finished"));
    QCOMPARE(gets(0), readyGets);
    QVERIFY(boxes.shown.isEmpty());
}

void TestDownloadManager::queryFailure_data()
{
    // A plain text chooses the branch: "wait" and "retry" go on until the order arrives, "close"
    // and "window" end the program.
    QTest::addColumn<QString>("answer");
    QTest::newRow("the window asks again by itself") << "wait";
    QTest::newRow("Retry") << "retry";
    QTest::newRow("Close") << "close";
    QTest::newRow("the window closed") << "window";
}

void TestDownloadManager::queryFailure()
{
    QFETCH(QString, answer);
    OrderServer order({{QStringLiteral("Game"), {{QStringLiteral("g.bin"), seededBytes("g", BlockSize)}}}});
    // Set before the window opens, so that its very first query fails.
    order.queryDown = true;
    const auto queries = [&]() {
        int asked = 0;
        for (const HttpRequest &r : order.server.requests())
            asked += r.path.startsWith("/pakto.php/") ? 1 : 0;
        return asked;
    };
    auto window = order.openWindow();
    // The box appears without blocking the test, so the window behind it can be examined while the
    // question is open.
    QTRY_VERIFY(shownBox());
    QMessageBox *box = shownBox();
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowTitle(), QStringLiteral("Error while querying for order informations"));
    QCOMPARE(box->text(), QStringLiteral("Couldn't retrieve order informations"));
    auto *retry = qobject_cast<QPushButton *>(box->defaultButton());
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("Retry"));
    QAbstractButton *close = box->button(QMessageBox::Close);
    QVERIFY(close);
    QCOMPARE(box->buttons().size(), 2);
    QCOMPARE(statusText(window.get())->text(), QStringLiteral("The order query failed. Next try in 5 s."));
    // The busy cursor must be gone by now, or the user would face a question under a cursor that
    // says to wait.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!action(window.get(), "actionStart")->isEnabled());
    QCOMPARE(queries(), 1);

    if (answer == QLatin1String("close") || answer == QLatin1String("window")) {
        // Nothing can be done without the order: the program ends, the box
        // with it.
        QCOMPARE(runLoop([&]() { answer == QLatin1String("close") ? close->click() : void(window->close()); }), 0);
        QVERIFY(!shownBox());
        QVERIFY(!window->isVisible());
        return;
    }
    // Guarded because the box may be deleted or merely hidden when the order arrives, and both are
    // accepted below.
    const QPointer<QMessageBox> first(box);
    if (answer == QLatin1String("wait")) {
        // Still down at the first try of its own: the same box stays.
        QTRY_COMPARE_WITH_TIMEOUT(queries(), 2, 15000);
        QTRY_COMPARE(statusText(window.get())->text(), QStringLiteral("The order query failed. Next try in 10 s."));
        QCOMPARE(shownBox(), box);
        // The server recovers only after the second failure. The third query, 10 seconds later,
        // then succeeds without any click, which is why the wait below allows 20 seconds.
        order.queryDown = false;
    } else {
        order.queryDown = false;
        retry->click();
    }
    // The order arrives: the box has no question left.
    OrderView *list = listtest::view(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), 20000);
    QTRY_VERIFY(first.isNull() || !first->isVisible());
    QVERIFY(!shownBox());
    QCOMPARE(list->model()->rowCount(), 1);
    QVERIFY(action(window.get(), "actionStart")->isEnabled());
    QCOMPARE(statusText(window.get())->text(), QString());
    QVERIFY(!QApplication::overrideCursor());
    // Three queries when the window was left to itself: the first, the failed one after 5 seconds
    // and the good one after 10. With Retry there are two, so the click must not leave a timer
    // behind that asks again.
    QCOMPARE(queries(), answer == QLatin1String("wait") ? 3 : 2);
}

void TestDownloadManager::aboutNamesOrderAndLog()
{
    OrderServer order({{QStringLiteral("Game"), {{QStringLiteral("g.bin"), seededBytes("g", BlockSize)}}}});
    auto window = order.openWindow();
    BoxAnswerer boxes;
    // Opened without waiting for the server's answer, so the order number shown has to come from
    // the window's tag and not from the reply.
    action(window.get(), "actionAbout")->trigger();
    QCOMPARE(boxes.shown.size(), 1);
    const BoxAnswerer::Shown &about = boxes.shown.first();
    QCOMPARE(about.title, QStringLiteral("About"));
    QCOMPARE(about.text, QStringLiteral("Orvane Download Manager " ORVANE_TEST_VERSION));
    QCOMPARE(about.informative, QStringLiteral("Order: ORV 12345678\nLog file: ")
                                    + QDir::toNativeSeparators(dataFolderPath() + QStringLiteral("/log.txt")));
    QVERIFY(!about.informative.contains(QStringLiteral("AB12CD34")));
}

// Makes the QApplication and runs the tests. The moc file is included after it because the classes
// with Q_OBJECT, the test and OpenedUrls, are declared in this source file and not in a header.
QTEST_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
