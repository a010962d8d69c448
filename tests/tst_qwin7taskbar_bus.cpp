// The taskbar wrapper on a session bus of the test's own: what a dock sees,
// from the wrapper alone and from the window's download control.
#include "core/host/appidentity.h"
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "gui/downloadmanager.h"
#include "gui/product.h"
#include "gui/rowcolumns.h"
#include "gui/qwin7taskbar.h"
#include "support/filesizelimit.h"
#include "support/scriptedserver.h"
#include "support/testbytes.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QtTest>

#include <memory>

class TestQWin7TaskbarBus : public QObject
{
    Q_OBJECT

public slots:
    void launcherUpdate(const QDBusMessage &message) { m_updates << message; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void progressValue_data();
    void progressValue();
    void progressState_data();
    void progressState();
    void downloadControlFeed();
    void installedEntry();

private:
    // The properties of the update at index, after checking where it came from.
    QVariantMap properties(qsizetype index) const;
    // Sends a value of the test's own and waits for it: the window's taskbar
    // shares the connection, so everything it sent before has arrived. The
    // index of that value in m_updates, -1 when it never came.
    qsizetype flush();

    QTemporaryDir m_dir;
    QProcess m_bus;
    QList<QDBusMessage> m_updates;
    std::unique_ptr<QWin7Taskbar> m_taskbar;
};

void TestQWin7TaskbarBus::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_dir.isValid());
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    {
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     " <type>session</type>\n"
                     " <listen>unix:dir=" + QFile::encodeName(m_dir.path()) + "</listen>\n"
                     " <auth>EXTERNAL</auth>\n"
                     " <policy context=\"default\">\n"
                     "  <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "  <allow eavesdrop=\"true\"/>\n"
                     "  <allow own=\"*\"/>\n"
                     " </policy>\n"
                     "</busconfig>\n");
    }
    m_bus.start(daemon, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(QTest::qWaitFor([this]() { return m_bus.canReadLine() || (m_bus.waitForReadyRead(100) && false); },
                            30000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything in the process asks for its session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QDBusConnection listener = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("dock"));
    QVERIFY(listener.isConnected());
    QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), this, SLOT(launcherUpdate(QDBusMessage))));
    // A round trip, so the bus knows what the dock listens for.
    QVERIFY(listener.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());

    m_taskbar = std::make_unique<QWin7Taskbar>(WId(0));
    QVERIFY(m_taskbar->isUsable());
}

void TestQWin7TaskbarBus::cleanupTestCase()
{
    m_taskbar.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        QVERIFY(m_bus.waitForFinished(30000));
    }
}

void TestQWin7TaskbarBus::init()
{
    m_updates.clear();
}

QVariantMap TestQWin7TaskbarBus::properties(qsizetype index) const
{
    const QDBusMessage &message = m_updates.at(index);
    if (message.type() != QDBusMessage::SignalMessage
        || !message.path().startsWith(QLatin1String("/com/canonical/unity/launcherentry/"))
        || message.arguments().size() != 2)
        return {{QStringLiteral("unexpected message"), message.path()}};
    // The desktop file the program is known by: named after the executable here.
    const QString uri = QStringLiteral("application://")
                        + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                        + QStringLiteral(".desktop");
    if (message.arguments().at(0).toString() != uri)
        return {{QStringLiteral("unexpected entry"), message.arguments().at(0)}};
    return qdbus_cast<QVariantMap>(message.arguments().at(1));
}

void TestQWin7TaskbarBus::progressValue_data()
{
    QTest::addColumn<quint32>("completed");
    QTest::addColumn<quint32>("total");
    QTest::addColumn<double>("progress");
    QTest::newRow("a quarter") << 1u << 4u << 0.25;
    QTest::newRow("all") << 7u << 7u << 1.0;
    QTest::newRow("nothing to do") << 0u << 0u << 0.0;
    QTest::newRow("past 2^31 blocks") << 3000000000u << 4000000000u << 0.75;
    QTest::newRow("more done than asked") << 5u << 4u << 1.0;
}

void TestQWin7TaskbarBus::progressValue()
{
    QFETCH(quint32, completed);
    QFETCH(quint32, total);
    QFETCH(double, progress);
    m_taskbar->setProgressValue(completed, total);
    QTRY_COMPARE(m_updates.size(), 1);
    const QVariantMap shown = properties(0);
    QCOMPARE(shown.keys(), (QStringList{QStringLiteral("progress"), QStringLiteral("progress-visible")}));
    QCOMPARE(shown.value(QStringLiteral("progress")).toDouble(), progress);
    QCOMPARE(shown.value(QStringLiteral("progress-visible")), QVariant(true));
}

void TestQWin7TaskbarBus::progressState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariantMap>("shown");
    QTest::newRow("error asks for attention")
        << int(QWin7Taskbar::TBPF_ERROR) << true << QVariantMap{{QStringLiteral("urgent"), true}};
    QTest::newRow("paused takes it back")
        << int(QWin7Taskbar::TBPF_PAUSED) << true << QVariantMap{{QStringLiteral("urgent"), false}};
    QTest::newRow("normal") << int(QWin7Taskbar::TBPF_NORMAL) << true
                            << QVariantMap{{QStringLiteral("urgent"), false}};
    QTest::newRow("no progress hides the bar")
        << int(QWin7Taskbar::TBPF_NOPROGRESS) << true
        << QVariantMap{{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), false}};
    QTest::newRow("not a state") << 3 << false << QVariantMap();
}

void TestQWin7TaskbarBus::progressState()
{
    QFETCH(int, state);
    QFETCH(bool, accepted);
    QFETCH(QVariantMap, shown);
    QCOMPARE(m_taskbar->setProgressState(static_cast<QWin7Taskbar::ProgressState>(state)), accepted);
    // A value behind it marks the end of what the state sent.
    m_taskbar->setProgressValue(1, 2);
    QTRY_VERIFY(!m_updates.isEmpty()
                && properties(m_updates.size() - 1).value(QStringLiteral("progress")) == QVariant(0.5));
    QCOMPARE(m_updates.size(), accepted ? 2 : 1);
    if (accepted)
        QCOMPARE(properties(0), shown);
}

qsizetype TestQWin7TaskbarBus::flush()
{
    const qsizetype from = m_updates.size();
    // No count of blocks out of the order below gives a third.
    m_taskbar->setProgressValue(1, 3);
    qsizetype found = -1;
    const bool arrived = QTest::qWaitFor([&]() {
        for (qsizetype i = from; i < m_updates.size() && found < 0; ++i)
            if (properties(i).value(QStringLiteral("progress")) == QVariant(1.0 / 3))
                found = i;
        return found >= 0;
    }, 10000);
    return arrived ? found : -1;
}

void TestQWin7TaskbarBus::downloadControlFeed()
{
    setApplicationIdentity();
    const auto home = windowtest::freshHome();
    constexpr int blockSize = 16384;
    const QByteArray small = patternBytes(4 * blockSize, 1);
    const QByteArray large = patternBytes(3 * 1024 * 1024, 2); // 192 blocks
    const int totalBlocks = 4 + 192;
    // What the launcher shows for the normal and the paused state alike.
    const QVariantMap calm{{QStringLiteral("urgent"), false}};
    const QVariantMap error{{QStringLiteral("urgent"), true}};

    int smallGets = 0;
    QByteArray reply;
    ScriptedServer server([&](const HttpRequest &r) {
        if (r.path.startsWith("/pakto.php/"))
            return ScriptedServer::response(200, reply);
        if (r.path == "/small.bin") {
            Script script = ScriptedServer::serve(small, r);
            if (r.method == "GET" && ++smallGets == 1) {
                // Two and a half blocks, then silence: a run in progress.
                script[1].bytes.truncate(blockSize * 5 / 2);
                script[2] = ScriptStep::stall();
            }
            return script;
        }
        if (r.path == "/large.bin")
            return ScriptedServer::serve(large, r);
        return ScriptedServer::response(200, "OK"); // statistics
    });
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        OrderReply::OrderHead{false, QString(), 1}.write(out);
        OrderReply::ProductRecord{QStringLiteral("P"), small.size() + large.size(), QString(), 2}.write(out);
        const QList<std::pair<QString, QByteArray>> files{{QStringLiteral("small.bin"), small},
                                                          {QStringLiteral("large.bin"), large}};
        for (const auto &[name, content] : files) {
            FileRecord file;
            file.name = name;
            file.urls = {server.url(QLatin1Char('/') + name)};
            file.size = content.size();
            QList<QByteArray> digests;
            for (qint64 at = 0; at < content.size(); at += blockSize)
                digests << QCryptographicHash::hash(content.mid(at, blockSize), QCryptographicHash::Sha1);
            file.checksums = DigestList::encode(blockSize, digests);
            file.write(out);
        }
    }
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:%1").arg(server.port()));

    // Answers the file's own message box of a failed start, as a user would.
    QStringList boxes;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&boxes]() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                boxes << box->windowTitle();
                box->done(0);
            }
    });
    answerer.start(20);

    auto window = std::make_unique<DownloadManager>(serializeOrderTag({"ORV", "1", "C0DE", "0001"}));
    window->show();
    window->queryServers();
    QTRY_COMPARE(window->productList().size(), 1);
    Product *product = window->productList().first();
    QAction *start = windowtest::find<QAction>(window.get(), "actionStart");
    QAction *pause = windowtest::find<QAction>(window.get(), "actionPause");
    const auto progressAt = [this](qsizetype i) { return properties(i).value(QStringLiteral("progress")); };
    const auto idle = [&]() { return !product->isDownloading() && !pause->isEnabled(); };

    // Start: the normal state, then the value once a second, counted in
    // blocks (two whole ones arrived, not two and a half).
    qsizetype mark = flush();
    QVERIFY(mark >= 0);
    start->trigger();
    const QVariant twoBlocks(2.0 / totalBlocks);
    QTRY_VERIFY_WITH_TIMEOUT(m_updates.size() > mark + 2 && progressAt(m_updates.size() - 1) == twoBlocks
                                 && progressAt(m_updates.size() - 2) == twoBlocks,
                             20000);
    QCOMPARE(properties(mark + 1), calm);

    // Pause: its state last, and nothing more while the run stands still.
    pause->trigger();
    qsizetype after = flush();
    QCOMPARE(properties(after - 1), calm);
    QTest::qWait(2500); // two refresh periods that must send nothing
    QCOMPARE(flush(), after + 1);

    // Start again: the normal state, then the next file finds no room and
    // the error state asks for attention.
    FileSizeLimit limit(1024 * 1024);
    QVERIFY(limit.isSet());
    mark = flush();
    start->trigger();
    const bool boxed = QTest::qWaitFor([&]() { return !boxes.isEmpty(); }, 30000);
    limit.lift();
    QVERIFY(boxed);
    QCOMPARE(boxes.first(), QStringLiteral("Error while creating file large.bin"));
    QTRY_VERIFY(idle());
    after = flush();
    QCOMPARE(properties(mark + 1), calm);
    QCOMPARE(properties(after - 1), error);

    // A cancelled launch is no error.
    emit product->startFailed(DownloadManager::CANCELED_LAUNCH);
    QCOMPARE(flush(), after + 1);

    // Start once more: the attention request is taken back; the run's end
    // takes the bar away (nothing runs), and then nothing is sent.
    mark = flush();
    start->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
    QCOMPARE(product->stateText(), QStringLiteral("Finished"));
    after = flush();
    QCOMPARE(properties(mark + 1), calm);
    for (qsizetype i = mark + 2; i < after - 1; ++i)
        QVERIFY2(properties(i).contains(QStringLiteral("progress")), qPrintable(QString::number(i)));
    const QVariantMap noBar{{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), false}};
    QCOMPARE(properties(after - 1), noBar);
    QTest::qWait(2500); // two refresh periods that must send nothing
    QCOMPARE(flush(), after + 1);
    QCOMPARE(boxes.size(), 1);
}

// The program names its entry by the id the install gives the desktop file
// (the build hands both the same id), whatever its copy is called.
void TestQWin7TaskbarBus::installedEntry()
{
    qApp->setProperty("desktopFileName", QStringLiteral(ORVANE_DESKTOP_ID));
    m_taskbar->setProgressValue(1, 2);
    qApp->setProperty("desktopFileName", QVariant());
    QTRY_COMPARE(m_updates.size(), 1);
    QCOMPARE(m_updates.at(0).arguments().value(0).toString(),
             QStringLiteral("application://" ORVANE_DESKTOP_ID ".desktop"));
}

QTEST_MAIN(TestQWin7TaskbarBus)
#include "tst_qwin7taskbar_bus.moc"
