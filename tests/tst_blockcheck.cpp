/*
 * Tests checkFileBlocks, which compares a file block by block with packed SHA-1 digests, and
 * ProgressThrottle, which thins out progress counts. The block tests write a file into a temporary
 * folder, take the digests from the undamaged bytes and compare the verdicts as a text of ones and
 * zeros, block 0 first. They also pin down the progress counts, the effect of a cancel and the
 * treatment of symbolic links. Large files are checked against a plain one-block-at-a-time
 * reference as well.
 */
#include "core/order/filerecord.h"
#include "core/transfer/blockcheck.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 BlockSize = 1000;
// Several chunks, ending inside one, so damage, cuts and chunk edges fall in
// different places.
constexpr qint64 BigBlock = 1536 * 1024 + 7;

// The i / 13 term breaks the 256-byte repeat of i * 7, so no two blocks are alike and a block read
// from the wrong offset fails its digest.
QByteArray content()
{
    QByteArray bytes(7500, Qt::Uninitialized); // 7 blocks and a half
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 13);
    return bytes;
}

// The digests packed, as the file record keeps them.
QByteArray digests(const QByteArray &bytes, qint64 blockSize = BlockSize)
{
    QByteArray packed;
    // mid() stops at the end of the data, so the last digest covers a short block: 7500 bytes give
    // 8 digests, the last over 500 bytes.
    for (qint64 pos = 0; pos < bytes.size(); pos += blockSize)
        packed += QCryptographicHash::hash(bytes.mid(pos, blockSize), QCryptographicHash::Sha1);
    return packed;
}

// The check as it was done one block at a time: each block read whole.
QBitArray serialCheck(const QString &path, qint64 blockSize, const QByteArray &digests)
{
    // The digests set the number of verdicts, not the file: blocks the file lacks stay 0, and so
    // does everything when it cannot be opened.
    const int count = int(digests.size() / DigestList::DigestSize);
    QBitArray verified(count);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return verified;
    for (int i = 0; i < count; ++i) {
        // Past the end of the file read() returns nothing, and the digest of nothing does not
        // match the block's.
        file.seek(qint64(i) * blockSize);
        verified.setBit(i, QCryptographicHash::hash(file.read(blockSize), QCryptographicHash::Sha1)
                               == DigestList::digestAt(digests, i));
    }
    return verified;
}

QString bitsText(const QBitArray &bits)
{
    QString text;
    for (int i = 0; i < bits.size(); ++i)
        text += bits.testBit(i) ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

} // namespace

// Qt Test runs each private slot as a test, once for every row of the slot with the same name and
// "_data".
class TestBlockCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void linksAreNeverRead_data();
    void linksAreNeverRead();
    void cancelStopsAtTheNextBlock();
    void sameVerdictsAsSerial_data();
    void sameVerdictsAsSerial();
    void cancelStopsWithinABlock();
    void throttlePassesTheLastCount_data();
    void throttlePassesTheLastCount();
};

void TestBlockCheck::check_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // null: no file
    QTest::addColumn<QString>("verified");
    const QByteArray good = content();
    QByteArray damaged = good;
    // One flipped bit in the second byte of each listed block; the blocks between them must still
    // pass.
    for (int block : {2, 3, 4, 7})
        damaged[block * BlockSize + 1] = char(damaged[block * BlockSize + 1] ^ 0x20);
    QTest::newRow("intact") << good << "11111111";
    QTest::newRow("blocks 2 3 4 7 damaged") << damaged << "11000110";
    // 5010 bytes: blocks 0 to 4 are whole, block 5 has ten bytes and blocks 6 and 7 are missing.
    QTest::newRow("cut inside block 5") << good.left(5 * BlockSize + 10) << "11111000";
    QTest::newRow("last block one byte short") << good.left(good.size() - 1) << "11111110";
    // The extra byte lengthens the last block to 501 bytes, so only that one fails.
    QTest::newRow("one byte too many") << good + 'x' << "11111110";
    // Empty but not null, so check() creates the file; the null array in the next row leaves it
    // out.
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
    // The counts tell blocks checked, not blocks verified: damaged and missing ones are counted
    // too, even for an empty file.
    if (!onDisk.isNull())
        QCOMPARE(progress, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

void TestBlockCheck::linksAreNeverRead_data()
{
    // The whole file, right in every block, lies in "real"; the download
    // folder is "downloads", the product folder "downloads/game".
    QTest::addColumn<QString>("link");   // made to lead to "real"
    QTest::addColumn<QString>("folder"); // the product folder
    QTest::addColumn<QString>("verified");
    QTest::newRow("file is a link") << "downloads/game/f" << "downloads/game" << "00000000";
    QTest::newRow("product folder is a link") << "downloads/game" << "downloads/game" << "00000000";
    // A link at the download folder itself is followed; only links below it are refused.
    QTest::newRow("download folder is a link") << "downloads" << "downloads/game" << "11111111";
}

void TestBlockCheck::linksAreNeverRead()
{
    QFETCH(QString, link);
    QFETCH(QString, folder);
    QFETCH(QString, verified);
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shell shortcut on Windows, a file of its own, not a link");
#endif
    QTemporaryDir dir;
    const QDir root(dir.path());
    const bool linkIsFile = link.endsWith(QLatin1String("/f"));
    QVERIFY(root.mkpath(QStringLiteral("real/game")));
    // Right contents wait behind every link, so a row of zeros can only come from refusing the
    // link, not from a missing or wrong file.
    for (const QString &name : {QStringLiteral("real/f"), QStringLiteral("real/game/f")}) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content());
    }
    // Makes only the folder above the link, because QFile::link fails when something already has
    // the link's name.
    QVERIFY(root.mkpath(QFileInfo(link).path()));
    const QString leadsTo = linkIsFile ? QStringLiteral("real/f")
        : link == QLatin1String("downloads") ? QStringLiteral("real") : QStringLiteral("real/game");
    QVERIFY(QFile::link(root.filePath(leadsTo), root.filePath(link)));

    const TargetFile target = TargetFile::inFolder(QDir(root.filePath(folder)), QStringLiteral("f"), root.filePath(QStringLiteral("downloads")));
    const QBitArray result = checkFileBlocks(target, BlockSize, digests(content()), [](int) {}, []() { return false; });
    QCOMPARE(bitsText(result), verified);
    if (linkIsFile) {
        // The same through the file's path alone.
        const QBitArray byPath = checkFileBlocks(root.filePath(link), BlockSize, digests(content()), [](int) {}, []() { return false; });
        QCOMPARE(bitsText(byPath), verified);
    }
}

void TestBlockCheck::cancelStopsAtTheNextBlock()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content());
    // Closing writes out what QFile still buffers; the check opens the file anew by its path.
    file.close();
    int done = 0;
    // The cancel turns true once the third count is reported. The three verdicts reached by then
    // are kept, and the blocks after them stay 0 although their bytes are right.
    const QBitArray result = checkFileBlocks(path, BlockSize, digests(content()),
                                             [&](int n) { done = n; }, [&]() { return done >= 3; });
    QCOMPARE(done, 3);
    QCOMPARE(bitsText(result), QStringLiteral("11100000"));
}

void TestBlockCheck::sameVerdictsAsSerial_data()
{
    constexpr qint64 Block = BigBlock;
    constexpr int Blocks = 11;
    QTest::addColumn<QList<qint64>>("flipped"); // offsets of damaged bytes
    QTest::addColumn<qint64>("length");         // of the file on disk
    QTest::addColumn<QString>("verified");
    const qint64 full = Blocks * Block - 1000; // a short last block
    QTest::newRow("intact") << QList<qint64>{} << full << "11111111111";
    // The flips hit the first byte of block 1, the inside of block 4 beyond its first mebibyte,
    // and the last byte of block 6. The cut leaves 5000 bytes of block 8 and nothing of blocks 9
    // and 10.
    QTest::newRow("damaged, cut inside block 8")
        << QList<qint64>{Block, 4 * Block + 1024 * 1024 + 3, 7 * Block - 1} << 8 * Block + 5000
        << "10110101000";
    QTest::newRow("last block one byte short") << QList<qint64>{2 * Block + Block / 2} << full - 1 << "11011111110";
}

void TestBlockCheck::sameVerdictsAsSerial()
{
    QFETCH(QList<qint64>, flipped);
    QFETCH(qint64, length);
    QFETCH(QString, verified);
    const qint64 blockSize = BigBlock;
    const int blocks = int(verified.size());
    // Must stay the same formula as in the data function, whose cut lengths are worked out from
    // it.
    const qint64 full = blocks * blockSize - 1000;
    QByteArray bytes(full, Qt::Uninitialized);
    // A fixed start value gives the same bytes on every run. It must not be 0, or the shifts below
    // would produce nothing but zeros.
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < full; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    // Taken before the flips, so the digests describe the undamaged file.
    const QByteArray packed = digests(bytes, blockSize);
    for (qint64 at : flipped)
        bytes[at] = char(bytes[at] ^ 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.left(length)), qMin(length, full));
    file.close();

    QList<int> progress;
    const QBitArray result = checkFileBlocks(path, blockSize, packed, [&](int done) { progress << done; },
                                             []() { return false; });
    // Compared with the reference and with the written-out verdicts, so a mistake shared by both
    // checks would still show.
    QCOMPARE(bitsText(result), bitsText(serialCheck(path, blockSize, packed)));
    QCOMPARE(bitsText(result), verified);
    QList<int> expected;
    for (int i = 1; i <= blocks; ++i)
        expected << i;
    // Each count must come exactly once and in rising order, whatever the verdicts.
    QCOMPARE(progress, expected);
}

void TestBlockCheck::cancelStopsWithinABlock()
{
    // One block of several chunks (one thread then, so nothing can finish
    // before the cancel is seen); the cancel comes after the first chunk.
    const QByteArray bytes(8 * 1024 * 1024, 'z');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    int asked = 0;
    QList<int> progress;
    // The digest is right, so the 0 expected below can only come from the cancel. The first
    // question is answered no and the second yes; the unfinished block gets no progress count, and
    // after the yes nobody asks again.
    const QBitArray result = checkFileBlocks(path, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1),
                                             [&](int done) { progress << done; }, [&]() { return ++asked > 1; });
    QCOMPARE(bitsText(result), QStringLiteral("0"));
    QVERIFY(progress.isEmpty());
    QCOMPARE(asked, 2);
}

void TestBlockCheck::throttlePassesTheLastCount_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QList<int>>("updates"); // -1: flush
    QTest::addColumn<QList<int>>("delivered");
    // An hour, so the interval cannot run out during the test and only flush() releases a held
    // count.
    const int never = 3600 * 1000;
    QTest::newRow("a burst: the first and, on flush, the last")
        << never << QList<int>{1, 2, 3, 4, 5, -1} << QList<int>{1, 5};
    QTest::newRow("flush with nothing held") << never << QList<int>{1, -1, -1} << QList<int>{1};
    // After the flush delivers 2, the interval still holds: 3 is not passed on at once but
    // replaced by 4, which the second flush delivers.
    QTest::newRow("held again after a flush") << never << QList<int>{1, 2, -1, 3, 4, -1} << QList<int>{1, 2, 4};
    QTest::newRow("no interval: every count") << 0 << QList<int>{1, 2, 3, -1} << QList<int>{1, 2, 3};
}

void TestBlockCheck::throttlePassesTheLastCount()
{
    QFETCH(int, intervalMs);
    QFETCH(QList<int>, updates);
    QFETCH(QList<int>, delivered);
    QList<int> seen;
    // seen is declared first, so it outlives the throttle that writes to it.
    ProgressThrottle throttle([&](int n) { seen << n; }, intervalMs);
    for (int n : updates) {
        if (n < 0)
            throttle.flush();
        else
            throttle.update(n);
    }
    QCOMPARE(seen, delivered);
}

// Needs no display: the guiless main creates only a core application.
QTEST_GUILESS_MAIN(TestBlockCheck)
#include "tst_blockcheck.moc"
