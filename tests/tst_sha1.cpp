/*
 * Holds a SHA-1 implementation to fixed digests and to QCryptographicHash, and checks that cutting
 * the input into pieces leaves the result unchanged. Test rows supply messages or sizes, pattern
 * makes the bytes for a size, and fedInPieces drives the incremental calls while Sha1::hash covers
 * the one-shot ones. The last test uses a single object for one message after another.
 */
#include "core/util/sha1.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 131 alone repeats after 256 bytes; i / 251 adds one more every 251 bytes, so
    // neighbouring stretches of 256 bytes differ.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i * 131 + i / 251);
    return bytes;
}

QByteArray fedInPieces(const QByteArray &data, qint64 piece)
{
    Sha1 sha1;
    // piece must be above zero, or pos never moves on. Ten bytes in pieces of 7 go in as 7 and 3;
    // empty data makes no call at all.
    for (qint64 pos = 0; pos < data.size(); pos += piece)
        sha1.addData(data.constData() + pos, qMin(piece, data.size() - pos));
    return sha1.result();
}

} // namespace

class TestSha1 : public QObject
{
    Q_OBJECT

private slots:
    void backendIsTheOneBuilt();
    void knownDigests_data();
    void knownDigests();
    void piecesMatchOneShot_data();
    void piecesMatchOneShot();
    void startsOverAfterResultAndReset();
};

void TestSha1::backendIsTheOneBuilt()
{
    QCOMPARE(QByteArray(Sha1::backend()), QByteArray(EXPECTED_SHA1_BACKEND));
}

void TestSha1::knownDigests_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty") << QByteArray("") << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("448 bits") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                              << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    QTest::newRow("896 bits") << QByteArray("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                            "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")
                              << QByteArray("a49b2446a02c645bf419f995b67091253a04a259");
    QTest::newRow("a million a") << QByteArray(1000000, 'a') << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

void TestSha1::knownDigests()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, digest);
    QCOMPARE(Sha1::hash(message).toHex(), digest);
    QCOMPARE(Sha1::hash(message.constData(), message.size()).toHex(), digest);
    // Seven does not divide 64, so in the longer messages a piece straddles a block's edge: the
    // tenth covers bytes 63 to 69.
    QCOMPARE(fedInPieces(message, 7).toHex(), digest);
}

void TestSha1::piecesMatchOneShot_data()
{
    // Lengths around the 64-byte block and its padding edge, and a long odd one.
    QTest::addColumn<qint64>("size");
    // Padding takes one byte and the length eight, so 55 bytes still fit one block and 56 need a
    // second; 119 and 120 are the same edge one block later.
    for (qint64 size : {1, 19, 55, 56, 63, 64, 65, 119, 120, 128, 1000003})
        QTest::addRow("%lld bytes", size) << size;
}

void TestSha1::piecesMatchOneShot()
{
    QFETCH(qint64, size);
    const QByteArray data = pattern(size);
    // An independent reference for this build's backend.
    const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
    QCOMPARE(Sha1::hash(data), expected);
    for (qint64 piece : {1, 3, 63, 64, 65, 4097}) {
        if (piece == 1 && size > 4096)
            continue;
        QVERIFY2(fedInPieces(data, piece) == expected, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
    }
    // Empty pieces in between change nothing.
    Sha1 sha1;
    sha1.addData(data.constData(), 0);
    sha1.addData(data.constData(), size / 2);
    sha1.addData(nullptr, 0);
    // For size 1 the half before is 0 bytes, and this call brings the only byte.
    sha1.addData(data.constData() + size / 2, size - size / 2);
    QCOMPARE(sha1.result(), expected);
}

void TestSha1::startsOverAfterResultAndReset()
{
    const QByteArray empty = QByteArray::fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    Sha1 sha1;
    sha1.addData("abc", 3);
    QCOMPARE(sha1.result().toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // result() also starts the object over: asked again with nothing added, it gives the digest of
    // the empty message.
    QCOMPARE(sha1.result(), empty);
    sha1.addData("something else", 14);
    sha1.reset();
    sha1.addData("abc", 3);
    QCOMPARE(sha1.result().toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

QTEST_GUILESS_MAIN(TestSha1)
#include "tst_sha1.moc"
