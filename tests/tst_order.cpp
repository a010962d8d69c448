// The whole window against a local order: the query and its answers, the
// download of products from nginx, Start and Pause, the free-space check, the
// buttons at the end and the session. Message boxes are answered as a user
// would, and what they said is kept.
#include "core/host/appidentity.h"
#include "core/host/diskspace.h"
#include "gui/downloadmanager.h"
#include "core/log/logging.h"
#include "orderbuilder.h"
#include "gui/product.h"
#include "gui/productfile.h"
#include "gui/orderrun.h"
#include "gui/rowcolumns.h"
#include "support/listview.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/retrypolicy.h"
#include "support/boxanswerer.h"
#include "support/filesizelimit.h"
#include "support/fillingdisk.h"
#include "support/nginxserver.h"
#include "support/scriptedserver.h"
#include "support/showntext.h"
#include "support/testbytes.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <cstdio>


namespace {

// The test executable carries the tag ORV 12345678 AB12CD34 0001.
const QString replyPath = QStringLiteral("/pakto.php/ORV/12345678/AB12CD34/0001");


// Takes what the program hands to the desktop to open, instead of the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Holds the opened addresses in order with repeats kept, so a test can tell "opened once" from
    // "opened twice" by the size of the list.
    QList<QUrl> urls;
    // Qt finds the receiving slot by its name, so "open" must stay a slot that takes a QUrl. Only
    // the "file" scheme is redirected; any other scheme would still reach the desktop. The
    // destructor takes the registration back, so that no call goes to an object that is gone.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// Each test builds an order in three steps: makeOrder writes the product files, startServer puts
// nginx in front of them together with a reply built from them, and openWindow shows the window
// and sends the query. Tests that need an answer nginx would not give use a ScriptedServer with a
// reply written by hand instead. From there a test acts through the window's actions and list
// rows, waits with waitIdle, and compares cells, boxes, log and disk.
class TestOrder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, and init and cleanup around each test function and each of
    // its data rows. A row can therefore rely on a new home, a new web root and an empty list of
    // boxes, whatever the row before it did.
    void initTestCase();
    void init();
    void cleanup();

    void errorAnswers_data();
    void errorAnswers();
    void failedQueries_data();
    void failedQueries();
    void emptyOrder();
    void replySizeLimit_data();
    void replySizeLimit();
    void cutReplyKeepsWhatItHolds();
    void twoProductsDownloaded();
    void pauseThenStartResumes();
    void freeSpaceCheck_data();
    void freeSpaceCheck();
    void buttonsAtTheEnd();
    void launchOnlyWhatWasVerified_data();
    void launchOnlyWhatWasVerified();
    void launchAfterTheFileChanged_data();
    void launchAfterTheFileChanged();
    void productCheckBoxRules();
    void sessionRestored();
    void unsafeProductNamesStayInside();
    void failedFileLetsTheRunGoOn();
    void fileThatCannotStartIsPassedOver_data();
    void fileThatCannotStartIsPassedOver();
    void noRoomForTheNextFile();
    void diskFullDuringTheRun_data();
    void diskFullDuringTheRun();
    void collidingNamesKeepEveryFile();
    void hostileNamesLandSafely();

private:
    QString home() const { return m_home->path(); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }
    // An order folder under the nginx root: files/<product>/<file>, the reply
    // at the query address.
    void makeOrder(const QMap<QString, QMap<QString, QByteArray>> &products, const QString &json = QString());
    bool startServer(const QString &extra = QString());
    // The window of this executable's order, or of another tag window.
    std::unique_ptr<DownloadManager> openWindow(const std::optional<QByteArray> &tagWindow = std::nullopt);
    bool waitIdle(DownloadManager *window, int ms = 60000);
    QAction *action(DownloadManager *window, const char *name);
    QByteArray fileOnDisk(const QString &product, const QString &file) const;
    // The list's row of a product or of a file, and what its cells show.
    static QModelIndex rowOf(DownloadManager *window, const Product *product);
    // Gives an invalid index when the file belongs to none of the window's products.
    static QModelIndex rowOf(DownloadManager *window, const ProductFile *file);
    // Works for a Product and for a ProductFile alike: the overloads of rowOf pick the row, and
    // the column is applied to it afterwards.
    template<typename Item>
    static QString cellText(DownloadManager *window, const Item *item, int column)
    {
        return listtest::text(rowOf(window, item), column);
    }
    // The tool tip may be markup, so tests that compare its words pass it through shownText first.
    template<typename Item>
    static QString cellTip(DownloadManager *window, const Item *item, int column)
    {
        return rowOf(window, item).siblingAtColumn(column).data(Qt::ToolTipRole).toString();
    }
    // Value of the row's progress bar, or -1 when the cell holds none; 0 is therefore a bar that
    // stands at its start.
    static int barValue(DownloadManager *window, const QModelIndex &row);

    std::unique_ptr<QTemporaryDir> m_home;
    // Root of the web server: the product files lie under files/, and startServer adds the reply
    // at the path the program asks for.
    std::unique_ptr<QTemporaryDir> m_www;
    // Set by startServer and dropped in cleanup; it is null in the tests that talk to a
    // ScriptedServer.
    std::unique_ptr<NginxServer> m_nginx;
    // Made anew by init, so the boxes counted in a test are that test's own.
    std::unique_ptr<BoxAnswerer> m_boxes;
    // The bytes of the order by product and file name. They stay here when a test removes a file
    // from the web root, so what lands on disk can still be compared with what the order promised.
    QMap<QString, QMap<QString, QByteArray>> m_content;
    // Lives as long as the test object and is not replaced by init, unlike the folders above.
    QTemporaryDir m_logDir;
};

// Runs before the first test; a failure here makes Qt Test skip all of them. That is why a missing
// nginx is reported at this point, once, and not by each test that would need it.
void TestOrder::initTestCase()
{
    QVERIFY(windowtest::setUpProcess(m_logDir));
    // Short times keep the tests quick: a silent server counts as stalled after 1.5 seconds, and
    // the waits between attempts start at 20 ms and stop growing at 100 ms. The stalled query in
    // failedQueries has to use up its attempts within the 20 seconds that test allows.
    TransferTiming::current().stallTimeoutMs = 1500;
    TransferTiming::current().firstRetryDelayMs = 20;
    TransferTiming::current().longestRetryDelayMs = 100;
    if (NginxServer::executable().isEmpty())
        QFAIL("nginx is needed (scripts/install-deps installs it)");
}

// The home comes first, because the data folder checked two lines on must be there before a window
// keeps its config.xml in it. Assigning the new folders destroys the ones of the previous test.
void TestOrder::init()
{
    m_home = windowtest::freshHome();
    m_www = std::make_unique<QTemporaryDir>();
    QVERIFY(QFileInfo(dataFolderPath()).isDir());
    m_boxes = std::make_unique<BoxAnswerer>();
    m_content.clear();
}

// Qt Test calls this even when a check made the test return early, so state that outlives a test
// function is put back here and not at the end of the tests.
void TestOrder::cleanup()
{
    m_nginx.reset();
    m_boxes.reset();
    // The probe set by freeSpaceCheck refers to local variables of that function; it must not stay
    // installed after the function has returned.
    setFreeSpaceProbe({});
    // A test that stopped in the middle of a query may leave the override cursor on. With none set
    // the call does nothing.
    QApplication::restoreOverrideCursor();
}

// Writes the files of the order to disk but no reply; startServer builds that from the folder. It
// must therefore run before startServer, or the order will not list these files.
void TestOrder::makeOrder(const QMap<QString, QMap<QString, QByteArray>> &products, const QString &json)
{
    m_content = products;
    const QDir root(m_www->filePath(QStringLiteral("files")));
    for (auto p = products.begin(); p != products.end(); ++p) {
        QVERIFY(root.mkpath(p.key()));
        for (auto f = p.value().begin(); f != p.value().end(); ++f) {
            // The file object ends with each turn of the loop, which flushes and closes it, so the
            // content is complete before the server or the reply builder reads it.
            QFile out(root.filePath(p.key() + QLatin1Char('/') + f.key()));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(f.value());
        }
    }
    if (!json.isEmpty()) {
        QFile side(root.filePath(QStringLiteral("order.json")));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write(json.toUtf8());
    }
}

// The order of the steps matters. The server starts first, because its port is part of the file
// addresses in the reply and of the hosts the program asks. The reply is then built from the
// folder as it is now and stored as a plain file. A file removed after this call is still listed
// in the order but answered with 404, which several tests rely on.
bool TestOrder::startServer(const QString &extra)
{
    m_nginx = std::make_unique<NginxServer>();
    // The extra text goes in front of the location, so a test can pass a directive such as
    // "limit_rate 400k;" that then holds for the downloads.
    if (!m_nginx->start(m_www->path(), extra + QStringLiteral(" location /pakto.ws.php/ { return 200 'OK'; }")))
        return false;
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(m_nginx->port()), QStringLiteral("127.0.0.1:%1").arg(m_nginx->port()));
    OrderOptions options;
    options.baseUrl = m_nginx->url(QStringLiteral("/files"));
    // Files are cut into blocks of this size, and the last one may be shorter: 600000 bytes make
    // 36 full blocks and one of 10176 bytes, while a file of 1000 bytes is a single block.
    // Expected block counts and the byte bound in pauseThenStartResumes depend on it.
    options.blockSize = 16384;
    QString error;
    const QString folder = m_www->filePath(QStringLiteral("files"));
    if (!readOrderSideFile(folder, &options, &error))
        return false;
    QByteArray reply;
    if (!buildOrderReply(folder, options, &reply, &error))
        return false;
    // The leading slash is cut off because QTemporaryDir::filePath takes relative names only. The
    // last part of the address becomes the name of the reply file and the parts before it become
    // folders.
    QDir(m_www->path()).mkpath(QFileInfo(m_www->filePath(replyPath.mid(1))).path());
    QFile out(m_www->filePath(replyPath.mid(1)));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(reply);
    return true;
}

// Returns as soon as the query is sent; the answer arrives while events are processed. Callers
// therefore wait for the list to be enabled, for the products or for a message box before they
// look at the order. Without an argument the window uses the tag of the test executable.
std::unique_ptr<DownloadManager> TestOrder::openWindow(const std::optional<QByteArray> &tagWindow)
{
    auto window = std::make_unique<DownloadManager>(tagWindow);
    window->show();
    window->queryServers();
    return window;
}

// Finds the action by its object name. A wrong name gives null, which the callers use without a
// check, so renaming an action means changing the names here too.
QAction *TestOrder::action(DownloadManager *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

// Processes events until the run has ended and returns false if that takes longer than the given
// time. A window in which nothing was started also counts as idle, so the call has to come after
// the step that begins a run, such as triggering Start.
bool TestOrder::waitIdle(DownloadManager *window, int ms)
{
    // The run is over when no product is downloading and Pause is off.
    return QTest::qWaitFor([&]() {
        for (const Product *p : window->productList())
            if (p->isDownloading())
                return false;
        // Needed beside the loop: between two products none may be downloading for a moment
        // although the run is still on.
        return !action(window, "actionPause")->isEnabled();
    }, ms);
}

// A file that is missing and a file that is empty both give an empty array. Where an empty file is
// expected, its existence has to be checked separately, as twoProductsDownloaded does.
QByteArray TestOrder::fileOnDisk(const QString &product, const QString &file) const
{
    QFile in(downloads() + QLatin1Char('/') + product + QLatin1Char('/') + file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QModelIndex TestOrder::rowOf(DownloadManager *window, const Product *product)
{
    return listtest::productRow(listtest::view(window), window->orderRun()->indexOf(product));
}

// Searches by address, not by name, so two files with the same name in different products keep
// their own rows. The cast is there only because the list holds non-const pointers; the file is
// not changed.
QModelIndex TestOrder::rowOf(DownloadManager *window, const ProductFile *file)
{
    const QList<Product *> &products = window->productList();
    for (int p = 0; p < products.size(); ++p)
        if (const qsizetype f = products.at(p)->files().indexOf(const_cast<ProductFile *>(file)); f >= 0)
            return listtest::fileRow(listtest::view(window), p, int(f));
    return QModelIndex();
}

int TestOrder::barValue(DownloadManager *window, const QModelIndex &row)
{
    Q_UNUSED(window);
    const QVariant value = row.siblingAtColumn(ProgressColumn).data(OrderModel::ProgressValueRole);
    return value.isValid() ? value.toInt() : -1;
}

// The number of args selects the kind of reply: one is a plain error code, four are code, shown
// code, title and text, and none stands for a reply with a wrong start. The four known codes are
// expected with leading zeros, as in "0001", while an unknown code is expected bare, as in "7".
void TestOrder::errorAnswers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");
    const QString unknown = QStringLiteral("An error has occurred while querying the server, please try again later.");
    // The server's own text comes over plain HTTP: its markup is never rendered.
    const QString serverText = QStringLiteral("<b>Come back</b> <a href=\"http://elsewhere.example/\">tomorrow</a>.");
    QTest::newRow("invalid id")
        << QStringList{"1"} << "Invalid order Id"
        << "The order id provided by your download manager is invalid, try to download your download manager again."
        << "Error code: 0001";
    QTest::newRow("expired") << QStringList{"2"} << "Download expired"
                             << "Your download time has expired, please contact customer support." << "Error code: 0002";
    QTest::newRow("canceled") << QStringList{"3"} << "Canceled order"
                              << "Your order has been canceled and you can't download anymore." << "Error code: 0003";
    QTest::newRow("blocked")
        << QStringList{"4"} << "Blocked download manager"
        << "This download manager has been blocked for security reasons. Please redownload your download manager."
        << "Error code: 0004";
    QTest::newRow("custom") << QStringList{"65535", "42", "Shop closed", serverText} << "Shop closed" << serverText
                            << "Error code: 42";
    QTest::newRow("code 7") << QStringList{"7"} << "Unknown error" << unknown << "Error code: 7";
    QTest::newRow("code 0") << QStringList{"0"} << "Unknown error" << unknown << "Error code: 0";
    QTest::newRow("code -1") << QStringList{"-1"} << "Unknown error" << unknown << "Error code: -1";
    QTest::newRow("bad magic") << QStringList{} << "Error while querying for order informations"
                               << "Invalid data received"
                               << "Please check your connection settings and make sure you can access the internet";
}

// Serves one prepared reply and runs the real event loop, since the program is expected to end
// itself once the user has answered the box. The window is looked at afterwards: the box must be
// the only one, and no product may have been added.
void TestOrder::errorAnswers()
{
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, informative);
    QByteArray reply;
    if (args.isEmpty()) {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{QStringLiteral("orvdlm"), 0}.write(out); // only the case differs
    } else {
        OrderReply::ErrorAnswer answer;
        answer.code = args.at(0).toLongLong();
        if (args.size() == 4) {
            answer.shownCode = args.at(1).toLongLong();
            answer.title = args.at(2);
            answer.text = args.at(3);
        }
        reply = buildErrorReply(answer);
    }
    ScriptedServer server([&](const HttpRequest &) { return ScriptedServer::response(200, reply); });
    // The second host points to port 1, where nothing is expected to answer; only the first one
    // has a server behind it here.
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:1"));
    auto window = openWindow();
    // Without this timer a program that does not quit would hang the test. After 30 seconds the
    // loop ends with 99, and the comparison with 0 fails.
    QTimer guard;
    connect(&guard, &QTimer::timeout, qApp, []() { QCoreApplication::exit(99); });
    guard.start(30000);
    QCOMPARE(QApplication::exec(), 0); // the answer ends the program
    // Checks the address built from the tag, not just that some request arrived, because the
    // scripted server gives the same reply to any path.
    QCOMPARE(server.requests().first().path, replyPath.toUtf8());
    QCOMPARE(m_boxes->shown.size(), 1);
    QCOMPARE(m_boxes->shown.first().title, title);
    QCOMPARE(m_boxes->shown.first().text, text);
    // Title and text of the "custom" row are the server's own, with a link and bold markup in
    // them. The box must be set to plain text, so these show as characters.
    QVERIFY(m_boxes->shown.first().plainText);
    QCOMPARE(m_boxes->shown.first().informative, informative);
    QVERIFY(window->productList().isEmpty());
}

void TestOrder::failedQueries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not found") << "404";
    QTest::newRow("refused") << "refused";
    QTest::newRow("no answer") << "stall";
    // A copy that carries no tag asks for an empty address.
    QTest::newRow("untagged") << "untagged";
}

// Four different causes have to end in the same message. The answer lambda serves only the 404 and
// the stalled row; a refused connection does not reach this server, and the untagged copy must not
// send a request at all.
void TestOrder::failedQueries()
{
    QFETCH(QString, kind);
    ScriptedServer server([&](const HttpRequest &) {
        return kind == QLatin1String("404") ? ScriptedServer::response(404, "nope") : Script{ScriptStep::stall()};
    });
    quint16 port = server.port();
    // Listening for a moment yields a port number that was free, and the end of the block closes
    // it again. A connection to that port is then refused at once and does not run into a timeout.
    if (kind == QLatin1String("refused")) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = closed.serverPort();
    }
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("127.0.0.1:1"));
    const bool untagged = kind == QLatin1String("untagged");
    auto window = untagged ? openWindow(QByteArray(75, '\0')) : openWindow();
    // The limit covers the slowest row, in which the server stays silent until the stall time has
    // passed for each attempt.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    QCOMPARE(m_boxes->shown.first().title, QStringLiteral("Error while querying for order informations"));
    QCOMPARE(m_boxes->shown.first().text, QStringLiteral("Couldn't retrieve order informations"));
    QCOMPARE(m_boxes->shown.first().informative,
             QStringLiteral("Please check your connection settings and make sure you can access the internet"));
    if (untagged) {
        QVERIFY(window->tag().process.isEmpty());
        QVERIFY(server.requests().isEmpty());
        QVERIFY(logText().contains(QStringLiteral(" : \"Querying url ''\" \n")));
    }
    // The list stays empty; the status bar says what happened (the box's
    // buttons are the window test's).
    QVERIFY(!listtest::view(window.get())->isEnabled());
    QVERIFY(window->statusBar()->findChild<QLabel *>()->text().startsWith(QStringLiteral("The order query failed.")));
    // The override cursor set for the query must also go when the query fails, or the pointer
    // would look busy for good.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(logText().contains(QStringLiteral("FATAL : DownloadManager::parseOrvaneQuery (): downloadmanager : line ")));
}

// An order without products is a valid answer, not a failure: the list becomes usable with no rows
// and the status line stays blank. The folder is made by hand, since makeOrder is not called and
// the reply is built from it.
void TestOrder::emptyOrder()
{
    QDir(m_www->path()).mkpath(QStringLiteral("files"));
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    OrderView *list = listtest::view(window.get());
    QTRY_VERIFY(list->isEnabled());
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(window->statusBar()->findChild<QLabel *>()->text(), QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_nginx->accessLog().filter(QStringLiteral("/css/")).isEmpty()); // no skin asked for
    QVERIFY(!action(window.get(), "actionDebug_CSS")->isEnabled());
}

void TestOrder::replySizeLimit_data()
{
    QTest::addColumn<qint64>("size"); // -1: a stream without end
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at the limit") << answerlimits::OrderReply << true;
    QTest::newRow("one byte over") << answerlimits::OrderReply + 1 << false;
    QTest::newRow("without end") << qint64(-1) << false;
}

// The limit is inclusive: a reply of exactly that length is still read, one byte more is refused.
// The rows differ in length only, as the order at the front is the same valid one, so a refusal
// can have no other cause.
void TestOrder::replySizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    // A reply of one product, padded behind its last record.
    QByteArray reply;
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        OrderReply::OrderHead{false, QString(), 1}.write(out);
        OrderReply::ProductRecord{QStringLiteral("Big order"), 4, QString(), 1}.write(out);
        FileRecord file;
        file.name = QStringLiteral("f.bin");
        // Nothing needs to answer at this address; the test looks at the order but does not start
        // a download.
        file.urls = {QStringLiteral("http://127.0.0.1:1/f.bin")};
        file.size = 4;
        file.checksums = DigestList::encode(4, {QCryptographicHash::hash("data", QCryptographicHash::Sha1)});
        file.write(out);
    }
    // Fills the reply up to the wanted total, so the bytes already written count towards the
    // limit. In the accepted row this tail behind the last record must be ignored.
    if (size > 0)
        reply.append(QByteArray(size - reply.size(), '\0'));
    ScriptedServer server([&](const HttpRequest &) {
        // Without a Content-Length the program cannot know the size beforehand and has to count
        // what comes in. The stream offers 1 GiB, far more than a program that stops at the limit
        // would take.
        if (size < 0)
            return Script{ScriptStep::send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"),
                          ScriptStep::stream(qint64(1) << 30)};
        return ScriptedServer::response(200, reply);
    });
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:1"));
    // Remembers where the log stands, so that a message written by an earlier row cannot satisfy
    // the check at the end.
    const qsizetype logStart = logText().size();
    auto window = openWindow();
    OrderView *list = listtest::view(window.get());
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), 20000);
        QCOMPARE(window->productList().size(), 1);
        QVERIFY(m_boxes->shown.isEmpty());
        return;
    }
    // The failure of a broken reply, and the limit in the log.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    QCOMPARE(m_boxes->shown.first().text, QStringLiteral("Couldn't retrieve order informations"));
    QVERIFY(window->productList().isEmpty());
    QVERIFY(!list->isEnabled());
    QVERIFY(logText().mid(logStart).contains(QStringLiteral("longer than the limit of %1 bytes").arg(answerlimits::OrderReply)));
    // The connection has to be closed by the program, not just left unread. The bound on the bytes
    // sent then shows that it stopped near the limit; the extra 32 MiB leave room for data already
    // on its way in buffers.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 10000);
    QVERIFY2(server.bytesSent() < answerlimits::OrderReply + (qint64(32) << 20),
             qPrintable(QString::number(server.bytesSent())));
}

// The heads announce five million products and three million files, but the data ends after one of
// each. The reader must go by the records it really finds: no failure, no rows for records that
// are not there, just one product with one file.
void TestOrder::cutReplyKeepsWhatItHolds()
{
    QByteArray reply;
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        OrderReply::OrderHead{false, QString(), 5000000}.write(out);
        OrderReply::ProductRecord{QStringLiteral("Only one"), 10, QString(), 3000000}.write(out);
        FileRecord file;
        file.name = QStringLiteral("a.bin");
        file.write(out);
    }
    ScriptedServer server([&](const HttpRequest &) { return ScriptedServer::response(200, reply); });
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:1"));
    auto window = openWindow();
    OrderView *list = listtest::view(window.get());
    QTRY_VERIFY(list->isEnabled());
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(window->productList().first()->files().size(), 1);
}

// The plain run from beginning to end. The sizes are no multiples of 16384, so each file with
// content ends in a short block: 300000 bytes are 18 full blocks and 5088 bytes. The empty file
// sorts to the front of its product and has to be created although there is nothing to fetch for
// it.
void TestOrder::twoProductsDownloaded()
{
    makeOrder({{QStringLiteral("Alpha"), {{QStringLiteral("a1.bin"), seededBytes("a1", 300000)},
                                          {QStringLiteral("a2.bin"), seededBytes("a2", 70000)},
                                          {QStringLiteral("0-empty.txt"), QByteArray("")}}},
               {QStringLiteral("Beta"), {{QStringLiteral("b.bin"), seededBytes("b", 200001)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    for (auto p = m_content.begin(); p != m_content.end(); ++p)
        for (auto f = p.value().begin(); f != p.value().end(); ++f)
            QVERIFY2(QFileInfo::exists(downloads() + QLatin1Char('/') + p.key() + QLatin1Char('/') + f.key())
                         && fileOnDisk(p.key(), f.key()) == f.value(),
                     qPrintable(f.key()));
    for (const Product *p : window->productList())
        QCOMPARE(cellText(window.get(), p, StateColumn), QStringLiteral("Finished"));
    // With all files complete there is nothing left to start or to pause, so both buttons are off,
    // while the product itself can be selected again.
    QVERIFY(!action(window.get(), "actionStart")->isEnabled());
    QVERIFY(!action(window.get(), "actionPause")->isEnabled());
    QVERIFY(window->productList().first()->isSelectable());
    QVERIFY(listtest::cell(rowOf(window.get(), window->productList().first()), SelectColumn).flags() & Qt::ItemIsUserCheckable);
    // The move to the next product happens once; the offscreen platform has
    // no system tray, so no balloon can show here.
    QCOMPARE(logText().count(QStringLiteral(" : Starting next download \n")), 1);
    QVERIFY(logText().contains(QStringLiteral("All product finished downloading")));
}

// A pause in the middle of a file must keep its finished blocks. The rate limit makes the moment
// reachable: at 400 KiB a second the first file takes about one and a half seconds, and three
// blocks, 49152 bytes, are there after a small part of that.
void TestOrder::pauseThenStartResumes()
{
    makeOrder({{QStringLiteral("Slow"), {{QStringLiteral("1.bin"), seededBytes("s1", 600000)},
                                         {QStringLiteral("2.bin"), seededBytes("s2", 50000)}}}});
    QVERIFY2(startServer(QStringLiteral("limit_rate 400k;")), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();
    action(window.get(), "actionStart")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(product->files().first()->doneBlocks() >= 3, 20000);
    action(window.get(), "actionPause")->trigger();
    QCOMPARE(cellText(window.get(), product, StateColumn), QStringLiteral("Paused"));
    QVERIFY(action(window.get(), "actionStart")->isEnabled());
    QVERIFY(rowOf(window.get(), product).flags() & Qt::ItemIsUserCheckable);
    // Pausing already stores the session; the file must not have to wait for the window to close.
    QVERIFY(QFile::exists(dataFolderPath() + QStringLiteral("/config.xml")));

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QVERIFY(fileOnDisk(QStringLiteral("Slow"), QStringLiteral("1.bin")) == m_content["Slow"]["1.bin"]);
    QVERIFY(fileOnDisk(QStringLiteral("Slow"), QStringLiteral("2.bin")) == m_content["Slow"]["2.bin"]);
    // The second start of the first file asked only for what was missing.
    const QStringList gets = m_nginx->accessLog().filter(QStringLiteral("GET /files/Slow/1.bin"));
    // One request for each start. The second has to carry a byte range, which the server's log
    // shows in quotes.
    QCOMPARE(gets.size(), 2);
    QVERIFY2(gets.last().contains(QStringLiteral("\"bytes=")), qPrintable(gets.last()));
    // A block cut off by the pause is fetched again from its beginning, so a little more than the
    // file may be sent. The bound is two blocks above the size, 632768 bytes; starting over from
    // zero after a later pause would exceed it.
    QVERIFY(m_nginx->bytesServed(QStringLiteral("/files/Slow/1.bin")) < 600000 + 2 * 16384);
}

void TestOrder::freeSpaceCheck_data()
{
    QTest::addColumn<qint64>("shortBy"); // free = needed - shortBy; -1: unknown
    QTest::newRow("needed above free") << qint64(1000);
    QTest::newRow("needed equal to free") << qint64(0);
    QTest::newRow("free space unknown") << qint64(-1);
}

// The order needs 40000 bytes. With 39000 free the start is refused, with exactly 40000 it goes
// ahead, and with an unknown amount it goes ahead too, because a failed probe must not block a
// download.
void TestOrder::freeSpaceCheck()
{
    QFETCH(qint64, shortBy);
    makeOrder({{QStringLiteral("P"), {{QStringLiteral("f.bin"), seededBytes("f", 40000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    QString askedFor;
    // Keeps the drive it was asked about, as the message has to name that same drive. The lambda
    // refers to local variables and is removed in cleanup.
    setFreeSpaceProbe([&](const QString &drive) {
        askedFor = drive;
        return shortBy < 0 ? qint64(-1) : 40000 - shortBy;
    });
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    action(window.get(), "actionStart")->trigger();
    if (shortBy > 0) {
        // No wait is needed: the check and its box are done inside trigger(), so the answer is
        // already recorded when it returns. The box names the shortfall, 1000 bytes, and not the
        // size of the order.
        QCOMPARE(m_boxes->shown.size(), 1);
        QCOMPARE(m_boxes->shown.first().title, QStringLiteral("Not enough space on device"));
        QCOMPARE(m_boxes->shown.first().text,
                 QStringLiteral("There is not enough space left on %1, please free at least 1000.00B of space to start the download")
                     .arg(askedFor));
        QVERIFY(!window->productList().first()->isDownloading());
        // Gives a download that was started by mistake time to reach the server before its log is
        // read.
        QTest::qWait(200);
        QVERIFY(m_nginx->accessLog().filter(QStringLiteral("/files/")).isEmpty());
        return;
    }
    QVERIFY(waitIdle(window.get()));
    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(fileOnDisk(QStringLiteral("P"), QStringLiteral("f.bin")) == m_content["P"]["f.bin"]);
}

// The button follows the files of the product, and the case of the ending does not matter:
// setup.EXE gives Launch and disk.ISO gives Burn. In Docs the names a.exe.txt and c.iso.zip only
// contain such endings, and the product gets Open Folder even though b.exe lies among its files.
void TestOrder::buttonsAtTheEnd()
{
    makeOrder({{QStringLiteral("Game"), {{QStringLiteral("setup.EXE"), seededBytes("g", 3000)},
                                         {QStringLiteral("readme.txt"), seededBytes("r", 100)}}},
               {QStringLiteral("Disc"), {{QStringLiteral("disk.ISO"), seededBytes("d", 5000)}}},
               {QStringLiteral("Docs"), {{QStringLiteral("a.exe.txt"), seededBytes("x", 10)},
                                         {QStringLiteral("b.exe"), seededBytes("y", 10)},
                                         {QStringLiteral("c.iso.zip"), seededBytes("z", 10)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 3);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QStringList buttons;
    for (const Product *p : window->productList()) {
        buttons << cellText(window.get(), p, ActionColumn);
        QVERIFY(rowOf(window.get(), p).siblingAtColumn(ActionColumn).data(OrderModel::ActionEnabledRole).toBool());
    }
    // Reply order is the folder order: Disc, Docs, Game.
    QCOMPARE(buttons, (QStringList{"Burn", "Open Folder", "Launch"}));
}

void TestOrder::launchOnlyWhatWasVerified_data()
{
    QTest::addColumn<bool>("dataFileServed");
    QTest::addColumn<bool>("finishedBefore"); // a first run without the data file
    QTest::newRow("every file verified") << true << false;
    QTest::newRow("a data file failed") << false << false;
    QTest::newRow("a data file failed after a finished run") << false << true;
}

// An installer may be opened only if all the checked files of its product were verified, because
// it may read the ones beside it. In two rows data.bin fails while setup.exe arrives whole, and
// nothing may be opened in either.
void TestOrder::launchOnlyWhatWasVerified()
{
    QFETCH(bool, dataFileServed);
    QFETCH(bool, finishedBefore);
    makeOrder({{QStringLiteral("Game"), {{QStringLiteral("data.bin"), seededBytes("d", 50000)},
                                         {QStringLiteral("setup.exe"), seededBytes("s", 3000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    // Removed after the reply was built, so the order still lists the file and its download fails
    // with 404.
    if (!dataFileServed)
        QVERIFY(QFile::remove(m_www->filePath(QStringLiteral("files/Game/data.bin"))));
    // Created before the window and so destroyed after it: whatever the window opens during the
    // test ends up in this list and not on the desktop.
    OpenedUrls opened;
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *game = window->productList().first();
    OrderView *list = listtest::view(window.get());
    const QModelIndex row = listtest::productRow(list, 0);
    // The first run leaves data.bin out and ends as Finished with the installer alone. Checking
    // the file again makes the second run fail on it, and the earlier success must not count for
    // opening any more.
    if (finishedBefore) {
        game->files().at(0)->setChecked(false);
        action(window.get(), "actionStart")->trigger();
        QVERIFY(waitIdle(window.get()));
        QCOMPARE(cellText(window.get(), game, StateColumn), QStringLiteral("Finished"));
        game->files().at(0)->setChecked(true);
    }
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    // The installer itself arrived whole either way.
    QVERIFY(fileOnDisk(QStringLiteral("Game"), QStringLiteral("setup.exe")) == m_content["Game"]["setup.exe"]);
    QCOMPARE(cellText(window.get(), game, StateColumn), dataFileServed ? QStringLiteral("Finished") : QStringLiteral("Error"));

    // Every way of opening it opens it once, and only what was verified: a
    // double click on the row, Enter, the button, a double click on the
    // button, and the call itself.
    const int each = dataFileServed ? 1 : 0;
    QVERIFY(listtest::doubleClick(list, row));
    QCOMPARE(opened.urls.size(), each);
    QVERIFY(listtest::pressKey(list, listtest::cell(row, StateColumn), Qt::Key_Return));
    QCOMPARE(opened.urls.size(), 2 * each);
    // After an earlier finished run the button keeps its text but is disabled; a product that has
    // not finished yet has no text there at all.
    QCOMPARE(listtest::text(row, ActionColumn), dataFileServed || finishedBefore ? QStringLiteral("Launch") : QString());
    QCOMPARE(listtest::cell(row, ActionColumn).data(OrderModel::ActionEnabledRole).toBool(), dataFileServed);
    QVERIFY(listtest::clickButton(list, row));
    QCOMPARE(opened.urls.size(), 3 * each);
    // A double click on the button is two clicks for the mouse but must open the installer once,
    // so the count rises by one and not by two.
    QVERIFY(listtest::doubleClick(list, listtest::cell(row, ActionColumn)));
    QCOMPARE(opened.urls.size(), 4 * each);
    // A file's row opens nothing.
    QVERIFY(listtest::doubleClick(list, listtest::fileRow(list, 0, 1)));
    // Called directly, past the list and its disabled button: the refusal has to be in the product
    // too, not just in the view.
    game->launch();
    const QUrl installer = QUrl::fromLocalFile(downloads() + QStringLiteral("/Game/setup.exe"));
    const QList<QUrl> expected = dataFileServed ? QList<QUrl>(5, installer) : QList<QUrl>();
    QCOMPARE(opened.urls, expected);
}

void TestOrder::launchAfterTheFileChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another file moved over the installer") << "move";
    QTest::newRow("the installer written in place") << "write";
    QTest::newRow("a data file removed") << "remove";
}

// Files can change on disk between the run and the click. The product must notice this from the
// files themselves, go through a check that fetches what no longer matches, and only then open the
// installer the user asked for.
void TestOrder::launchAfterTheFileChanged()
{
    QFETCH(QString, change);
    makeOrder({{QStringLiteral("Game"), {{QStringLiteral("data.bin"), seededBytes("d", 50000)},
                                         {QStringLiteral("setup.exe"), seededBytes("s", 3000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    OpenedUrls opened;
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    OrderView *list = listtest::view(window.get());
    const QModelIndex game = listtest::productRow(list, 0);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(listtest::text(game, StateColumn), QStringLiteral("Finished"));

    // After the run, in a later tick of the system's file clock.
    const QString setup = downloads() + QStringLiteral("/Game/setup.exe");
    // File times move in steps of the system clock. A change made in the same step as the
    // verification would carry the same time and could not be told from it, so a helper file is
    // rewritten until its change time is later than the installer's.
    const QDateTime verifiedAt = QFileInfo(setup).metadataChangeTime();
    QVERIFY(QTest::qWaitFor([&]() {
        QFile tick(downloads() + QStringLiteral("/tick"));
        return tick.open(QIODevice::WriteOnly) && tick.write("t") == 1 && tick.flush()
            && QFileInfo(tick.fileName()).metadataChangeTime() > verifiedAt;
    }, 5000));
    // The replacement has the same length as the installer, 3000 bytes, so the size gives nothing
    // away. std::rename is used because it puts the file over an existing one, which QFile::rename
    // refuses to do.
    if (change == QLatin1String("move")) {
        QFile other(downloads() + QStringLiteral("/other.exe"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QVERIFY(other.write(QByteArray(3000, 'x')) == 3000);
        other.close();
        QVERIFY(std::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(setup).constData()) == 0);
    } else if (change == QLatin1String("write")) {
        // ReadWrite keeps the content, so just the first 7 bytes change and the length stays 3000.
        QFile file(setup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write("MZ evil") == 7);
    } else {
        // The installer itself is untouched here; a missing file beside it is enough to hold back
        // the opening.
        QVERIFY(QFile::remove(downloads() + QStringLiteral("/Game/data.bin")));
    }

    // Not opened at once: checked again first, and what is on disk is the
    // order's again; then the click's request is served, once.
    QVERIFY(listtest::doubleClick(list, game));
    QCOMPARE(opened.urls, QList<QUrl>());
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(listtest::text(game, StateColumn), QStringLiteral("Finished"));
    QVERIFY(fileOnDisk(QStringLiteral("Game"), QStringLiteral("setup.exe")) == m_content["Game"]["setup.exe"]);
    QVERIFY(fileOnDisk(QStringLiteral("Game"), QStringLiteral("data.bin")) == m_content["Game"]["data.bin"]);
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(setup)});
    // Verified again: the next double click opens it straight away.
    QVERIFY(listtest::doubleClick(list, game));
    QCOMPARE(opened.urls, (QList<QUrl>(2, QUrl::fromLocalFile(setup))));
}

// Clicks and keys go through the list as a user's would, and the product's own state is compared
// after each step. The order of the steps counts, because the first change of the product's box
// behaves differently from the later ones.
void TestOrder::productCheckBoxRules()
{
    makeOrder({{QStringLiteral("P"), {{QStringLiteral("1.bin"), seededBytes("1", 100)},
                                      {QStringLiteral("2.bin"), seededBytes("2", 100)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();
    OrderView *list = listtest::view(window.get());
    const QModelIndex row = listtest::productRow(list, 0);
    // The first change is only recorded; the files keep their states.
    QVERIFY(listtest::clickCheckBox(list, row));
    QVERIFY(!product->isChecked());
    QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(product->files().at(0)->isChecked() && product->files().at(1)->isChecked());
    // Later ones check or uncheck every file, by Space as by a click.
    QVERIFY(listtest::pressKey(list, listtest::cell(row, SizeColumn), Qt::Key_Space));
    QVERIFY(product->isChecked());
    QVERIFY(listtest::clickCheckBox(list, row));
    QVERIFY(!product->files().at(0)->isChecked() && !product->files().at(1)->isChecked());
    // Only checked files count towards the total, so a product with all its files unchecked has no
    // blocks.
    QCOMPARE(product->totalBlocks(), 0);
    // A file's own box, by a click and by Space.
    QVERIFY(listtest::clickCheckBox(list, listtest::fileRow(list, 0, 1)));
    QVERIFY(product->files().at(1)->isChecked() && !product->files().at(0)->isChecked());
    QVERIFY(listtest::pressKey(list, listtest::fileRow(list, 0, 1), Qt::Key_Space));
    QVERIFY(!product->files().at(1)->isChecked());
    QCOMPARE(product->totalBlocks(), 0);
    // Unchecking enabled Start again.
    QVERIFY(action(window.get(), "actionStart")->isEnabled());
}

// Opens the same order twice with the same home. The first window stores the user's choice when it
// closes, and the second has to find it again by product.
void TestOrder::sessionRestored()
{
    makeOrder({{QStringLiteral("A B"), {{QStringLiteral("1.bin"), seededBytes("1", 100)}}},
               {QStringLiteral("A_B"), {{QStringLiteral("2.bin"), seededBytes("2", 100)}}},
               {QStringLiteral("Kept"), {{QStringLiteral("3.bin"), seededBytes("3", 100)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    {
        auto window = openWindow();
        QTRY_COMPARE(window->productList().size(), 3);
        QVERIFY(listtest::clickCheckBox(listtest::view(window.get()), rowOf(window.get(), window->productList().at(2)))); // "Kept" unchecked
        window->close();
    }
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 3);
    const Product *kept = window->productList().at(2);
    QVERIFY(!kept->isChecked());
    QCOMPARE(rowOf(window.get(), kept).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(kept->files().first()->isChecked()); // restoring the product does not reach its files
    // "A B" and "A_B" make the same key, yet each has a group of its own.
    QFile config(dataFolderPath() + QStringLiteral("/config.xml"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray stored = config.readAll();
    // The group name is the cleaned product name, the position in the order and eight hex digits.
    // "A B" comes first and "A_B" second, so the two have the positions 0 and 1 and do not
    // overwrite each other.
    QCOMPARE(stored.count("<A_B.0."), 1);
    QCOMPARE(stored.count("<A_B.1."), 1);
    // Pins the exact text in the file, so a change to the stored form, which would make existing
    // sessions unreadable, shows up here.
    const QRegularExpression keptGroup(QStringLiteral("<Kept\\.2\\.[0-9a-f]{8}>\n  <enabled>@Variant\\(AAAAAQAA\\)</enabled>"));
    QVERIFY2(keptGroup.match(QString::fromUtf8(stored)).hasMatch(), stored.constData());
}

// Product names come from the server and become folder names. The test starts the products
// directly and compares the home folder before and after: nothing new may appear beside Downloads.
void TestOrder::unsafeProductNamesStayInside()
{
    // Names whose cleaned form would leave the download folder.
    QByteArray reply;
    // The reply is captured by reference and filled in further down, because the file addresses in
    // it need the port of this server. It has to be complete before the window asks for it.
    ScriptedServer server([&](const HttpRequest &r) {
        if (r.path == "/f.bin")
            return ScriptedServer::serve("data", r);
        if (r.path.startsWith("/pakto.php/"))
            return ScriptedServer::response(200, reply);
        return ScriptedServer::response(200, "OK");
    });
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        // The names "..", "?." and " .. " all clean to "_", and the device name CON becomes
        // "_CON". The sorted list below puts "_ (2)" in front of "_CON" because a space sorts
        // before a letter.
        const QStringList names = {QStringLiteral(".."), QStringLiteral("?."), QStringLiteral("CON"),
                                   QStringLiteral(" .. ")};
        OrderReply::OrderHead{false, QString(), quint64(names.size())}.write(out);
        for (const QString &name : names) {
            OrderReply::ProductRecord{name, 4, QString(), 1}.write(out);
            FileRecord file;
            file.name = QStringLiteral("f.bin");
            file.urls = {server.url(QStringLiteral("/f.bin"))};
            file.size = 4;
            file.checksums = DigestList::encode(4, {QCryptographicHash::hash("data", QCryptographicHash::Sha1)});
            file.write(out);
        }
    }
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QVERIFY(QDir().mkpath(downloads()));
    // Taken after Downloads was created, so that folder is in both lists and any difference is
    // something that escaped. Hidden entries count as well.
    const QStringList before = QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 4);
    // Bypasses Start and its run, so all four products are active at once and the names have to be
    // kept apart without one waiting for another.
    for (Product *p : window->productList())
        p->startDownload(QDir(downloads()));
    QTest::qWait(300);
    QCOMPARE(QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QStringList folders = QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    // The three names that clean to "_" keep apart.
    QCOMPARE(folders, (QStringList{"_", "_ (2)", "_ (3)", "_CON"}));
}

// One missing file must cost no more than itself: the other file of its product and the whole next
// product still arrive. The product with the gap ends as Error, and Start stays on for another
// attempt.
void TestOrder::failedFileLetsTheRunGoOn()
{
    makeOrder({{QStringLiteral("A"), {{QStringLiteral("gone.bin"), seededBytes("g", 1000)},
                                      {QStringLiteral("ok.bin"), seededBytes("o", 1000)}}},
               {QStringLiteral("B"), {{QStringLiteral("b.bin"), seededBytes("b", 1000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    QVERIFY(QFile::remove(m_www->filePath(QStringLiteral("files/A/gone.bin"))));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    const Product *a = window->productList().at(0);
    const Product *b = window->productList().at(1);
    QCOMPARE(cellText(window.get(), a, StateColumn), QStringLiteral("Error"));
    QVERIFY(!cellTip(window.get(), a, StateColumn).isEmpty());
    QVERIFY(fileOnDisk(QStringLiteral("A"), QStringLiteral("ok.bin")) == m_content["A"]["ok.bin"]);
    // The bars show what was verified: nothing of gone.bin, one of two blocks of A.
    QCOMPARE(barValue(window.get(), rowOf(window.get(), a->files().first())), 0);
    QCOMPARE(barValue(window.get(), rowOf(window.get(), a)), 1);
    QCOMPARE(rowOf(window.get(), a).siblingAtColumn(ProgressColumn).data(OrderModel::ProgressMaximumRole).toInt(), 2);
    // The file's reason reads in its row, without hovering.
    QCOMPARE(cellText(window.get(), a->files().first(), StateColumn),
             QStringLiteral("Error: The server does not offer the file (HTTP 404)."));
    QCOMPARE(cellText(window.get(), b, StateColumn), QStringLiteral("Finished"));
    QVERIFY(action(window.get(), "actionStart")->isEnabled()); // to try again
}

// Running out of room when a file is created differs from a file that cannot be fetched: a box is
// shown and the run stops as if paused, where a failed download would be passed over.
void TestOrder::noRoomForTheNextFile()
{
    // The second file cannot be allocated: its message box, then the product
    // is set back as after a pause and Start resumes it.
    makeOrder({{QStringLiteral("P"), {{QStringLiteral("1small.bin"), seededBytes("s", 2000)},
                                      {QStringLiteral("2large.bin"), seededBytes("l", 3 * 1024 * 1024)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();

    // With a limit of 2 MiB the file of 2000 bytes fits, while the one of 3 MiB cannot be given
    // its full size. The first file is therefore written and the second fails on creation.
    FileSizeLimit limit(2 * 1024 * 1024);
    QVERIFY(limit.isSet());
    action(window.get(), "actionStart")->trigger();
    const bool boxed = QTest::qWaitFor([&]() { return !m_boxes->shown.isEmpty(); }, 20000);
    // Lifted before the result is checked, so a failed check does not return with the limit still
    // on, and the later Start needs the full size anyway.
    limit.lift();
    QVERIFY(boxed);
    QCOMPARE(m_boxes->shown.first().title, QStringLiteral("Error while creating file 2large.bin"));
    // Waits, because the box is recorded while the failure is still being handled and the buttons
    // are set after it.
    QTRY_VERIFY(action(window.get(), "actionStart")->isEnabled());
    QVERIFY(!product->isDownloading());
    QCOMPARE(cellText(window.get(), product, StateColumn), QStringLiteral("Paused"));
    QVERIFY(logText().contains(QStringLiteral("Not enough space on device")));
    QVERIFY(!action(window.get(), "actionPause")->isEnabled());
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Downloads stopped"));

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QVERIFY(fileOnDisk(QStringLiteral("P"), QStringLiteral("2large.bin")) == m_content["P"]["2large.bin"]);
}

void TestOrder::fileThatCannotStartIsPassedOver_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("blocked"); // its target is taken by a folder
    QTest::addColumn<QString>("unchecked");
    QTest::addColumn<bool>("completeFirst"); // the other files verified in an earlier run
    QTest::newRow("first file, an unchecked one after it") << QStringList{"1.bin", "2.bin"} << "1.bin" << "2.bin" << false;
    QTest::newRow("first file, a complete one after it") << QStringList{"1.bin", "2.bin"} << "1.bin" << "" << true;
    QTest::newRow("between two files") << QStringList{"1.bin", "2.bin", "3.bin"} << "2.bin" << "" << false;
}

// A folder sits where one file should be written, so that file fails before a single byte is asked
// for. The run must step over it in each position: in front of an unchecked file, in front of a
// complete one and between two files that still have to be fetched.
void TestOrder::fileThatCannotStartIsPassedOver()
{
    QFETCH(QStringList, files);
    QFETCH(QString, blocked);
    QFETCH(QString, unchecked);
    QFETCH(bool, completeFirst);
    QMap<QString, QByteArray> a;
    for (const QString &f : files)
        a[f] = seededBytes(f, 40000);
    makeOrder({{QStringLiteral("A"), a}, {QStringLiteral("B"), {{QStringLiteral("b.bin"), seededBytes("b", 30000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    const QString blocker = downloads() + QStringLiteral("/A/") + blocked;
    QVERIFY(QDir().mkpath(blocker));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    Product *product = window->productList().at(0);
    const Product *next = window->productList().at(1);
    ProductFile *blockedFile = nullptr;
    for (ProductFile *file : product->files()) {
        if (file->fileName() == blocked)
            blockedFile = file;
        if (file->fileName() == unchecked)
            file->setChecked(false);
    }
    // The first run fetches the other file of A alone, with the blocked one and product B left
    // out. In the run that follows, the blocked file is the only one of A with work left, and when
    // it fails the run still has to go on to B.
    if (completeFirst) {
        blockedFile->setChecked(false);
        next->files().first()->setChecked(false);
        action(window.get(), "actionStart")->trigger();
        QVERIFY(waitIdle(window.get()));
        blockedFile->setChecked(true);
        next->files().first()->setChecked(true);
    }

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    // Unlike missing room in noRoomForTheNextFile, a blocked target asks nothing of the user; the
    // reason stands in the rows and their tool tips.
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(cellText(window.get(), product, StateColumn), QStringLiteral("Error"));
    QVERIFY2(shownText(cellTip(window.get(), product, StateColumn)).contains(blocked), qPrintable(cellTip(window.get(), product, StateColumn)));
    QCOMPARE(blockedFile->stateText(), QStringLiteral("Error"));
    QVERIFY(cellText(window.get(), blockedFile, StateColumn).startsWith(QStringLiteral("Error: ")));
    QVERIFY(!cellTip(window.get(), blockedFile, StateColumn).isEmpty());
    // Leaves out the blocked file and the unchecked one, as neither was due to be written.
    for (const ProductFile *file : product->files())
        if (file != blockedFile && file->fileName() != unchecked)
            QVERIFY(fileOnDisk(QStringLiteral("A"), file->fileName()) == a[file->fileName()]);
    QCOMPARE(cellText(window.get(), next, StateColumn), QStringLiteral("Finished"));
    QVERIFY(action(window.get(), "actionStart")->isEnabled());
    QVERIFY(rowOf(window.get(), product).flags() & Qt::ItemIsUserCheckable);

    // Once the folder is gone, Start fetches the file that failed, and only
    // it counts: the product ends finished.
    QVERIFY(QDir(blocker).removeRecursively());
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(cellText(window.get(), product, StateColumn), QStringLiteral("Finished"));
    // The tool tip holds the whole status, here the word itself.
    QCOMPARE(shownText(cellTip(window.get(), product, StateColumn)), QStringLiteral("Finished"));
    QVERIFY(fileOnDisk(QStringLiteral("A"), blocked) == a[blocked]);
    // Start goes off even in the row where 2.bin was not fetched: an unchecked file is no work
    // left to do.
    QVERIFY(!action(window.get(), "actionStart")->isEnabled());
    QVERIFY(m_boxes->shown.isEmpty());
}

// The kind is passed as an int and cast back, so the enum needs no registration as a Qt meta type.
void TestOrder::diskFullDuringTheRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("small file system") << int(FillingDisk::SmallFileSystem);
    QTest::newRow("file-size limit") << int(FillingDisk::FileSizeLimit);
}

void TestOrder::diskFullDuringTheRun()
{
    // The download folder fills up in the middle of a file: the file stops
    // with the reason, the run goes on (an empty file needs no room), and
    // once space is freed Start resumes the file to its end.
    QFETCH(int, kind);
    // At 1 MiB a second the 2 MiB take about two seconds, which leaves time to fill the disk while
    // the file is being written. In blocks of 16384 bytes the file has 128 of them.
    const qint64 size = 2 * 1024 * 1024;
    makeOrder({{QStringLiteral("A big"), {{QStringLiteral("big.bin"), seededBytes("big", size)}}},
               {QStringLiteral("B empty"), {{QStringLiteral("empty.txt"), QByteArray()}}}});
    QVERIFY2(startServer(QStringLiteral("limit_rate 1m;")), qPrintable(m_nginx->error()));
    QVERIFY(QDir().mkpath(downloads()));
    FillingDisk disk;
    if (!disk.setUp(FillingDisk::Kind(kind), downloads(), size + 64 * 1024, size / 2))
        QSKIP("Cannot mount a small tmpfs here (needs root); the file-size limit row runs instead");
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    const Product *big = window->productList().at(0);
    const Product *empty = window->productList().at(1);

    action(window.get(), "actionStart")->trigger();
    // Only after Start: the file must have begun, or the failure would be the one at its creation
    // that noRoomForTheNextFile covers.
    QVERIFY(disk.fill());
    // The result is kept and the room given back before it is checked, so a run that hangs does
    // not leave the disk full.
    const bool idle = waitIdle(window.get());
    disk.free();
    QVERIFY(idle);
    const ProductFile *file = big->files().first();
    QCOMPARE(file->stateText(), QStringLiteral("Error"));
    QVERIFY2(shownText(cellTip(window.get(), file, StateColumn)).contains(disk.reason()), qPrintable(cellTip(window.get(), file, StateColumn)));
    QCOMPARE(cellText(window.get(), big, StateColumn), QStringLiteral("Error"));
    // Some blocks but not all: the failure really came in the middle, and the finished part was
    // kept for the next Start. The product's bar shows the same number, as this is its only file.
    QVERIFY(file->doneBlocks() > 0 && file->doneBlocks() < file->blocks());
    QCOMPARE(barValue(window.get(), rowOf(window.get(), big)), file->doneBlocks());
    QCOMPARE(cellText(window.get(), empty, StateColumn), QStringLiteral("Finished"));
    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(action(window.get(), "actionStart")->isEnabled());

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QCOMPARE(cellText(window.get(), big, StateColumn), QStringLiteral("Finished"));
    QVERIFY(fileOnDisk(QStringLiteral("A big"), QStringLiteral("big.bin")) == m_content["A big"]["big.bin"]);
    window.reset();
}

// The names are compared without regard to case, as some file systems do, so all six files need
// paths that differ by more than case. Each one has different content, which shows if one was
// written over another.
void TestOrder::collidingNamesKeepEveryFile()
{
    // Records that would land on one path: folders that clean to one name or
    // differ in case, files that differ in case, a device name and its safe form.
    makeOrder({{QStringLiteral("Game X"), {{QStringLiteral("CON"), seededBytes("1", 20000)},
                                           {QStringLiteral("X.BIN"), seededBytes("2", 20001)},
                                           {QStringLiteral("_CON"), seededBytes("3", 20002)},
                                           {QStringLiteral("x.bin"), seededBytes("4", 20003)}}},
               {QStringLiteral("Game: X"), {{QStringLiteral("x.bin"), seededBytes("5", 20004)}}},
               {QStringLiteral("game x"), {{QStringLiteral("x.bin"), seededBytes("6", 20005)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 3);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    // A name valid as given keeps it; the device name, renamed, yields.
    const QList<QStringList> expected = {{"Game X", "_CON (2)", "Game X", "CON"},
                                         {"Game X", "X.BIN", "Game X", "X.BIN"},
                                         {"Game X", "_CON", "Game X", "_CON"},
                                         {"Game X", "x (2).bin", "Game X", "x.bin"},
                                         {"Game X (2)", "x.bin", "Game: X", "x.bin"},
                                         {"game x (3)", "x.bin", "game x", "x.bin"}};
    for (const QStringList &e : expected)
        QVERIFY2(fileOnDisk(e[0], e[1]) == m_content[e[2]][e[3]], qPrintable(e[0] + QLatin1Char('/') + e[1]));
    // Counts the files in all folders, so a leftover or an additional copy fails the test even if
    // the six expected ones are right.
    int onDisk = 0;
    for (const QString &folder : QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        onDisk += int(QDir(downloads() + QLatin1Char('/') + folder).entryList(QDir::Files).size());
    QCOMPARE(onDisk, int(expected.size()));
    for (const Product *p : window->productList())
        QCOMPARE(cellText(window.get(), p, StateColumn), QStringLiteral("Finished"));
    QVERIFY(logText().contains(QStringLiteral("is saved as \"x (2).bin\"")));
}

// Sends names no ordinary order would have and follows each through disk, list, tool tips and log.
// On disk they must become plain names; in the window they must read as the server sent them, and
// in the log they must not break a line.
void TestOrder::hostileNamesLandSafely()
{
    // Each record's name as the server sends it, and where it must land.
    const QString longStem(300, QLatin1Char('x'));
    // Names are cut to 255 characters with the ending kept: 251 and ".bin", or 247, " (2)" and
    // ".bin" for the second long name, whose differing "y" lies behind the cut. Control and
    // direction characters vanish, reserved device names get an underscore in front, and the last
    // entry keeps only what follows its slash.
    const QList<QPair<QString, QString>> names = {
        {"COM0", "_COM0"},
        {"lpt0.txt", "_lpt0.txt"},
        {QString::fromUtf8("COM\u00b9"), QString::fromUtf8("_COM\u00b9")},
        {QString::fromUtf8("LPT\u00b3.dat"), QString::fromUtf8("_LPT\u00b3.dat")},
        {"CONIN$", "_CONIN$"},
        {"conout$.log", "_conout$.log"},
        {"NUL .txt", "_NUL .txt"},
        {QString::fromUtf8("setup\u202Efdp.exe"), "setupfdp.exe"},
        {QString::fromUtf8("\u2066evil\u2069\u200b\ufeff.txt"), "evil.txt"},
        {longStem + ".bin", QString(251, QLatin1Char('x')) + ".bin"},
        // Alike up to the limit: apart on disk all the same.
        {longStem + "y.bin", QString(247, QLatin1Char('x')) + " (2).bin"},
        {"line\nbreak\r.txt", "linebreak.txt"},
        {"<b>bold</b> & <img src=x>.txt", "b & img src=x.txt"},
    };
    const QString productName = QStringLiteral("<i>Hostile</i>\nproduct\u202E");
    const QString goneName = QStringLiteral("<img src=\"/etc/hostile.png\"><b>gone</b>\n.bin");
    QByteArray reply;
    // The content follows from the address: "/f/3" is answered with "data/3", the same bytes
    // fileRecord puts its checksum on. A file that lands under the wrong name can so be told by
    // its number.
    ScriptedServer server([&](const HttpRequest &r) {
        if (r.path.startsWith("/f"))
            return ScriptedServer::serve("data" + r.path.mid(2), r);
        if (r.path.startsWith("/pakto.php/"))
            return ScriptedServer::response(200, reply);
        if (r.path == "/gone")
            return ScriptedServer::response(404, "no");
        return ScriptedServer::response(200, "OK");
    });
    // Describes a file as a single block, with the block size set to the length of the content, so
    // one checksum covers all of it.
    const auto fileRecord = [&](const QString &name, const QByteArray &path, const QByteArray &content) {
        FileRecord file;
        file.name = name;
        file.urls = {server.url(QString::fromLatin1(path))};
        file.size = content.size();
        file.checksums = DigestList::encode(content.size(), {QCryptographicHash::hash(content, QCryptographicHash::Sha1)});
        return file;
    };
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        OrderReply::OrderHead{false, QString(), 2}.write(out);
        OrderReply::ProductRecord{productName, 4, QString(), quint64(names.size())}.write(out);
        for (int i = 0; i < names.size(); ++i)
            fileRecord(names[i].first, "/f/" + QByteArray::number(i), "data/" + QByteArray::number(i)).write(out);
        OrderReply::ProductRecord{QStringLiteral("B"), 4, QString(), 1}.write(out);
        fileRecord(goneName, "/gone", "gone").write(out);
    }
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));

    // The product's name without its angle brackets, slash, line break and direction character.
    // Here just the slash goes, while in a file's name the part in front of it goes too.
    const QString folder = downloads() + QStringLiteral("/iHostileiproduct");
    QStringList expected;
    for (int i = 0; i < names.size(); ++i) {
        expected << names[i].second;
        QFile file(folder + QLatin1Char('/') + names[i].second);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(names[i].second));
        QCOMPARE(file.readAll(), "data/" + QByteArray::number(i));
    }
    QStringList onDisk = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    onDisk.sort();
    expected.sort();
    // Compares the whole folder, hidden files included, so nothing may be left over beside the
    // expected names.
    QCOMPARE(onDisk, expected);
    QCOMPARE(cellText(window.get(), window->productList().at(0), StateColumn), QStringLiteral("Finished"));
    // A renamed file's row says what it was saved as.
    QCOMPARE(cellText(window.get(), window->productList().at(0)->files().at(7), SelectColumn),
             QString::fromUtf8("setup\u202Efdp.exe (saved as setupfdp.exe)"));

    // The failed file's name reads as its characters, not as markup.
    const ProductFile *gone = window->productList().at(1)->files().first();
    for (const QString &tip : {cellTip(window.get(), gone, StateColumn), cellTip(window.get(), window->productList().at(1), StateColumn)}) {
        // The tip is markup itself, so a name put in unchanged would be rendered: the image would
        // be looked up and the tags would disappear. The next check reads the tip as a user sees
        // it and expects the tags as text.
        QVERIFY(Qt::mightBeRichText(tip));
        QVERIFY2(shownText(tip).contains(QStringLiteral("<img src=\"/etc/hostile.png\"><b>gone</b>")), qPrintable(tip));
    }

    // One line per entry: every line of the log is a whole entry.
    logging::waitUntilWritten();
    const QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An entry starts with its level or is a dashed line. A line break let through from a name
    // would leave a rest that starts with neither, and the loop would print that line.
    static const QRegularExpression entry(QStringLiteral("^(DEBUG|WARNING|CRITICAL|FATAL) : |^----------------- "));
    for (const QString &line : lines)
        QVERIFY2(entry.match(line).hasMatch(), qPrintable(line));
    QVERIFY(logText().contains(QStringLiteral("\"<i>Hostile</i>\\nproduct\\u202e\"")));
}

// Starts the tests under a QApplication, which the windows need. The include below it belongs to
// this macro's file because the classes with Q_OBJECT are declared in a source file and not in a
// header.
QTEST_MAIN(TestOrder)
#include "tst_order.moc"
