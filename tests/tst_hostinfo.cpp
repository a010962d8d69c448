/*
 * Checks the texts and answers the host helpers give: operating system names, sizes, durations,
 * file names with characters removed, the 64-bit processor test and known folders. Most checks are
 * tables: a data slot fills typed columns, and the slot it serves runs once per row, fetches the
 * values and compares one call's result. Some state is shared by the whole process, namely the
 * default locale, the installed translators, the value cache and the path test mode, so checks
 * that change the first three also put them back.
 */
#include "core/host/hostinfo.h"
#include "core/util/safefilename.h"
#include "core/host/translation.h"

#include <QCoreApplication>
#include <QtTest>

class TestHostInfo : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data before the slot of the same name without it, so the two
    // names must stay in step.
    void osNames_data();
    void osNames();
    void osNamesByBuild_data();
    void osNamesByBuild();
    void sizeTexts_data();
    void sizeTexts();
    void durationTexts_data();
    void durationTexts();
    void translatedDurations_data();
    void translatedDurations();
    void cleanFileNames_data();
    void cleanFileNames();
    void cpuAnswerIsCached();
    void knownFolders();
};

// Given the version code alone, desktop and server releases sharing an NT version cannot be told
// apart. That is why 0x90 expects both names, and 0xc0 expects "or later".
void TestHostInfo::osNames_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("3.1") << 0x01 << "Windows 3.1";
    QTest::newRow("95") << 0x02 << "Windows 95";
    QTest::newRow("98") << 0x03 << "Windows 98";
    QTest::newRow("Me") << 0x04 << "Windows Me";
    QTest::newRow("NT") << 0x10 << "Windows NT (NT 4.0)";
    QTest::newRow("2000") << 0x20 << "Windows 2000 (NT 5.0)";
    QTest::newRow("XP") << 0x30 << "Windows XP (NT 5.1)";
    QTest::newRow("2003") << 0x40 << "Windows Server 2003 (NT 5.2)";
    QTest::newRow("Vista") << 0x80 << "Windows Vista/Windows Server 2008 (NT 6.0)";
    QTest::newRow("7") << 0x90 << "Windows 7/Windows Server 2008 R2 (NT 6.1)";
    QTest::newRow("8") << 0xa0 << "Windows 8/Windows Server 2012 (NT 6.2)";
    QTest::newRow("10") << 0xc0 << "Windows 10 or later (NT 10.0)";
    QTest::newRow("not Windows") << 0 << "Unknown Operating System";
}

void TestHostInfo::osNames()
{
    QFETCH(int, version);
    QFETCH(QString, name);
    QCOMPARE(osName(version), name);
}

// The build and the server flag settle what the version code leaves open. With 0xc0 the desktop
// name changes between 21999 and 22000, and a server build such as 10586, below the 14393 row,
// gets no year. The build is shown only in the NT 10.0 texts.
void TestHostInfo::osNamesByBuild_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("name");
    QTest::newRow("7") << 0x90 << 7601 << false << "Windows 7 (NT 6.1)";
    QTest::newRow("2008 R2") << 0x90 << 7601 << true << "Windows Server 2008 R2 (NT 6.1)";
    QTest::newRow("8") << 0xa0 << 9200 << false << "Windows 8 (NT 6.2)";
    QTest::newRow("8.1") << 0xb0 << 9600 << false << "Windows 8.1 (NT 6.3)";
    QTest::newRow("2012 R2") << 0xb0 << 9600 << true << "Windows Server 2012 R2 (NT 6.3)";
    QTest::newRow("10") << 0xc0 << 19045 << false << "Windows 10 (NT 10.0, build 19045)";
    QTest::newRow("10, last build before 11") << 0xc0 << 21999 << false << "Windows 10 (NT 10.0, build 21999)";
    QTest::newRow("11") << 0xc0 << 22000 << false << "Windows 11 (NT 10.0, build 22000)";
    QTest::newRow("11 24H2") << 0xc0 << 26100 << false << "Windows 11 (NT 10.0, build 26100)";
    QTest::newRow("2016") << 0xc0 << 14393 << true << "Windows Server 2016 (NT 10.0, build 14393)";
    QTest::newRow("2022") << 0xc0 << 20348 << true << "Windows Server 2022 (NT 10.0, build 20348)";
    QTest::newRow("server before 2016") << 0xc0 << 10586 << true << "Windows Server (NT 10.0, build 10586)";
    // Without a build the table's names stand.
    QTest::newRow("XP has no finer name") << 0x30 << 2600 << false << "Windows XP (NT 5.1)";
}

void TestHostInfo::osNamesByBuild()
{
    // The type and name in QFETCH must match the column exactly, so the build is fetched as an int
    // and converted only for the call.
    QFETCH(int, version);
    QFETCH(int, build);
    QFETCH(bool, server);
    QFETCH(QString, name);
    QCOMPARE(osName(version, static_cast<unsigned long>(build), server), name);
}

// A unit is left only when the value exceeds 1024, so 1024 stays in bytes while 1025 becomes
// 1.00KB. TB is the last unit and its number keeps growing.
void TestHostInfo::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Each value must have its column's exact type; a bare 0 would be an int and not match qint64.
    QTest::newRow("zero") << qint64(0) << "0.00B";
    QTest::newRow("1024 stays in bytes") << qint64(1024) << "1024.00B";
    QTest::newRow("1025") << qint64(1025) << "1.00KB";
    QTest::newRow("1048576") << qint64(1048576) << "1024.00KB";
    QTest::newRow("5000000") << qint64(5000000) << "4.77MB";
    QTest::newRow("3 GiB") << qint64(3) * 1024 * 1024 * 1024 << "3.00GB";
    QTest::newRow("2048 TiB stays in TB") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048.00TB";
    // As unsigned, -1 is 2^64 - 1; divided by 2^40 it rounds to 2^24, which is 16777216.
    QTest::newRow("negative taken as unsigned") << qint64(-1) << "16777216.00TB";
}

void TestHostInfo::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The decimal point does not follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(sizeText(bytes), text);
    QLocale::setDefault(QLocale::c());
}

// Parts equal to zero are left out: 3601 is one hour and one second, with no minutes between. Zero
// seconds therefore gives an empty text.
void TestHostInfo::durationTexts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "";
    QTest::newRow("one second") << qint64(1) << "1 sec(s)";
    QTest::newRow("one minute") << qint64(60) << "1 min(s)";
    QTest::newRow("3601") << qint64(3601) << "1 hour(s) 1 sec(s)";
    QTest::newRow("one day") << qint64(86400) << "1 day(s)";
    QTest::newRow("all parts") << qint64(86400 + 3600 + 60 + 1) << "1 day(s) 1 hour(s) 1 min(s) 1 sec(s)";
    QTest::newRow("many days") << qint64(400) * 86400 + 7200 << "400 day(s) 2 hour(s)";
}

void TestHostInfo::durationTexts()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(seconds), text);
}

void TestHostInfo::translatedDurations_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("en singular") << "en_US" << qint64(86400 + 3600 + 60 + 1) << "1 day 1 hour 1 min 1 sec";
    QTest::newRow("en plural") << "en_GB" << qint64(2 * 86400 + 2 * 3600 + 120 + 2) << "2 days 2 hours 2 mins 2 secs";
    // 7201 is 2 * 3600 + 1, so the hours take the plural and the minutes drop out.
    QTest::newRow("fr through the fallback") << "fr_FR" << qint64(7201) << "2 heures 1 s";
    QTest::newRow("fr with a code set") << "fr_CA.UTF-8" << qint64(3600) << "1 heure";
    // Expects the untranslated source texts, which also requires that no translator from an
    // earlier row is still installed.
    QTest::newRow("no catalogue") << "pt_BR" << qint64(3601) << "1 hour(s) 1 sec(s)";
}

void TestHostInfo::translatedDurations()
{
    QFETCH(QString, locale);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    auto translator = installTranslation(locale);
    QCOMPARE(durationText(seconds), text);
    // Removed while the translator still exists, so that later rows start without it.
    QCoreApplication::removeTranslator(translator.get());
}

// Forbidden characters are dropped, not replaced, so the blank after the colon remains as the only
// separator. A name made up of nothing else becomes empty, which callers must expect.
void TestHostInfo::cleanFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("colon and question mark") << "Game: Episode 2?" << "Game Episode 2";
    QTest::newRow("every forbidden character") << "a/b\\c:d*e?f\"g<h>i|j" << "abcdefghij";
    QTest::newRow("only forbidden characters") << "/\\:*?\"<>|" << "";
    QTest::newRow("blanks and dots stay") << " .. Data v2.5 . " << " .. Data v2.5 . ";
    QTest::newRow("non-ASCII stays") << "Müller – Édition" << "Müller – Édition";
}

void TestHostInfo::cleanFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanFileName(name), cleaned);
}

void TestHostInfo::cpuAnswerIsCached()
{
    const bool real = hasCpu64();
    QCOMPARE(valueCache().value(QStringLiteral("64cpu")), QVariant(real));
    // A second call answers from the cache, not from the processor.
    valueCache().insert(QStringLiteral("64cpu"), !real);
    // The cache now holds the opposite of the real answer, so getting that opposite back shows the
    // processor was not asked again.
    QCOMPARE(hasCpu64(), !real);
    // The cache outlives this test, so the true answer goes back in.
    valueCache().insert(QStringLiteral("64cpu"), real);
#if defined(__x86_64__) || defined(_M_X64)
    // A program built for x86-64 can only be running on a 64-bit processor.
    QVERIFY(real);
#endif
}

void TestHostInfo::knownFolders()
{
    // Makes QStandardPaths use its test locations instead of the user's own; it stays on for the
    // rest of the run.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!knownFolderPath(KnownFolder::Downloads).isEmpty());
    QVERIFY(!knownFolderPath(KnownFolder::InternetCache).isEmpty());
    QVERIFY(knownFolderPath(KnownFolder::RecycleBinFolder).isEmpty());
    // 99 stands for a value outside the enumeration; like the recycle bin, it must give an empty
    // path.
    QVERIFY(knownFolderPath(static_cast<KnownFolder>(99)).isEmpty());
}

// Creates a QCoreApplication without a GUI, which the translator calls rely on.
QTEST_GUILESS_MAIN(TestHostInfo)
#include "tst_hostinfo.moc"
