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
#include "gui/rowcolumns.h"
#include "core/transfer/retrypolicy.h"
#include "support/nginxserver.h"
#include "support/scriptedserver.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The test executable carries the tag ORV 12345678 AB12CD34 0001.
const QString replyPath = QStringLiteral("/pakto.php/ORV/12345678/AB12CD34/0001");

struct Shown {
    QString title, text, informative;
    bool plainText; // the main text is shown as it is, never as markup
};

// Answers every message box that opens, as a user clicking its button.
class BoxAnswerer : public QObject
{
public:
    QList<Shown> shown;
    BoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            const auto widgets = QApplication::topLevelWidgets();
            for (QWidget *w : widgets) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                const bool plain = box->textFormat() == Qt::PlainText
                                   || (box->textFormat() == Qt::AutoText && !Qt::mightBeRichText(box->text()));
                shown.append({box->windowTitle(), box->text(), box->informativeText(), plain});
                box->done(0);
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

QByteArray bytesFor(const QString &seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = qHash(seed) | 1u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

} // namespace

class TestOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void errorAnswers_data();
    void errorAnswers();
    void failedQueries_data();
    void failedQueries();
    void emptyOrder();
    void cutReplyKeepsWhatItHolds();
    void twoProductsDownloaded();
    void pauseThenStartResumes();
    void freeSpaceCheck_data();
    void freeSpaceCheck();
    void buttonsAtTheEnd();
    void productCheckBoxRules();
    void sessionRestored();
    void unsafeProductNamesStayInside();
    void failedFileLetsTheRunGoOn();
    void noRoomForTheNextFile();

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

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_www;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<BoxAnswerer> m_boxes;
    QMap<QString, QMap<QString, QByteArray>> m_content;
    QTemporaryDir m_logDir;
};

void TestOrder::initTestCase()
{
    QVERIFY(windowtest::setUpProcess(m_logDir));
    TransferTiming::current().stallTimeoutMs = 1500;
    TransferTiming::current().firstRetryDelayMs = 20;
    TransferTiming::current().longestRetryDelayMs = 100;
    if (NginxServer::executable().isEmpty())
        QFAIL("nginx is needed (scripts/install-deps installs it)");
}

void TestOrder::init()
{
    m_home = windowtest::freshHome();
    m_www = std::make_unique<QTemporaryDir>();
    QVERIFY(QFileInfo(dataFolderPath()).isDir());
    m_boxes = std::make_unique<BoxAnswerer>();
    m_content.clear();
}

void TestOrder::cleanup()
{
    m_nginx.reset();
    m_boxes.reset();
    setFreeSpaceProbe({});
    QApplication::restoreOverrideCursor();
}

void TestOrder::makeOrder(const QMap<QString, QMap<QString, QByteArray>> &products, const QString &json)
{
    m_content = products;
    const QDir root(m_www->filePath(QStringLiteral("files")));
    for (auto p = products.begin(); p != products.end(); ++p) {
        QVERIFY(root.mkpath(p.key()));
        for (auto f = p.value().begin(); f != p.value().end(); ++f) {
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

bool TestOrder::startServer(const QString &extra)
{
    m_nginx = std::make_unique<NginxServer>();
    if (!m_nginx->start(m_www->path(), extra + QStringLiteral(" location /pakto.ws.php/ { return 200 'OK'; }")))
        return false;
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(m_nginx->port()), QStringLiteral("127.0.0.1:%1").arg(m_nginx->port()));
    OrderOptions options;
    options.baseUrl = m_nginx->url(QStringLiteral("/files"));
    options.blockSize = 16384;
    QString error;
    const QString folder = m_www->filePath(QStringLiteral("files"));
    if (!readOrderSideFile(folder, &options, &error))
        return false;
    QByteArray reply;
    if (!buildOrderReply(folder, options, &reply, &error))
        return false;
    QDir(m_www->path()).mkpath(QFileInfo(m_www->filePath(replyPath.mid(1))).path());
    QFile out(m_www->filePath(replyPath.mid(1)));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(reply);
    return true;
}

std::unique_ptr<DownloadManager> TestOrder::openWindow(const std::optional<QByteArray> &tagWindow)
{
    auto window = std::make_unique<DownloadManager>(tagWindow);
    window->show();
    window->queryServers();
    return window;
}

QAction *TestOrder::action(DownloadManager *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

bool TestOrder::waitIdle(DownloadManager *window, int ms)
{
    // The run is over when no product is downloading and Pause is off.
    return QTest::qWaitFor([&]() {
        for (const Product *p : window->productList())
            if (p->isDownloading())
                return false;
        return !action(window, "actionPause")->isEnabled();
    }, ms);
}

QByteArray TestOrder::fileOnDisk(const QString &product, const QString &file) const
{
    QFile in(downloads() + QLatin1Char('/') + product + QLatin1Char('/') + file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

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
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:1"));
    auto window = openWindow();
    QTimer guard;
    connect(&guard, &QTimer::timeout, qApp, []() { QCoreApplication::exit(99); });
    guard.start(30000);
    QCOMPARE(QApplication::exec(), 0); // the answer ends the program
    QCOMPARE(server.requests().first().path, replyPath.toUtf8());
    QCOMPARE(m_boxes->shown.size(), 1);
    QCOMPARE(m_boxes->shown.first().title, title);
    QCOMPARE(m_boxes->shown.first().text, text);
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

void TestOrder::failedQueries()
{
    QFETCH(QString, kind);
    ScriptedServer server([&](const HttpRequest &) {
        return kind == QLatin1String("404") ? ScriptedServer::response(404, "nope") : Script{ScriptStep::stall()};
    });
    quint16 port = server.port();
    if (kind == QLatin1String("refused")) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = closed.serverPort();
    }
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("127.0.0.1:1"));
    const bool untagged = kind == QLatin1String("untagged");
    auto window = untagged ? openWindow(QByteArray(75, '\0')) : openWindow();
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
    // The window stays as while querying; the program goes on.
    QVERIFY(!window->findChild<QTreeWidget *>(QStringLiteral("downloadList"))->isEnabled());
    QCOMPARE(window->statusBar()->findChild<QLabel *>()->text(), QStringLiteral("Querying orvane servers..."));
    QVERIFY(QApplication::overrideCursor());
    QVERIFY(logText().contains(QStringLiteral("FATAL : DownloadManager::parseOrvaneQuery (): downloadmanager : line ")));
}

void TestOrder::emptyOrder()
{
    QDir(m_www->path()).mkpath(QStringLiteral("files"));
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("downloadList"));
    QTRY_VERIFY(list->isEnabled());
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(window->statusBar()->findChild<QLabel *>()->text(), QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_nginx->accessLog().filter(QStringLiteral("/css/")).isEmpty()); // no skin asked for
    QVERIFY(!action(window.get(), "actionDebug_CSS")->isEnabled());
}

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
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("downloadList"));
    QTRY_VERIFY(list->isEnabled());
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(window->productList().first()->files().size(), 1);
}

void TestOrder::twoProductsDownloaded()
{
    makeOrder({{QStringLiteral("Alpha"), {{QStringLiteral("a1.bin"), bytesFor("a1", 300000)},
                                          {QStringLiteral("a2.bin"), bytesFor("a2", 70000)},
                                          {QStringLiteral("0-empty.txt"), QByteArray("")}}},
               {QStringLiteral("Beta"), {{QStringLiteral("b.bin"), bytesFor("b", 200001)}}}});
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
        QCOMPARE(p->row()->text(StateColumn), QStringLiteral("Finished"));
    QVERIFY(!action(window.get(), "actionStart")->isEnabled());
    QVERIFY(!action(window.get(), "actionPause")->isEnabled());
    QVERIFY(window->productList().first()->checkBox()->isEnabled());
    // The move to the next product happens once; the offscreen platform has
    // no system tray, so no balloon can show here.
    QCOMPARE(logText().count(QStringLiteral(" : Starting next download \n")), 1);
    QVERIFY(logText().contains(QStringLiteral("All product finished downloading")));
}

void TestOrder::pauseThenStartResumes()
{
    makeOrder({{QStringLiteral("Slow"), {{QStringLiteral("1.bin"), bytesFor("s1", 600000)},
                                         {QStringLiteral("2.bin"), bytesFor("s2", 50000)}}}});
    QVERIFY2(startServer(QStringLiteral("limit_rate 400k;")), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();
    action(window.get(), "actionStart")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(product->files().first()->doneBlocks() >= 3, 20000);
    action(window.get(), "actionPause")->trigger();
    QCOMPARE(product->row()->text(StateColumn), QStringLiteral("Paused"));
    QVERIFY(action(window.get(), "actionStart")->isEnabled());
    QVERIFY(product->checkBox()->isEnabled());
    QVERIFY(QFile::exists(dataFolderPath() + QStringLiteral("/config.xml")));

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QVERIFY(fileOnDisk(QStringLiteral("Slow"), QStringLiteral("1.bin")) == m_content["Slow"]["1.bin"]);
    QVERIFY(fileOnDisk(QStringLiteral("Slow"), QStringLiteral("2.bin")) == m_content["Slow"]["2.bin"]);
    // The second start of the first file asked only for what was missing.
    const QStringList gets = m_nginx->accessLog().filter(QStringLiteral("GET /files/Slow/1.bin"));
    QCOMPARE(gets.size(), 2);
    QVERIFY2(gets.last().contains(QStringLiteral("\"bytes=")), qPrintable(gets.last()));
    QVERIFY(m_nginx->bytesServed(QStringLiteral("/files/Slow/1.bin")) < 600000 + 2 * 16384);
}

void TestOrder::freeSpaceCheck_data()
{
    QTest::addColumn<qint64>("shortBy"); // free = needed - shortBy; -1: unknown
    QTest::newRow("needed above free") << qint64(1000);
    QTest::newRow("needed equal to free") << qint64(0);
    QTest::newRow("free space unknown") << qint64(-1);
}

void TestOrder::freeSpaceCheck()
{
    QFETCH(qint64, shortBy);
    makeOrder({{QStringLiteral("P"), {{QStringLiteral("f.bin"), bytesFor("f", 40000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    QString askedFor;
    setFreeSpaceProbe([&](const QString &drive) {
        askedFor = drive;
        return shortBy < 0 ? qint64(-1) : 40000 - shortBy;
    });
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    action(window.get(), "actionStart")->trigger();
    if (shortBy > 0) {
        QCOMPARE(m_boxes->shown.size(), 1);
        QCOMPARE(m_boxes->shown.first().title, QStringLiteral("Not enough space on device"));
        QCOMPARE(m_boxes->shown.first().text,
                 QStringLiteral("There is not enough space left on %1, please free at least 1000.00B of space to start the download")
                     .arg(askedFor));
        QVERIFY(!window->productList().first()->isDownloading());
        QTest::qWait(200);
        QVERIFY(m_nginx->accessLog().filter(QStringLiteral("/files/")).isEmpty());
        return;
    }
    QVERIFY(waitIdle(window.get()));
    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(fileOnDisk(QStringLiteral("P"), QStringLiteral("f.bin")) == m_content["P"]["f.bin"]);
}

void TestOrder::buttonsAtTheEnd()
{
    makeOrder({{QStringLiteral("Game"), {{QStringLiteral("setup.EXE"), bytesFor("g", 3000)},
                                         {QStringLiteral("readme.txt"), bytesFor("r", 100)}}},
               {QStringLiteral("Disc"), {{QStringLiteral("disk.ISO"), bytesFor("d", 5000)}}},
               {QStringLiteral("Docs"), {{QStringLiteral("a.exe.txt"), bytesFor("x", 10)},
                                         {QStringLiteral("b.exe"), bytesFor("y", 10)},
                                         {QStringLiteral("c.iso.zip"), bytesFor("z", 10)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 3);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("downloadList"));
    QStringList buttons;
    for (const Product *p : window->productList()) {
        auto *button = qobject_cast<QPushButton *>(list->itemWidget(p->row(), ActionColumn));
        buttons << (button ? button->text() : QString());
    }
    // Reply order is the folder order: Disc, Docs, Game.
    QCOMPARE(buttons, (QStringList{"Burn", "Open Folder", "Launch"}));
}

void TestOrder::productCheckBoxRules()
{
    makeOrder({{QStringLiteral("P"), {{QStringLiteral("1.bin"), bytesFor("1", 100)},
                                      {QStringLiteral("2.bin"), bytesFor("2", 100)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();
    // The first change is only recorded; the files keep their states.
    product->checkBox()->click();
    QVERIFY(!product->isEnabled());
    QVERIFY(product->files().at(0)->isChecked() && product->files().at(1)->isChecked());
    // Later ones check or uncheck every file.
    product->checkBox()->click();
    product->checkBox()->click();
    QVERIFY(!product->files().at(0)->isChecked() && !product->files().at(1)->isChecked());
    QCOMPARE(product->totalBlocks(), 0);
    // Unchecking enabled Start again.
    QVERIFY(action(window.get(), "actionStart")->isEnabled());
}

void TestOrder::sessionRestored()
{
    makeOrder({{QStringLiteral("A B"), {{QStringLiteral("1.bin"), bytesFor("1", 100)}}},
               {QStringLiteral("A_B"), {{QStringLiteral("2.bin"), bytesFor("2", 100)}}},
               {QStringLiteral("Kept"), {{QStringLiteral("3.bin"), bytesFor("3", 100)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    {
        auto window = openWindow();
        QTRY_COMPARE(window->productList().size(), 3);
        window->productList().at(2)->checkBox()->click(); // "Kept" unchecked
        window->close();
    }
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 3);
    const Product *kept = window->productList().at(2);
    QCOMPARE(kept->checkBox()->checkState(), Qt::Unchecked);
    QVERIFY(kept->files().first()->isChecked()); // restoring the product does not reach its files
    // "A B" and "A_B" share the group A_B.
    QFile config(dataFolderPath() + QStringLiteral("/config.xml"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray stored = config.readAll();
    QCOMPARE(stored.count("<A_B>"), 1);
    QVERIFY(stored.contains("<Kept>\n  <enabled>@Variant(AAAAAQAA)</enabled>"));
}

void TestOrder::unsafeProductNamesStayInside()
{
    // Names whose cleaned form would leave the download folder.
    QByteArray reply;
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
    const QStringList before = QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 4);
    for (Product *p : window->productList())
        p->startDownload(QDir(downloads()));
    QTest::qWait(300);
    QCOMPARE(QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QStringList folders = QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QCOMPARE(folders, (QStringList{"_", "_CON"}));
}

void TestOrder::failedFileLetsTheRunGoOn()
{
    makeOrder({{QStringLiteral("A"), {{QStringLiteral("gone.bin"), bytesFor("g", 1000)},
                                      {QStringLiteral("ok.bin"), bytesFor("o", 1000)}}},
               {QStringLiteral("B"), {{QStringLiteral("b.bin"), bytesFor("b", 1000)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    QVERIFY(QFile::remove(m_www->filePath(QStringLiteral("files/A/gone.bin"))));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 2);
    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    const Product *a = window->productList().at(0);
    const Product *b = window->productList().at(1);
    QCOMPARE(a->row()->text(StateColumn), QStringLiteral("Error"));
    QVERIFY(!a->row()->toolTip(StateColumn).isEmpty());
    QVERIFY(fileOnDisk(QStringLiteral("A"), QStringLiteral("ok.bin")) == m_content["A"]["ok.bin"]);
    QCOMPARE(b->row()->text(StateColumn), QStringLiteral("Finished"));
    QVERIFY(action(window.get(), "actionStart")->isEnabled()); // to try again
}

void TestOrder::noRoomForTheNextFile()
{
    // The second file cannot be allocated: its message box, then the product
    // is set back as after a pause and Start resumes it.
    makeOrder({{QStringLiteral("P"), {{QStringLiteral("1small.bin"), bytesFor("s", 2000)},
                                      {QStringLiteral("2large.bin"), bytesFor("l", 3 * 1024 * 1024)}}}});
    QVERIFY2(startServer(), qPrintable(m_nginx->error()));
    auto window = openWindow();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();

    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 2 * 1024 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    action(window.get(), "actionStart")->trigger();
    const bool boxed = QTest::qWaitFor([&]() { return !m_boxes->shown.isEmpty(); }, 20000);
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(boxed);
    QCOMPARE(m_boxes->shown.first().title, QStringLiteral("Error while creating file 2large.bin"));
    QTRY_VERIFY(action(window.get(), "actionStart")->isEnabled());
    QVERIFY(!product->isDownloading());
    QCOMPARE(product->row()->text(StateColumn), QStringLiteral("Paused"));
    QVERIFY(logText().contains(QStringLiteral("Not enough space on device")));

    action(window.get(), "actionStart")->trigger();
    QVERIFY(waitIdle(window.get()));
    QVERIFY(fileOnDisk(QStringLiteral("P"), QStringLiteral("2large.bin")) == m_content["P"]["2large.bin"]);
}

QTEST_MAIN(TestOrder)
#include "tst_order.moc"
