// The real program started as a user starts it: a tagged copy, its own home.
#include "core/host/singleinstance.h"
#include "core/order/ordertag.h"
#include "platform/platform.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunLogsAndSecondExits();
    void anotherUsersCopyRunsToo();
    void leftOverLockIsTakenOver_data();
    void leftOverLockIsTakenOver();
    void secondCopyOfTheOrderExits();
    void lockOnlyInAFolderOfTheUsersOwn();
    void emptyLockOfACopyStartingNow();
    void endRequestLeavesNoLock_data();
    void endRequestLeavesNoLock();

private:
    // Each user has a home and a runtime folder of their own under m_dir.
    QString logPath(const QString &user = QStringLiteral("home")) const;
    QByteArray log(const QString &user = QStringLiteral("home")) const;
    QProcessEnvironment environment(const QString &user = QStringLiteral("home")) const;
    QString lockPath() const;
    // Starts m_exe (or exe) and waits until its window is built.
    void startAndWaitForWindow(QProcess &process, const QString &exe = QString());
    QTemporaryDir m_dir;
    QString m_exe;
};

void TestStartup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_exe = m_dir.filePath(QStringLiteral("orvane-dm"));
    QVERIFY(QFile::copy(QStringLiteral(APP_PATH), m_exe));
    QProcess tag;
    tag.start(QStringLiteral(ORDERTOOL_PATH),
              {QStringLiteral("tag"), m_exe, QStringLiteral("--process"), QStringLiteral("ORV"), QStringLiteral("--id"),
               QStringLiteral("12345678"), QStringLiteral("--code"), QStringLiteral("AB12CD34"),
               QStringLiteral("--server"), QStringLiteral("0001")});
    QVERIFY(tag.waitForFinished(60000));
    QCOMPARE(tag.exitCode(), 0);
    for (const QString &user : {QStringLiteral("home"), QStringLiteral("other")}) {
        const QString runtime = m_dir.filePath(user + QStringLiteral("-runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

QProcessEnvironment TestStartup::environment(const QString &user) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(user));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(user + QStringLiteral("/.local/share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(user + QStringLiteral("-runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(user + QStringLiteral("/.config")));
    // Never the desktop's own session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/orvane-test-bus"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
    // A system whose logging rules switch debug output off keeps a whole log.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false;*.debug=false"));
    return env;
}

QString TestStartup::logPath(const QString &user) const
{
    return m_dir.filePath(user + QStringLiteral("/.local/share/Orvane/Orvane Download Manager/log.txt"));
}

QByteArray TestStartup::log(const QString &user) const
{
    QFile file(logPath(user));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestStartup::firstRunLogsAndSecondExits()
{
    QVERIFY(QDir().mkpath(QFileInfo(logPath()).path()));
    {
        QFile old(logPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale line of an earlier run\n");
    }

    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(m_exe, {});
    QVERIFY(first.waitForStarted());
    // The window's last line: it has been built.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(" : Creating tray icon \n"), 30000);
    const QByteArray running = log();

    QVERIFY(running.startsWith("----------------- Starting logging session \n"));
    QVERIFY(!running.contains("stale line"));
    QVERIFY(running.contains(" : Detected language  \"fr_FR\" \n"));
    QVERIFY(running.contains(" : Extracted tagging values \n"));
    QVERIFY(running.contains(" :  * process:  \"ORV\" \n"));
    QVERIFY(running.contains(" :  * id:  \"12345678\" \n"));
    QVERIFY(running.contains(" :  * code:  \"********\" \n"));
    QVERIFY(running.contains(" :  * server:  \"0001\" \n"));
    QVERIFY(!running.contains("AB12CD34"));

    // A second start of the same program leaves at once and touches nothing.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_exe, {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // The first one may still add the framework's warnings of showing its
    // window; the second one neither empties the log nor writes to it.
    const QByteArray after = log();
    QVERIFY(after.startsWith(running));
    QCOMPARE(after.count("----------------- Starting logging session"), 1);
    QCOMPARE(after.count("Detected language"), 1);
    QCOMPARE(after.count("Creating tray icon"), 1);

    // Asked to end, the first one closes its log like a normal quit.
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(log().endsWith("\n----------------- Closing logging session \n"));
    // The first start wrote the settings with the user's Downloads folder.
    QFile config(m_dir.filePath(QStringLiteral("home/.local/share/Orvane/Orvane Download Manager/config.xml")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(config.readAll().contains("\n  <download>" + QFile::encodeName(m_dir.filePath(QStringLiteral("home/Downloads")))
                                      + "</download>\n"));
    // Only the user may read what the program keeps.
    const auto mode = [](const QString &path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    QCOMPARE(mode(QFileInfo(logPath()).path()), 0700);
    QCOMPARE(mode(logPath()), 0600);
    QCOMPARE(mode(config.fileName()), 0600);

    // With the first one gone, a new start runs again.
    QProcess third;
    third.setProcessEnvironment(environment());
    third.start(m_exe, {});
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(" : Creating tray icon \n") && !log().contains("Closing"), 30000);
    third.terminate();
    QVERIFY(third.waitForFinished(30000));
}

void TestStartup::anotherUsersCopyRunsToo()
{
    // The same installed program, started by two users: each has a copy.
    QProcess mine;
    mine.setProcessEnvironment(environment());
    mine.start(m_exe, {});
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(" : Creating tray icon \n") && !log().contains("Closing"), 30000);

    QProcess theirs;
    theirs.setProcessEnvironment(environment(QStringLiteral("other")));
    theirs.start(m_exe, {});
    QTRY_VERIFY_WITH_TIMEOUT(log(QStringLiteral("other")).contains(" : Creating tray icon \n"), 30000);
    QCOMPARE(theirs.state(), QProcess::Running);
    QCOMPARE(mine.state(), QProcess::Running);

    for (QProcess *copy : {&mine, &theirs}) {
        copy->terminate();
        QVERIFY(copy->waitForFinished(30000));
    }
}

QString TestStartup::lockPath() const
{
    OrderTag tag;
    tag.process = QStringLiteral("ORV");
    tag.id = QStringLiteral("12345678");
    return m_dir.filePath(QStringLiteral("home-runtime/") + SingleInstance::fileName(instanceLockKey(tag, m_exe)));
}

void TestStartup::startAndWaitForWindow(QProcess &process, const QString &exe)
{
    // An earlier copy's log would pass for this one's until it starts its own.
    QFile::remove(logPath());
    process.setProcessEnvironment(environment());
    process.start(exe.isEmpty() ? m_exe : exe, {});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(" : Creating tray icon \n") && !log().contains("Closing"), 30000);
}

void TestStartup::leftOverLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("unreadable");

    // A process that has ended: its id is free now.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForFinished(10000));
    const QByteArray deadPid = QByteArray::number(ended.processId());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("garbage") << QByteArray("\x01\xff lock?\n\n\n") << false;
    QTest::newRow("unreadable") << QByteArray("1\norvane-dm\n" + host + "\n") << true;
    QTest::newRow("dead process, this host") << QByteArray(deadPid + "\norvane-dm\n" + host + "\n") << false;
    // A renamed machine, or the profile of another one.
    QTest::newRow("dead process, other host") << QByteArray(deadPid + "\norvane-dm\nelsewhere\n") << false;
    // The ids of live processes that are not a copy of the program.
    QTest::newRow("live unrelated process") << QByteArray(QByteArray::number(QCoreApplication::applicationPid())
                                                          + "\norvane-dm\n" + host + "\n") << false;
    QTest::newRow("live first process") << QByteArray("1\norvane-dm\n" + host + "\n") << false;
}

// Whatever a lock file left behind says, when no copy holds it the program
// starts, and says that it took the lock over.
void TestStartup::leftOverLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, unreadable);
    {
        QFile lock(lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(content);
        QVERIFY(lock.flush());
        // Left long ago, not by a copy that is starting right now.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    if (unreadable)
        QVERIFY(QFile::setPermissions(lockPath(), {}));

    QProcess run;
    startAndWaitForWindow(run);
    QVERIFY(log().contains(" : Took over the lock \"" + QFile::encodeName(lockPath()) + "\" "));
    QVERIFY(log().startsWith("----------------- Starting logging session \n"));
    QVERIFY(log().contains("\nWARNING : main (): main : line "));
    QCOMPARE(run.state(), QProcess::Running);

    // The lock is the running copy's now: a second start leaves.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_exe, {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(run.state(), QProcess::Running);

    run.terminate();
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFile::exists(lockPath()));
}

void TestStartup::secondCopyOfTheOrderExits()
{
    // The same order downloaded twice: two executables, one order.
    const QString again = m_dir.filePath(QStringLiteral("orvane-dm (1)"));
    QVERIFY(QFile::copy(m_exe, again));
    QProcess first;
    startAndWaitForWindow(first);
    const QByteArray running = log();

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(again, {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(log().startsWith(running));
    QCOMPARE(log().count("Starting logging session"), 1);

    first.terminate();
    QVERIFY(first.waitForFinished(30000));
    // Alone, the second copy runs.
    QProcess alone;
    startAndWaitForWindow(alone, again);
    alone.terminate();
    QVERIFY(alone.waitForFinished(30000));
}

// A folder someone else made, or that others may write into, could hold a
// lock planted to keep the program from starting: it is passed over.
void TestStartup::lockOnlyInAFolderOfTheUsersOwn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString foreign = dir.filePath(QStringLiteral("foreign"));
    const QString own = dir.filePath(QStringLiteral("own"));
    const QString missing = dir.filePath(QStringLiteral("missing/deeper"));
    QVERIFY(QDir().mkpath(open) && QDir().mkpath(foreign) && QDir().mkpath(own));
    QVERIFY(QFile::setPermissions(open, QFile::Permissions(0x7777)));
    QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(own, dir.filePath(QStringLiteral("link"))));

    // What the system says of these folders, this user being their owner.
    QVERIFY(!platform::isPrivateFolder(open.toStdWString()));
    QVERIFY(platform::isPrivateFolder(own.toStdWString()));
    QVERIFY(!platform::isPrivateFolder(dir.filePath(QStringLiteral("link")).toStdWString()));

    // Another user's folder, as the system would describe it.
    const auto check = [&](const QString &folder) {
        return folder != foreign && platform::isPrivateFolder(folder.toStdWString());
    };
    const QByteArray key("order\nORV\n1");
    {
        const SingleInstance instance(key, {open, foreign, dir.filePath(QStringLiteral("link")), own}, check);
        QCOMPARE(instance.lockFilePath(), QDir(own).filePath(SingleInstance::fileName(key)));
        QVERIFY(!instance.isRunning());
        QVERIFY(QDir(open).isEmpty() && QDir(foreign).isEmpty());
        const SingleInstance second(key, {own}, check);
        QVERIFY(second.isRunning());
    }
    {
        // A missing folder is made, for this user only.
        const SingleInstance instance(key, {foreign, missing}, check);
        QCOMPARE(QFileInfo(instance.lockFilePath()).path(), missing);
        QVERIFY(!instance.isRunning());
        QCOMPARE(QFileInfo(missing).permissions() & 0x0077, QFile::Permissions());
    }
    // Nowhere of the user's own: the copy runs unguarded rather than never.
    const SingleInstance nowhere(key, {open, foreign}, check);
    QVERIFY(nowhere.lockFilePath().isEmpty());
    QVERIFY(!nowhere.isRunning());
}

// Two copies started at one moment: the first has made its lock file and not
// yet written it. The second leaves; the same empty file, old, is taken over.
void TestStartup::emptyLockOfACopyStartingNow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray key("order\nORV\n2");
    const QString path = dir.filePath(SingleInstance::fileName(key));
    QFile lock(path);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    {
        const SingleInstance starting(key, {dir.path()});
        QVERIFY(starting.isRunning());
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    const SingleInstance later(key, {dir.path()});
    QVERIFY(!later.isRunning());
    QCOMPARE(later.takenOver(), QStringLiteral("a damaged lock"));
}

void TestStartup::endRequestLeavesNoLock_data()
{
    QTest::addColumn<bool>("windowBuilt");
    // The moment the lock exists: no window yet, no event loop.
    QTest::newRow("lock just taken") << false;
    QTest::newRow("window built") << true;
}

// A kill request (a logout, a test ending the program) at whatever moment of
// the start ends the run normally, and the lock goes with it.
void TestStartup::endRequestLeavesNoLock()
{
    QFETCH(bool, windowBuilt);
    QVERIFY(!QFile::exists(lockPath()));
    QProcess run;
    if (windowBuilt) {
        startAndWaitForWindow(run);
    } else {
        run.setProcessEnvironment(environment());
        run.start(m_exe, {});
        QVERIFY(run.waitForStarted());
        const QDeadlineTimer deadline(30000);
        while (!QFile::exists(lockPath()) && !deadline.hasExpired())
            QThread::usleep(200);
        QVERIFY(QFile::exists(lockPath()));
    }
    run.terminate();
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(!QFile::exists(lockPath()));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
