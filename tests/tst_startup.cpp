// The real program started as a user starts it: a tagged copy, its own home.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunLogsAndSecondExits();
    void anotherUsersCopyRunsToo();

private:
    // Each user has a home and a runtime folder of their own under m_dir.
    QString logPath(const QString &user = QStringLiteral("home")) const;
    QByteArray log(const QString &user = QStringLiteral("home")) const;
    QProcessEnvironment environment(const QString &user = QStringLiteral("home")) const;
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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
