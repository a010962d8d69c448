#include "core/host/diskspace.h"
#include "core/order/productaction.h"
#include "core/transfer/safefilename.h"

#include <QTemporaryDir>
#include <QtTest>

class TestProductRules : public QObject
{
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void folderNames_data();
    void folderNames();
    void spaceStillNeeded();
    void driveOfAFolder();
};

void TestProductRules::actions_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("action");
    QTest::newRow("one installer, any case") << QStringList{"setup.EXE", "readme.txt"} << int(ProductAction::Launch);
    QTest::newRow(".exe inside the name") << QStringList{"tool.exe.bak"} << int(ProductAction::Launch);
    QTest::newRow("two installers") << QStringList{"a.exe", "b.exe"} << int(ProductAction::OpenFolder);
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
    QTest::newRow("trailing dot after cleaning") << "Vol. 2 ?." << "Vol. 2";
    QTest::newRow("device name") << "Aux" << "_Aux";
    QTest::newRow("slashes go, the rest stays") << "AC/DC Live" << "ACDC Live";
}

void TestProductRules::folderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(productFolderName(name), folder);
}

void TestProductRules::spaceStillNeeded()
{
    QTemporaryDir dir;
    QFile partial(dir.filePath(QStringLiteral("part.bin")));
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write(QByteArray(300, 'x'));
    partial.close();
    const QDir folder(dir.path());
    QCOMPARE(spaceNeeded(false, QStringLiteral("new.bin"), 1000, folder), qint64(0));
    QCOMPARE(spaceNeeded(true, QStringLiteral("new.bin"), 1000, folder), qint64(1000));
    QCOMPARE(spaceNeeded(true, QStringLiteral("part.bin"), 1000, folder), qint64(700));
    QCOMPARE(spaceNeeded(true, QStringLiteral("part.bin"), 300, folder), qint64(0));
    QCOMPARE(spaceNeeded(true, QStringLiteral("part.bin"), 100, folder), qint64(0));
    QCOMPARE(spaceNeeded(true, QStringLiteral("x.bin"), qint64(6) << 30, QDir(dir.filePath(QStringLiteral("nope")))),
             qint64(6) << 30);
}

void TestProductRules::driveOfAFolder()
{
    QTemporaryDir dir;
    const QString root = driveRoot(dir.path());
    QVERIFY(dir.path().startsWith(root));
    QVERIFY(freeSpace(root) > 0);
    QCOMPARE(driveRoot(dir.filePath(QStringLiteral("missing/folder"))), QDir::rootPath());
    setFreeSpaceProbe([](const QString &) { return qint64(42); });
    QCOMPARE(freeSpace(root), qint64(42));
    setFreeSpaceProbe({});
}

QTEST_GUILESS_MAIN(TestProductRules)
#include "tst_productrules.moc"
