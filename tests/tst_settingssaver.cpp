/*
 * Checks how SettingsSaver gets an XmlSettings store to disk while another copy of the program
 * holds the lock file, played here by a QLockFile beside the settings. A save that meets a busy
 * lock stays pending and is tried again from the event loop, or is waited for in saveAtExit() up
 * to a time limit. Other failures are dropped at once. The lock has to be taken before save() is
 * called, or the save would simply succeed.
 */
#include "core/settings/settingssaver.h"
#include "core/settings/xmlsettings.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

class TestSettingsSaver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void triesAgainWhenTheOtherCopyIsDone();
    void otherFailuresAreNotRetried();
    void exitWaitsForTheTurn_data();
    void exitWaitsForTheTurn();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("config.xml")); }
    QByteArray fileBytes() const;
    // Replaced before each test and each data row, which deletes the old folder, so no settings or
    // lock file carries over.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsSaver::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestSettingsSaver::fileBytes() const
{
    QFile file(path());
    // A file that cannot be opened reads as empty, so "not saved" needs no case of its own.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSettingsSaver::triesAgainWhenTheOtherCopyIsDone()
{
    XmlSettings store(path());
    SettingsSaver saver(store, 20);
    QLockFile other(path() + QStringLiteral(".lock"));
    QVERIFY(other.tryLock(0));

    store.setValue(QStringLiteral("k"), QStringLiteral("first"));
    saver.save();
    QVERIFY(store.lockWasBusy());
    QVERIFY(saver.pending());
    // Retried from the event loop, never written while the other holds it.
    QTest::qWait(200);
    QVERIFY(saver.pending());
    QVERIFY(!QFile::exists(path()));
    // A value set meanwhile goes with the same save.
    store.setValue(QStringLiteral("l"), QStringLiteral("second"));

    other.unlock();
    // Keeps the event loop running while it waits, which the retry depends on.
    QTRY_VERIFY(!saver.pending());
    QVERIFY(fileBytes().contains("<k>first</k>"));
    QVERIFY(fileBytes().contains("<l>second</l>"));
}

void TestSettingsSaver::otherFailuresAreNotRetried()
{
    // A folder that is not there gives no lock file either: nothing to wait for.
    XmlSettings store(m_dir->filePath(QStringLiteral("missing/config.xml")));
    SettingsSaver saver(store, 20);
    saver.save();
    QVERIFY(!store.lockWasBusy());
    QVERIFY(!saver.pending());
}

void TestSettingsSaver::exitWaitsForTheTurn_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("saved");
    QTest::newRow("the other copy ends its turn") << 200 << true;
    // -1 starts no thread, so the lock is held throughout.
    QTest::newRow("the other copy keeps it") << -1 << false;
}

void TestSettingsSaver::exitWaitsForTheTurn()
{
    QFETCH(int, heldMs);
    QFETCH(bool, saved);
    XmlSettings store(path());
    SettingsSaver saver(store, 20);
    QLockFile other(path() + QStringLiteral(".lock"));
    QVERIFY(other.tryLock(0));
    store.setValue(QStringLiteral("k"), QStringLiteral("at exit"));
    saver.save();
    QVERIFY(saver.pending());

    std::thread release;
    if (heldMs >= 0) {
        // Unlocked from a second thread, because saveAtExit() keeps this one busy.
        release = std::thread([&other, heldMs]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
            other.unlock();
        });
    }
    // 30000 ms leaves ample room for the release after 200; 300 ms keeps the hopeless row short.
    QCOMPARE(saver.saveAtExit(saved ? 30000 : 300), saved);
    if (release.joinable())
        release.join();
    // Nothing stays pending after the exit save, even when it gave up.
    QVERIFY(!saver.pending());
    QCOMPARE(fileBytes().contains("<k>at exit</k>"), saved);
}

QTEST_GUILESS_MAIN(TestSettingsSaver)
#include "tst_settingssaver.moc"
