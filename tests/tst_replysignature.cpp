// The signature trailer of an order reply: what a build with a key accepts
// and everything it refuses, the query and the time it is bound to included.
#include "core/order/orderreply.h"
#include "core/order/replysignature.h"
#include "support/signingkeys.h"

#include <QDataStream>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// A small order with one product and no files: every byte of it matters.
QByteArray smallOrder()
{
    // The stream writes straight into body with no buffer of its own, so body is complete when it
    // is returned although the stream is still open.
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    OrderReply::prepare(out);
    OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
    OrderReply::OrderHead{false, QString(), 1}.write(out);
    OrderReply::ProductRecord{QStringLiteral("Game"), 3, QString(), 0}.write(out);
    return body;
}

// Same length and layout as an Ed25519 key, but an X25519 one.
const QByteArray x25519PublicKey = "-----BEGIN PUBLIC KEY-----\n"
                                   "MCowBQYDK2VuAyEAQUP2/d2KSpFp9PbBpoMf4xAkeEyghGd8WUse/IsJinA=\n"
                                   "-----END PUBLIC KEY-----\n";
// Also a well-formed public key in PEM, but longer than an Ed25519 one: a check by length alone
// would stop this key and let the X25519 key above through.
const QByteArray p256PublicKey = "-----BEGIN PUBLIC KEY-----\n"
                                 "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEG7quV811VDonhd4Jx3MTPkvgiVEa\n"
                                 "qJVfxpkHZltclQpUwhrWVjUm1gE5LwDIKDQ5N/pK6RS+9/Ln0vY+Alailw==\n"
                                 "-----END PUBLIC KEY-----\n";

} // namespace

// Signs replies, alters them or their binding, and compares what ReplySignature::check() makes of
// them. A reply is laid out as body, query, query size (2 bytes), expiry in seconds (8), the word
// ORVSIG02 (8) and the signature (64). The last four make the 82 bytes of FixedTrailerSize. The
// trailer is found from the end of the reply, so a change in length at the end hides it, while one
// at the front leaves it readable.
class TestReplySignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void goodSignatureGivesTheBody_data();
    void goodSignatureGivesTheBody();
    void refused_data();
    void refused();
    void everyChangedByteRefused();
    void signsOnlyWithAnEd25519Key();
    void acceptsWhatAnotherSignerMade();

private:
    // One pair for the whole run, so that replies signed while the rows are built match the key
    // they are checked with later.
    KeyPair m_keys;
};

// Runs before the other slots and their data functions, which need m_keys filled. A skip here
// skips them all.
void TestReplySignature::initTestCase()
{
    if (!ReplySignature::available())
        QSKIP("this build has no libcrypto: replies are never signed");
    m_keys = newKeyPair();
}

void TestReplySignature::goodSignatureGivesTheBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("order") << smallOrder();
    QTest::newRow("empty body") << QByteArray();
    // A body may itself end like a trailer; only the end of the reply counts.
    QTest::newRow("body ending in a trailer") << signedWith(smallOrder(), m_keys.privateKey);
}

// Signs and checks with the same query, then looks at the layout as well as the verdict, since
// signing and checking could agree with each other on a wrong one.
void TestReplySignature::goodSignatureGivesTheBody()
{
    QFETCH(QByteArray, body);
    const QByteArray reply = signedWith(body, m_keys.privateKey);
    const QByteArray query = testQuery().toUtf8();
    QCOMPARE(reply.size(), body.size() + query.size() + ReplySignature::FixedTrailerSize);
    QCOMPARE(reply.mid(body.size(), query.size()), query);
    // The word starts 72 bytes before the end: 8 of its own and 64 of signature.
    QCOMPARE(reply.mid(reply.size() - 72, 8), QByteArray("ORVSIG02"));
    const ReplySignature::Checked checked = ReplySignature::check(reply, m_keys.publicKey, testQuery(), now());
    QVERIFY2(checked.accepted(), qPrintable(checked.refusal));
    QCOMPARE(checked.body, body);
}

// Each row names the exact refusal, so a reply turned down for another reason than the one meant
// fails the test.
void TestReplySignature::refused_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("refusal");
    const QByteArray body = smallOrder();
    const QByteArray good = signedWith(body, m_keys.privateKey);
    const QString noSignature = QStringLiteral("the reply carries no signature");
    const QString mismatch = QStringLiteral("the signature does not match the reply and the signing key");
    const QString badKey = QStringLiteral("the signing key is no Ed25519 public key");

    const QString another = QStringLiteral("the reply was made for another order");

    QTest::newRow("unsigned") << body << m_keys.publicKey << noSignature;
    QTest::newRow("empty") << QByteArray() << m_keys.publicKey << noSignature;
    // The word is there, but as the last 8 bytes and not 72 before the end, so it does not count
    // as a trailer.
    QTest::newRow("trailer only, no signature") << body + "ORVSIG02" << m_keys.publicKey << noSignature;
    // A reply bound to nothing could be replayed to any customer.
    QTest::newRow("signature of the earlier form") << body + "ORVSIG01" + QByteArray(64, 'x') << m_keys.publicKey
                                                   << "the reply's signature is of an earlier form, bound to no order";
    // In this row and the next four the signature itself is good for m_keys. Only the query signed
    // into the reply differs from the one asked for, so these rows fail if the query is not
    // compared.
    QTest::newRow("another id") << signedWith(body, m_keys.privateKey, "ORV/12345679/AB12CD34/0001")
                                << m_keys.publicKey << another;
    QTest::newRow("another code") << signedWith(body, m_keys.privateKey, "ORV/12345678/AB12CD35/0001")
                                  << m_keys.publicKey << another;
    QTest::newRow("another server") << signedWith(body, m_keys.privateKey, "ORV/12345678/AB12CD34/0002")
                                    << m_keys.publicKey << another;
    QTest::newRow("another process") << signedWith(body, m_keys.privateKey, "VEMA/12345678/AB12CD34/0001")
                                     << m_keys.publicKey << another;
    // An empty QString is passed on purpose: leaving the argument out would sign for testQuery().
    QTest::newRow("no query") << signedWith(body, m_keys.privateKey, QString()) << m_keys.publicKey << another;
    const QDateTime past = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QTest::newRow("expired") << signedWith(body, m_keys.privateKey, testQuery(), past) << m_keys.publicKey
                             << "the reply expired at 2026-01-02T03:04:05Z";
    // Refused from the second it names on.
    const QDateTime atNow = QDateTime::fromSecsSinceEpoch(now().toSecsSinceEpoch(), Qt::UTC);
    // The row is built before refused() reads the clock, so the expiry has been reached by then.
    // It is cut to whole seconds because the trailer holds no finer time.
    QTest::newRow("expires now") << signedWith(body, m_keys.privateKey, testQuery(), atNow) << m_keys.publicKey
                                 << "the reply expired at " + atNow.toString(Qt::ISODate);
    // Keeps only the 82 fixed bytes of a good reply and puts 2 bytes before them. The size field
    // still says 26 for the query, so reading it without a bounds check would start before the
    // reply.
    QTest::newRow("query size beyond the reply") << QByteArray(2, '\xff') + good.right(ReplySignature::FixedTrailerSize)
                                                  << m_keys.publicKey << "the reply's signature trailer is damaged";

    // With one byte gone the word stands 71 bytes before the end, and with one added, as in the
    // next row, 73. Either way no trailer is found, hence noSignature and not mismatch.
    QTest::newRow("last byte cut") << good.chopped(1) << m_keys.publicKey << noSignature;
    QTest::newRow("a byte after the trailer") << good + 'x' << m_keys.publicKey << noSignature;
    QTest::newRow("another key") << good << newKeyPair().publicKey << mismatch;
    QTest::newRow("signed by another key") << signedWith(body, newKeyPair().privateKey) << m_keys.publicKey << mismatch;
    // The body grows by one byte while query, expiry, word and signature stay as they were: a
    // whole trailer that was made for other bytes.
    QTest::newRow("another body's signature")
        << smallOrder() + 'x' + good.mid(body.size()) << m_keys.publicKey << mismatch;
    QTest::newRow("zero signature") << signedWith(body, m_keys.privateKey).chopped(64) + QByteArray(64, '\0')
                                    << m_keys.publicKey << mismatch;
    // The trailer is intact and still names the right query, so only the signature can tell that
    // the first byte is missing.
    QTest::newRow("body cut at the front") << good.mid(1) << m_keys.publicKey << mismatch;
    QTest::newRow("no key") << good << QByteArray() << badKey;
    QTest::newRow("X25519 key") << good << x25519PublicKey << badKey;
    QTest::newRow("P-256 key") << good << p256PublicKey << badKey;
    QTest::newRow("the private half as key") << good << m_keys.privateKey << badKey;
}

// A refusal must also hand out no body, so that a caller who overlooks accepted() gets none of the
// refused bytes.
void TestReplySignature::refused()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, key);
    QFETCH(QString, refusal);
    const ReplySignature::Checked checked = ReplySignature::check(reply, key, testQuery(), now());
    QVERIFY(!checked.accepted());
    QCOMPARE(checked.refusal, refusal);
    QVERIFY(checked.body.isEmpty());
}

void TestReplySignature::everyChangedByteRefused()
{
    // The body, the query, the expiry, the trailer's word and the signature: no byte can change.
    const QByteArray good = signedWith(smallOrder(), m_keys.privateKey);
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Lowest bit, highest bit and all bits: none of the masks is zero, so the changed byte
        // differs from the good one each time.
        for (const char flip : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray changed = good;
            changed[at] = char(changed.at(at) ^ flip);
            const ReplySignature::Checked checked = ReplySignature::check(changed, m_keys.publicKey, testQuery(), now());
            // Only the verdict is checked, as the reason can differ with the place of the byte.
            // The quint8 cast prints the mask 0x80 as 128 even where char is signed.
            if (checked.accepted())
                QFAIL(qPrintable(QStringLiteral("byte %1 of %2 changed by %3 was accepted")
                                     .arg(at).arg(good.size()).arg(int(quint8(flip)))));
        }
    }
}

void TestReplySignature::signsOnlyWithAnEd25519Key()
{
    QByteArray reply = "untouched";
    QString error;
    // Query and expiry are valid, which leaves the key as the only reason to fail.
    const ReplySignature::Binding binding{testQuery(), now().addDays(1)};
    QVERIFY(!ReplySignature::sign(smallOrder(), binding, m_keys.publicKey, &reply, &error));
    QVERIFY(!ReplySignature::sign(smallOrder(), binding, "not a key", &reply, &error));
    QCOMPARE(error, QStringLiteral("not an Ed25519 private key in PEM"));
    // A failed sign() must leave the output as it was, so the caller's bytes are not replaced by
    // half a reply.
    QCOMPARE(reply, QByteArray("untouched"));
}

void TestReplySignature::acceptsWhatAnotherSignerMade()
{
    // The trailer's signature is plain Ed25519 over everything before its
    // word: a server may make it with any signer, here the openssl command.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("no openssl command");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file closes when the lambda returns, so its bytes are on disk before openssl is started.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QByteArray body = smallOrder();
    const QByteArray query = testQuery().toUtf8();
    // Far ahead, so that the check does not refuse the reply as expired.
    const QDateTime expires = QDateTime(QDate(2099, 12, 31), QTime(0, 0), Qt::UTC);
    // 4102358400 seconds since 1970: 0x00000000f4850580.
    const QByteArray bound = body + query + QByteArray::fromHex("001a" "00000000f4850580");
    QVERIFY(write(QStringLiteral("private.pem"), m_keys.privateKey));
    QVERIFY(write(QStringLiteral("body"), bound));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // With -rawin openssl signs the file's bytes themselves and does not take them for a finished
    // digest. The bare file names resolve against the working directory set above.
    process.start(openssl, {"pkeyutl", "-sign", "-rawin", "-inkey", "private.pem", "-in", "body", "-out", "signature"});
    // Also false when openssl did not start, so the exit code below is read only from a run that
    // ended.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QFile signature(dir.filePath(QStringLiteral("signature")));
    QVERIFY(signature.open(QIODevice::ReadOnly));
    const QByteArray reply = bound + "ORVSIG02" + signature.readAll();
    const ReplySignature::Checked checked = ReplySignature::check(reply, m_keys.publicKey, testQuery(), now());
    QVERIFY2(checked.accepted(), qPrintable(checked.refusal));
    QCOMPARE(checked.body, body);
    // Deterministic signatures: ours is the same bytes.
    QCOMPARE(signedWith(body, m_keys.privateKey, testQuery(), expires), reply);
}

QTEST_GUILESS_MAIN(TestReplySignature)
#include "tst_replysignature.moc"
