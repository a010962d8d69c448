// The taskbar wrapper on a session bus of the test's own: what a dock sees.
#include "gui/qwin7taskbar.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    void installedEntry();

private:
    // The properties of the update at index, after checking where it came from.
    QVariantMap properties(qsizetype index) const;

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

QTEST_GUILESS_MAIN(TestQWin7TaskbarBus)
#include "tst_qwin7taskbar_bus.moc"
