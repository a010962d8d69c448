// Keeping the system awake, on a bus of the test's own that stands for the
// session and the system bus: which service takes the request, that it is
// given back, and that a file's run holds it only while the file runs.
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/transfer/filetransfer.h"
#include "core/transfer/stayawake.h"
#include "core/util/sha1.h"
#include "platform/platform.h"
#include "support/scriptedserver.h"
#include "support/testbytes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

namespace {

// What the fake services were asked, from the thread they answer on.
struct Calls {
    // Calls are added on the service thread and read on the test's thread, so every access to the
    // list below takes this lock.
    QMutex mutex;
    QStringList seen;
    void add(const QString &call)
    {
        const QMutexLocker lock(&mutex);
        seen << call;
    }
    QStringList all()
    {
        const QMutexLocker lock(&mutex);
        // Hands out a copy made under the lock, so the caller can compare it at leisure while a
        // service adds more.
        return seen;
    }
    void clear()
    {
        const QMutexLocker lock(&mutex);
        seen.clear();
    }
};

Calls &calls()
{
    static Calls one;
    return one;
}

// The class info sets the interface and the slot names become the D-Bus members. Those are
// case-sensitive: this service spells UnInhibit, the GNOME one Uninhibit.
class FakePower : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls().add(QStringLiteral("power Inhibit %1 %2").arg(application, reason));
        // The cookie comes back in UnInhibit and is recorded there. As it differs from the 7 of
        // the GNOME fake, "power UnInhibit 41" shows that the right hold went back to the right
        // service.
        return 41;
    }
    void UnInhibit(uint cookie) { calls().add(QStringLiteral("power UnInhibit %1").arg(cookie)); }
};

class FakeGnome : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public slots:
    uint Inhibit(const QString &application, uint window, const QString &reason, uint flags)
    {
        calls().add(QStringLiteral("gnome Inhibit %1 %2 %3 %4").arg(application).arg(window).arg(reason).arg(flags));
        return 7;
    }
    void Uninhibit(uint cookie) { calls().add(QStringLiteral("gnome Uninhibit %1").arg(cookie)); }
};

// The login manager's answer is a descriptor: the hold ends when the
// program closes it, which the read end sees.
class FakeLogin : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Read end of the last pipe handed out, or -1 when there is none. Whoever takes it has to
    // close it and put -1 back.
    int readEnd = -1;
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        calls().add(QStringLiteral("login Inhibit %1 %2 %3 %4").arg(what, who, why, mode));
        int ends[2];
        if (pipe(ends) != 0)
            return {};
        readEnd = ends[0];
        // The wrapper duplicates the descriptor, so the original write end is closed straight
        // after. Left open, it would keep the pipe alive in this process and the read end would
        // never see the hold end.
        QDBusUnixFileDescriptor given(ends[1]); // a copy of it goes to the caller
        ::close(ends[1]);
        return given;
    }
};

// Asks without waiting, as the poll timeout is 0. While a write end is open and nothing was
// written, poll returns 0 and the answer is false. Once the last write end is closed, poll reports
// the hang-up, though only POLLIN was asked for, and read returns 0 for end of file. A byte in the
// pipe would be consumed and give false.
bool closedByPeer(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    char byte = 0;
    return poll(&watched, 1, 0) == 1 && read(fd, &byte, 1) == 0;
}

} // namespace

class TestSleepInhibit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before each test function and each data row, so a row compares only its own calls.
    void init() { calls().clear(); }
    void firstServiceThatTakesIt_data();
    void firstServiceThatTakesIt();
    void heldWhileAFileRuns();

private:
    // Offers the services named (power, gnome, login) on the test's bus.
    void offer(const QStringList &services);
    void withdraw();

    QTemporaryDir m_dir;
    QTemporaryDir m_logs;
    QProcess m_bus;
    QString m_address;
    QThread m_serviceThread;
    FakePower m_power;
    FakeGnome m_gnome;
    FakeLogin m_login;
    // Full bus names registered by offer() and not yet given back by withdraw().
    QStringList m_offered;
};

void TestSleepInhibit::initTestCase()
{
    QVERIFY(logging::open(m_logs.path()));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip here skips every test of the class, but cleanupTestCase() still runs, so it has to
    // cope with a bus that was never started.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    {
        // The block closes the file, which writes it out before the daemon reads it.
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The socket lies in the test's temporary folder. Owning any name is allowed, so that the
        // fakes can claim the well-known names of the real services.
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
    // Without forking the daemon stays a child of this process and can be killed at the end. The
    // address goes to descriptor 1, its standard output, and is read below.
    m_bus.start(daemon, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    // The second half waits up to 100 ms for output but always yields false, so only a complete
    // line ends the wait. Half an address is never taken for the whole.
    QVERIFY(QTest::qWaitFor([this]() { return m_bus.canReadLine() || (m_bus.waitForReadyRead(100) && false); }, 30000));
    m_address = QString::fromLatin1(m_bus.readLine().trimmed());
    QVERIFY(!m_address.isEmpty());
    // Before anything in the process asks for a bus: the same one stands
    // for both, so no real service is ever asked.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toLatin1());

    // A named connection of the fakes' own; offer() and withdraw() get it again by this name.
    QDBusConnection services = QDBusConnection::connectToBus(m_address, QStringLiteral("services"));
    QVERIFY(services.isConnected());
    // The services answer on a thread of their own: the program's calls block.
    m_serviceThread.start();
    // Qt delivers a D-Bus call in the thread the object lives in. Left on the test's thread, a
    // fake could not answer while that thread is blocked waiting for the reply.
    for (QObject *service : std::initializer_list<QObject *>{&m_power, &m_gnome, &m_login})
        service->moveToThread(&m_serviceThread);
    // The objects stay registered for the whole run. What a row offers depends on the bus names
    // alone, which offer() takes and withdraw() releases.
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), &m_power,
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerObject(QStringLiteral("/org/gnome/SessionManager"), &m_gnome, QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_login, QDBusConnection::ExportAllSlots));
}

void TestSleepInhibit::cleanupTestCase()
{
    // Names are given back through the "services" connection, so this comes before the disconnect.
    withdraw();
    QDBusConnection::disconnectFromBus(QStringLiteral("services"));
    m_serviceThread.quit();
    m_serviceThread.wait();
    for (QObject *service : std::initializer_list<QObject *>{&m_power, &m_gnome, &m_login})
        service->moveToThread(thread());
    // Not running when the test was skipped before the daemon was started.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished();
    }
}

void TestSleepInhibit::offer(const QStringList &services)
{
    const QMap<QString, QString> names{{QStringLiteral("power"), QStringLiteral("org.freedesktop.PowerManagement")},
                                       {QStringLiteral("gnome"), QStringLiteral("org.gnome.SessionManager")},
                                       {QStringLiteral("login"), QStringLiteral("org.freedesktop.login1")}};
    QDBusConnection bus = QDBusConnection(QStringLiteral("services"));
    for (const QString &service : services) {
        // A failure leaves only this function, not the calling test, though it is recorded as
        // failed. The name is noted after it was registered, so withdraw() releases only what was
        // really taken.
        QVERIFY(bus.registerService(names.value(service)));
        m_offered << names.value(service);
    }
}

void TestSleepInhibit::withdraw()
{
    QDBusConnection bus = QDBusConnection(QStringLiteral("services"));
    for (const QString &name : std::as_const(m_offered))
        bus.unregisterService(name);
    m_offered.clear();
}

void TestSleepInhibit::firstServiceThatTakesIt_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("heldBy");
    QTest::addColumn<QStringList>("expected"); // the calls, the hold's and its end's
    // Each row drops the service that won the one before, so the order of preference shows: power,
    // then gnome, then login.
    QTest::newRow("session power management first")
        << QStringList{"power", "gnome", "login"} << "org.freedesktop.PowerManagement"
        << QStringList{"power Inhibit orvane test keeping awake", "power UnInhibit 41"};
    QTest::newRow("GNOME") << QStringList{"gnome", "login"} << "org.gnome.SessionManager"
                           << QStringList{"gnome Inhibit orvane 0 test keeping awake 4", "gnome Uninhibit 7"};
    // One call only: this hold has no release call, its end is the closing of the descriptor.
    QTest::newRow("login manager") << QStringList{"login"} << "org.freedesktop.login1"
                                   << QStringList{"login Inhibit idle orvane test keeping awake block"};
    // Nothing to ask: nothing happens, nothing fails.
    QTest::newRow("none") << QStringList() << QString() << QStringList();
}

void TestSleepInhibit::firstServiceThatTakesIt()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, heldBy);
    QFETCH(QStringList, expected);
    offer(offered);
    // A failed check returns from the function at once. The guard still withdraws the names, which
    // would otherwise be on offer in the next row.
    const auto cleanup = qScopeGuard([this] { withdraw(); });
    int readEnd = -1;
    {
        // The inner block ends the inhibitor's life, so the checks after it see the release.
        platform::SleepInhibitor held("orvane", "test keeping awake");
        QCOMPARE(QString::fromStdString(held.heldBy()), heldBy);
        // Takes over the descriptor and resets the field, so that no later row finds an old one.
        // In rows where the login manager was not asked it is -1 and the pipe checks are skipped.
        readEnd = std::exchange(m_login.readEnd, -1);
        if (readEnd >= 0)
            QVERIFY(!closedByPeer(readEnd));
    }
    if (readEnd >= 0) {
        // Let go by closing the descriptor (the fake's own copies, in this
        // process too, go with its messages).
        QTRY_VERIFY(closedByPeer(readEnd));
        ::close(readEnd);
    }
    // Compares the whole list in order, so an extra call to another service fails too. It retries
    // because the fakes record on their own thread.
    QTRY_COMPARE(calls().all(), expected);
}

void TestSleepInhibit::heldWhileAFileRuns()
{
    offer({QStringLiteral("power")});
    const auto cleanup = qScopeGuard([this] { withdraw(); });
    constexpr qint64 BlockSize = 4096;
    const QByteArray content = patternBytes(16 * BlockSize, 5);
    bool served = false;
    ScriptedServer server([&](const HttpRequest &r) {
        Script script = ScriptedServer::serve(content, r);
        // Only the GET is delayed; the pause goes in behind the first step of its script.
        if (r.method == "GET") {
            // Slow enough to look at the bus while it runs.
            script.insert(1, ScriptStep::wait(300));
            served = true;
        }
        return script;
    });
    // One SHA-1 for each block: 65536 bytes in blocks of 4096 give 16 digests, the last from
    // offset 61440.
    QList<QByteArray> digests;
    for (qint64 at = 0; at < content.size(); at += BlockSize)
        digests << Sha1::hash(content.mid(at, BlockSize));
    FileRecord record;
    record.name = QStringLiteral("data.bin");
    record.urls = {server.url(QStringLiteral("/data.bin"))};
    record.checksums = DigestList::encode(BlockSize, digests);
    record.size = content.size();
    FileTransfer file(record);
    // Set up before the start, so that no signal can be missed.
    QSignalSpy finished(&file, &FileTransfer::finished);
    QTemporaryDir dir;
    QCOMPARE(file.start(QDir(dir.path()), QStringLiteral("data.bin")), FileTransfer::StartResult::Started);
    QVERIFY(stayawake::isHeld());
    QTRY_VERIFY(calls().all().contains(QStringLiteral("power Inhibit %1 Downloading files").arg(QCoreApplication::applicationName())));
    QTRY_COMPARE(finished.size(), 1);
    // The first argument of the first signal tells whether the file succeeded.
    QVERIFY(finished.first().first().toBool());
    QVERIFY(served);
    // Let go a moment after the file, not before.
    QVERIFY(!calls().all().contains(QStringLiteral("power UnInhibit 41")));
    QTRY_VERIFY_WITH_TIMEOUT(calls().all().contains(QStringLiteral("power UnInhibit 41")), 10000);
    QVERIFY(!stayawake::isHeld());
    // One Inhibit and one UnInhibit: the hold is taken once for the run, not once for each of the
    // 16 blocks.
    QCOMPARE(calls().all().size(), 2);
    const QString log = logText();
    // The log opened in initTestCase() must show each change once as well.
    QCOMPARE(log.count(QLatin1String("The system stays awake while files download")), 1);
    QCOMPARE(log.count(QLatin1String("The system may sleep again")), 1);
}

QTEST_GUILESS_MAIN(TestSleepInhibit)
#include "tst_sleepinhibit.moc"
