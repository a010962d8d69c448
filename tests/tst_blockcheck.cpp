#include "core/transfer/blockcheck.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 BlockSize = 1000;

QByteArray content()
{
    QByteArray bytes(7500, Qt::Uninitialized); // 7 blocks and a half
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 13);
    return bytes;
}

QList<QByteArray> digests(const QByteArray &bytes)
{
    QList<QByteArray> list;
    for (qint64 pos = 0; pos < bytes.size(); pos += BlockSize)
        list << QCryptographicHash::hash(bytes.mid(pos, BlockSize), QCryptographicHash::Sha1);
    return list;
}

QString bitsText(const QBitArray &bits)
{
    QString text;
    for (int i = 0; i < bits.size(); ++i)
        text += bits.testBit(i) ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

} // namespace

class TestBlockCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void cancelStopsAtTheNextBlock();
};

void TestBlockCheck::check_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // null: no file
    QTest::addColumn<QString>("verified");
    const QByteArray good = content();
    QByteArray damaged = good;
    for (int block : {2, 3, 4, 7})
        damaged[block * BlockSize + 1] = char(damaged[block * BlockSize + 1] ^ 0x20);
    QTest::newRow("intact") << good << "11111111";
    QTest::newRow("blocks 2 3 4 7 damaged") << damaged << "11000110";
    QTest::newRow("cut inside block 5") << good.left(5 * BlockSize + 10) << "11111000";
    QTest::newRow("last block one byte short") << good.left(good.size() - 1) << "11111110";
    QTest::newRow("one byte too many") << good + 'x' << "11111110";
    QTest::newRow("empty file") << QByteArray("") << "00000000";
    QTest::newRow("no file") << QByteArray() << "00000000";
}

void TestBlockCheck::check()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, verified);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    if (!onDisk.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(onDisk);
    }
    QList<int> progress;
    const QBitArray result = checkFileBlocks(path, BlockSize, digests(content()),
                                             [&](int done) { progress << done; }, []() { return false; });
    QCOMPARE(bitsText(result), verified);
    if (!onDisk.isNull())
        QCOMPARE(progress, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

void TestBlockCheck::cancelStopsAtTheNextBlock()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content());
    file.close();
    int done = 0;
    const QBitArray result = checkFileBlocks(path, BlockSize, digests(content()),
                                             [&](int n) { done = n; }, [&]() { return done >= 3; });
    QCOMPARE(done, 3);
    QCOMPARE(bitsText(result), QStringLiteral("11100000"));
}

QTEST_GUILESS_MAIN(TestBlockCheck)
#include "tst_blockcheck.moc"
