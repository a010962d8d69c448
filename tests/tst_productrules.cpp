/*
 * Checks, with Qt Test, which action a product's checked files lead to, how product and file names
 * become distinct names on disk, how much room a file still needs and on which volume, and whether
 * a verified file may still be opened. Most tests are table driven: a data function fills named
 * columns, and the test of the same name fetches one row at a time and compares the result. The
 * opening rules are covered in two halves: a stamp taken of a file is compared with the file
 * later, and the outcome of such a comparison is one of the flags from which the next step is
 * chosen. Tests that need real files make them in a temporary folder of their own.
 */
#include "core/host/diskspace.h"
#include "core/order/disknames.h"
#include "core/order/productaction.h"
#include "core/util/safefilename.h"

#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

// Lets QVariant carry the type, which the test table needs for its column of QList<CheckedFile>.
// It must stand at namespace scope, ahead of the first use in a column or a fetch.
Q_DECLARE_METATYPE(CheckedFile)

class TestProductRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: actions_data() runs first and actions() then runs once per
    // row. Renaming one of a pair alone leaves the test without its table, and its fetches fail.
    void actions_data();
    void actions();
    void openWhatWasVerified_data();
    void openWhatWasVerified();
    void openSteps_data();
    void openSteps();
    void folderNames_data();
    void folderNames();
    void namesNeverCollide_data();
    void namesNeverCollide();
    void spaceStillNeeded();
    void driveOfAFolder();
};

void TestProductRules::actions_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("action");
    // Exactly one installer is enough to launch, whatever else is checked; readme.txt does not
    // count against it.
    QTest::newRow("one installer, any case") << QStringList{"setup.EXE", "readme.txt"} << int(ProductAction::Launch);
    // The match for .exe is looser than the one for .iso: it may stand anywhere in the name, so
    // tool.exe.bak counts as an installer while disk.iso.zip below is no disc image.
    QTest::newRow(".exe inside the name") << QStringList{"tool.exe.bak"} << int(ProductAction::Launch);
    QTest::newRow("two installers") << QStringList{"a.exe", "b.exe"} << int(ProductAction::OpenFolder);
    // With two installers there is no single one to launch, so the choice falls through to the
    // disc image. Without an image, as in the row above, it falls through to the folder.
    QTest::newRow("two installers and a disc") << QStringList{"a.exe", "b.exe", "d.iso"} << int(ProductAction::Burn);
    QTest::newRow("disc image any case") << QStringList{"disk.ISO"} << int(ProductAction::Burn);
    QTest::newRow(".iso not at the end") << QStringList{"disk.iso.zip"} << int(ProductAction::OpenFolder);
    QTest::newRow("installer wins over disc") << QStringList{"setup.exe", "disk.iso"} << int(ProductAction::Launch);
    QTest::newRow("nothing checked") << QStringList{} << int(ProductAction::OpenFolder);
}

void TestProductRules::actions()
{
    QFETCH(QStringList, checked);
    QFETCH(int, action);
    QCOMPARE(int(actionFor(checked)), action);
}

void TestProductRules::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "Space Game" << "Space Game";
    QTest::newRow("forbidden characters removed") << "Game: Episode 2?" << "Game Episode 2";
    QTest::newRow("parent folder") << ".." << "_";
    QTest::newRow("only forbidden characters") << "???" << "_";
    QTest::newRow("dots and blanks") << " . . " << "_";
    // Shows that trimming comes after the removal of forbidden characters: "Vol. 2 ?." first
    // becomes "Vol. 2 .", then loses its trailing dot and blank. The dot inside the name stays.
    QTest::newRow("trailing dot after cleaning") << "Vol. 2 ?." << "Vol. 2";
    // The device name is matched in any letter case and kept as spelled, with an underscore in
    // front.
    QTest::newRow("device name") << "Aux" << "_Aux";
    QTest::newRow("slashes go, the rest stays") << "AC/DC Live" << "ACDC Live";
}

void TestProductRules::folderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(productFolderName(name), folder);
}

void TestProductRules::namesNeverCollide_data()
{
    // Each product as its name and then its files' names; each result as the
    // folder and then the files' names on disk.
    QTest::addColumn<QList<QStringList>>("order");
    QTest::addColumn<QList<QStringList>>("onDisk");
    // A name valid as given keeps it, wherever it stands; the renamed ones
    // take names no other record has.
    QTest::newRow("same last component") << QList<QStringList>{{"P", "a/x.bin", "b\\x.bin", "x.bin"}}
                                         << QList<QStringList>{{"P", "x (2).bin", "x (3).bin", "x.bin"}};
    QTest::newRow("device name and its safe form") << QList<QStringList>{{"P", "CON", "_CON", "con.txt", "_con.TXT"}}
                                                   << QList<QStringList>{{"P", "_CON (2)", "_CON", "_con (2).txt", "_con.TXT"}};
    // The safe form of aux.txt is _aux.txt, which the second record holds as given, and number 2
    // is held by the third, so the first record ends at 3. Names must therefore be settled with
    // the later records in view.
    QTest::newRow("device name before its safe form") << QList<QStringList>{{"P", "aux.txt", "_aux.txt", "_aux (2).txt"}}
                                                      << QList<QStringList>{{"P", "_aux (3).txt", "_aux.txt", "_aux (2).txt"}};
    QTest::newRow("case twin of a numbered name")
        << QList<QStringList>{{"P", "Readme.txt", "README.TXT", "Readme (2).txt"}}
        << QList<QStringList>{{"P", "Readme.txt", "README (3).TXT", "Readme (2).txt"}};
    // The first two names clean to notes.txt and data.bin, but NOTES.TXT and Data.bin are valid as
    // given and win, so the cleaned ones get number 2. The last data.bin is valid too, yet a case
    // twin of Data.bin before it, and moves on to 3.
    QTest::newRow("trailing dots and blanks")
        << QList<QStringList>{{"P", "notes.txt.", "data.bin ", "NOTES.TXT", "Data.bin", "data.bin"}}
        << QList<QStringList>{{"P", "notes (2).txt", "data (2).bin", "NOTES.TXT", "Data.bin", "data (3).bin"}};
    // Among twins that are all valid, the first keeps its name. Straße and STRASSE count as
    // different: ß is not expanded to ss when names are compared.
    QTest::newRow("letter case only") << QList<QStringList>{{"P", "Readme.TXT", "README.txt", "readme.txt", "Straße", "STRASSE"}}
                                      << QList<QStringList>{{"P", "Readme.TXT", "README (2).txt", "readme (3).txt", "Straße", "STRASSE"}};
    // The number goes before the last extension only, hence "A.tar (2).gz". A leading dot starts
    // no extension, so .CFG takes its number at the end.
    QTest::newRow("no, hidden and double extension")
        << QList<QStringList>{{"P", "notes", "NOTES", ".cfg", ".CFG", "a.tar.gz", "A.tar.gz"}}
        << QList<QStringList>{{"P", "notes", "NOTES (2)", ".cfg", ".CFG (2)", "a.tar.gz", "A.tar (2).gz"}};
    QTest::newRow("a numbered name is taken too") << QList<QStringList>{{"P", "a.bin", "a (2).bin", "a.bin"}}
                                                  << QList<QStringList>{{"P", "a.bin", "a (2).bin", "a (3).bin"}};
    QTest::newRow("a later record had the numbered name") << QList<QStringList>{{"P", "a.bin", "a.bin", "a (2).bin"}}
                                                          << QList<QStringList>{{"P", "a.bin", "a (3).bin", "a (2).bin"}};
    // Folders follow the same rule as files: "Game X" is valid as given and keeps its name
    // although "Game: X" comes first and cleans to it.
    QTest::newRow("folders that clean to one name")
        << QList<QStringList>{{"Game: X", "x.bin"}, {"Game X", "x.bin"}, {"game x?", "x.bin"}, {"Vol. 2", "v"}, {"vol. 2?", "v"}}
        << QList<QStringList>{{"Game X (2)", "x.bin"}, {"Game X", "x.bin"}, {"game x (3)", "x.bin"}, {"Vol. 2", "v"},
                              {"vol. 2 (2)", "v"}};
    // Names that differ only past the length limit stay apart, numbered
    // within it.
    QTest::newRow("long names alike up to the limit")
        << QList<QStringList>{{QString(300, QLatin1Char('p')) + "1", QString(300, QLatin1Char('f')) + "1.bin",
                               QString(300, QLatin1Char('f')) + "2.bin"},
                              {QString(300, QLatin1Char('p')) + "2"}}
        << QList<QStringList>{{QString(255, QLatin1Char('p')), QString(251, QLatin1Char('f')) + ".bin",
                               QString(247, QLatin1Char('f')) + " (2).bin"},
                              {QString(251, QLatin1Char('p')) + " (2)"}};
    // File names need to differ only within one folder, so x.bin stays as it is in both. Product C
    // has no files and still gets its folder.
    QTest::newRow("one name in two folders") << QList<QStringList>{{"A", "x.bin"}, {"B", "x.bin"}, {"C"}}
                                             << QList<QStringList>{{"A", "x.bin"}, {"B", "x.bin"}, {"C"}};
}

void TestProductRules::namesNeverCollide()
{
    QFETCH(QList<QStringList>, order);
    QFETCH(QList<QStringList>, onDisk);
    QList<ProductNames> products;
    // first() needs a non-empty list, so each product in a row must give at least its name; mid(1)
    // of a lone name is an empty file list.
    for (const QStringList &p : order)
        products << ProductNames{p.first(), p.mid(1)};
    QList<QStringList> decided;
    // All products go in with one call, since a name can depend on records further on. The results
    // are compared position by position, so they must come back in the order given.
    for (const ProductDiskNames &names : decideDiskNames(products))
        decided << (QStringList{names.folder} + names.files);
    QCOMPARE(decided, onDisk);
}

void TestProductRules::spaceStillNeeded()
{
    QTemporaryDir dir;
    QFile partial(dir.filePath(QStringLiteral("part.bin")));
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write(QByteArray(300, 'x'));
    // Closing flushes the 300 bytes to disk, so that the size read through the folder below is the
    // full one.
    partial.close();
    const QDir folder(dir.path());
    QCOMPARE(spaceNeeded(false, QStringLiteral("new.bin"), 1000, folder), qint64(0));
    QCOMPARE(spaceNeeded(true, QStringLiteral("new.bin"), 1000, folder), qint64(1000));
    // Bytes already on disk are taken off the total: 1000 - 300 = 700. A file as large as the
    // total or larger, as in the next two checks, needs 0 and never a negative amount.
    QCOMPARE(spaceNeeded(true, QStringLiteral("part.bin"), 1000, folder), qint64(700));
    QCOMPARE(spaceNeeded(true, QStringLiteral("part.bin"), 300, folder), qint64(0));
    QCOMPARE(spaceNeeded(true, QStringLiteral("part.bin"), 100, folder), qint64(0));
    // The folder does not exist, so nothing is taken off. 6 GiB does not fit in 32 bits, which is
    // why the shift is done on a qint64.
    QCOMPARE(spaceNeeded(true, QStringLiteral("x.bin"), qint64(6) << 30, QDir(dir.filePath(QStringLiteral("nope")))),
             qint64(6) << 30);
}

void TestProductRules::driveOfAFolder()
{
    QTemporaryDir dir;
    const QString root = driveRoot(dir.path());
    QVERIFY(dir.path().startsWith(root));
    QVERIFY(freeSpace(root) > 0);
    // A folder not made yet lies on the volume of its nearest existing parent.
    QCOMPARE(driveRoot(dir.filePath(QStringLiteral("missing/folder"))), root);
    QCOMPARE(driveRoot(dir.filePath(QStringLiteral("a file/"))), root);
    QCOMPARE(driveRoot(QString()), QDir::rootPath());
    // A separate volume, where the system has one (tmpfs on /dev/shm).
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    // Where /dev/shm is missing or part of the root volume, the check is skipped, as it could not
    // tell the two volumes apart.
    if (shm.isValid() && shm.rootPath() != QDir::rootPath())
        QCOMPARE(driveRoot(QStringLiteral("/dev/shm/not made/yet")), shm.rootPath());
    // The probe replaces the real query for free space and stays set beyond this call, so an empty
    // one is put back afterwards.
    setFreeSpaceProbe([](const QString &) { return qint64(42); });
    QCOMPARE(freeSpace(root), qint64(42));
    setFreeSpaceProbe({});
}

void TestProductRules::openWhatWasVerified_data()
{
    QTest::addColumn<QString>("change"); // what happens to the verified file before it is opened
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("left alone") << "" << true;
    QTest::newRow("read") << "read" << true;
    QTest::newRow("another file moved over it") << "move" << false;
    QTest::newRow("written in place, same size") << "write" << false;
    QTest::newRow("grown") << "grow" << false;
    QTest::newRow("removed") << "remove" << false;
    QTest::newRow("removed and made again") << "remake" << false;
    QTest::newRow("moved away, a link to it in its place") << "link" << false;
}

void TestProductRules::openWhatWasVerified()
{
    QFETCH(QString, change);
    QFETCH(bool, unchanged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    // The file closes when the lambda returns, which puts the bytes on disk before the next step.
    // WriteOnly alone truncates, whereas ReadWrite and Append keep the contents; the changes below
    // depend on that.
    const auto write = [](const QString &to, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        QFile file(to);
        return file.open(mode) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(path, QByteArray(4096, 'v')));
    const FileStamp stamp = fileStamp(path);
    QVERIFY(stamp.isValid());
    QCOMPARE(stamp.size, 4096);
    // File times move in ticks of the system's coarse clock: the change
    // comes in a later tick than the verification, as it does in real life.
    const QString tick = dir.filePath(QStringLiteral("tick"));
    // Rewrites a second file in the same folder until its change time passes the stamped one, for
    // at most 5 seconds. Without the wait, a change within the same tick could carry the same time
    // as the stamp.
    QVERIFY(QTest::qWaitFor([&]() {
        write(tick, "t");
        return fileStamp(tick).changedMs > stamp.changedMs;
    }, 5000));
    if (change == QLatin1String("read")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().size(), 4096);
    } else if (change == QLatin1String("move")) {
        // Written beside it and renamed over it, replacing it on every system.
        QSaveFile other(path);
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(other.write(QByteArray(4096, 'x')), 4096);
        QVERIFY(other.commit());
    } else if (change == QLatin1String("write")) {
        // Overwrites the first 10 of 4096 bytes without truncating, so the size stays the same and
        // cannot give the change away.
        QVERIFY(write(path, QByteArray(10, 'x'), QIODevice::ReadWrite));
    } else if (change == QLatin1String("grow")) {
        QVERIFY(write(path, QByteArray(1, 'x'), QIODevice::Append));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("remake")) {
        QVERIFY(QFile::remove(path));
        // Same bytes and same size as before, so only the times or the identity of the file can
        // show that it is a new one.
        QVERIFY(write(path, QByteArray(4096, 'v')));
    } else if (change == QLatin1String("link")) {
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        // The path still leads to the verified bytes, but through a link, and that must not pass
        // as unchanged.
        QVERIFY(QFile::link(path + QStringLiteral(".moved"), path));
    }
    // "read" is left out because setting a time is itself a change to the entry and would spoil
    // the row that expects true. "link" is left out because opening the path would follow the link
    // to the moved file.
    if (!change.isEmpty() && change != QLatin1String("read") && change != QLatin1String("link")) {
        // The times that a user may set back are set back: the entry's own
        // change time and the identity still tell.
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp.modifiedMs), QFileDevice::FileModificationTime));
    }
    QCOMPARE(isUnchanged(stamp, path), unchanged);
}

void TestProductRules::openSteps_data()
{
    QTest::addColumn<QList<CheckedFile>>("files");
    QTest::addColumn<OpenStep>("step");
    // As the rows use them, the first flag must be true and the second false, or the answer is
    // Refuse. The third holds what isUnchanged() returned and decides between Open and CheckAgain.
    const CheckedFile good{true, false, true}, changed{true, false, false}, missing{false, false, true},
        failed{true, true, true};
    QTest::newRow("all verified, unchanged") << QList<CheckedFile>{good, good} << OpenStep::Open;
    QTest::newRow("one changed since") << QList<CheckedFile>{good, changed} << OpenStep::CheckAgain;
    // Refuse outranks CheckAgain: one file is merely changed, but the other lacks its
    // verification.
    QTest::newRow("one not verified") << QList<CheckedFile>{changed, missing} << OpenStep::Refuse;
    QTest::newRow("one failed") << QList<CheckedFile>{good, failed} << OpenStep::Refuse;
    QTest::newRow("no checked file") << QList<CheckedFile>{} << OpenStep::Open;
    // Never stamped (no run ended whole) reads as changed.
    QTest::newRow("no stamp") << QList<CheckedFile>{{true, false, isUnchanged({}, QStringLiteral("/"))}}
                              << OpenStep::CheckAgain;
}

void TestProductRules::openSteps()
{
    QFETCH(QList<CheckedFile>, files);
    QFETCH(OpenStep, step);
    QCOMPARE(openStep(files), step);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestProductRules)
#include "tst_productrules.moc"
