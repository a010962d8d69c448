// The window of a build with a signing key against signed and unsigned
// replies: only what the key signed is shown, everything else ends in the
// box of an invalid reply with the reason in the log.
#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/order/ordertag.h"
#include "core/order/replysignature.h"
#include "gui/downloadmanager.h"
#include "orderbuilder.h"
#include "support/scriptedserver.h"
#include "support/signingkeys.h"
#include "support/windowtestenv.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>

namespace {

// Two products of one file each, as the order server builds them.
QByteArray twoProductOrder(const QString &folder)
{
    // Each product is a folder of its own with one file in it. The 15 is the length of "installer
    // bytes", so a short write stops the program here and not later as a puzzling reply.
    for (const char *product : {"Game", "Manual"}) {
        QDir(folder).mkpath(QLatin1String(product));
        QFile file(folder + QLatin1Char('/') + QLatin1String(product) + QStringLiteral("/setup.exe"));
        if (!file.open(QIODevice::WriteOnly) || file.write("installer bytes") != 15)
            qFatal("cannot write the order's files");
    }
    OrderOptions options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:1/files");
    QByteArray reply;
    QString error;
    if (!buildOrderReply(folder, options, &reply, &error))
        qFatal("cannot build the order: %s", qPrintable(error));
    return reply;
}

// Returns each visible message box as "title | text" and closes it. done() hides the box and ends
// its exec(), so the code that opened it goes on, and the next call does not report the same box
// again.
QStringList openBoxes()
{
    QStringList shown;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible()) {
            shown << box->windowTitle() + QLatin1String(" | ") + box->text();
            box->done(0);
        }
    }
    return shown;
}

// Written in the form openBoxes() builds, title and text joined by " | ", so that the two can be
// compared directly.
const QString invalidBox = QStringLiteral("Error while querying for order informations | Invalid data received");

} // namespace

class TestSignedOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void replies_data();
    void replies();

private:
    QTemporaryDir m_logDir;
    QTemporaryDir m_orderDir;
    KeyPair m_keys;
};

void TestSignedOrder::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the whole class, so replies() does not
    // run without signatures.
    if (!ReplySignature::available())
        QSKIP("this build has no libcrypto: replies are never signed");
    QVERIFY(windowtest::setUpProcess(m_logDir));
    QVERIFY(m_orderDir.isValid());
    m_keys = newKeyPair();
}

void TestSignedOrder::cleanup()
{
    // The key is set through a static call and outlives the window of a row, so it is taken back
    // after each one.
    ReplySignature::setOrderSigningKey(QByteArray());
    QApplication::restoreOverrideCursor();
}

void TestSignedOrder::replies_data()
{
    QTest::addColumn<bool>("buildHasKey");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("products");  // -1: the program ends after a box
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("logged");

    const QByteArray order = twoProductOrder(m_orderDir.path());
    const QByteArray good = signedWith(order, m_keys.privateKey);
    QByteArray changed = good;
    // The name is stored with two bytes a letter, the zero byte first. The 8 is needed because the
    // literal would otherwise end at its first zero; indexOf() finds that zero and + 1 is the 'G'.
    // The reply keeps its length, so only its content no longer fits the signature.
    changed[changed.indexOf(QByteArray("\0G\0a\0m\0e", 8)) + 1] = 'F'; // "Game" becomes "Fame"
    const QByteArray expired = buildErrorReply(OrderReply::ErrorAnswer{2, 0, {}, {}});
    const QString expiredBox = QStringLiteral("Download expired | Your download time has expired, please contact customer support.");

    QTest::newRow("signed order") << true << good << 2 << QString() << QString();
    // A build without a key never reads as far as the trailer.
    QTest::newRow("signed order, build without key") << false << good << 2 << QString() << QString();
    QTest::newRow("unsigned order") << true << order << -1 << invalidBox
                                    << "Order reply refused:  \"the reply carries no signature\"";
    // Signed correctly, but with the private half of a pair made just for this row, while the
    // window checks with the public half of m_keys.
    QTest::newRow("another key") << true << signedWith(order, newKeyPair().privateKey) << -1 << invalidBox
                                 << "Order reply refused:  \"the signature does not match the reply and the signing key\"";
    QTest::newRow("a product's name changed") << true << changed << -1 << invalidBox
                                              << "the signature does not match";
    QTest::newRow("signed error answer") << true << signedWith(expired, m_keys.privateKey) << -1 << expiredBox
                                         << "Received error 2 from server";
    // Signed by the shop, but for another customer's query or for a time gone.
    const QString another = QStringLiteral("Order reply refused:  \"the reply was made for another order\"");
    // The window asks as ORV/12345678/AB12CD34/0001. This row changes only the second part of that
    // and the next row only the third, so each must be compared.
    QTest::newRow("another id") << true << signedWith(order, m_keys.privateKey, "ORV/87654321/AB12CD34/0001") << -1
                                << invalidBox << another;
    QTest::newRow("another code") << true << signedWith(order, m_keys.privateKey, "ORV/12345678/ZZ12CD34/0001") << -1
                                  << invalidBox << another;
    QTest::newRow("another order's error answer")
        << true << signedWith(buildErrorReply(OrderReply::ErrorAnswer{65535, 7, "Order blocked", "Pay the unlock fee."}),
                              m_keys.privateKey, "ORV/87654321/XY12CD34/0001")
        << -1 << invalidBox << another;
    // The end lies one second before the rows are made, so it is past whenever the window looks.
    // The expected log text stops before the time, which differs from run to run.
    QTest::newRow("expired") << true
                             << signedWith(order, m_keys.privateKey, testQuery(), QDateTime::currentDateTimeUtc().addSecs(-1))
                             << -1 << invalidBox << "Order reply refused:  \"the reply expired at ";
    // An error answer can only end the program, but its text would be anyone's.
    QTest::newRow("unsigned error answer") << true << expired << -1 << invalidBox
                                           << "Order reply refused:  \"the reply carries no signature\"";
}

void TestSignedOrder::replies()
{
    QFETCH(bool, buildHasKey);
    QFETCH(QByteArray, reply);
    QFETCH(int, products);
    QFETCH(QString, box);
    QFETCH(QString, logged);
    // Set before the window exists, so that its query is already judged with this row's key; an
    // empty key stands for a build without one.
    ReplySignature::setOrderSigningKey(buildHasKey ? m_keys.publicKey : QByteArray());
    const auto home = windowtest::freshHome();
    ScriptedServer server([&](const HttpRequest &) { return ScriptedServer::response(200, reply); });
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:1"));
    // The log keeps growing over the rows. Only what comes after this mark is searched, or a
    // reason logged by an earlier row could satisfy this one.
    const qsizetype logStart = logText().size();

    QStringList shown;
    QTimer boxes;
    // A box may block in an event loop of its own, where the code below cannot run. The timer
    // fires there too, and collects and closes the box within some 20 ms.
    connect(&boxes, &QTimer::timeout, this, [&]() { shown << openBoxes(); });
    boxes.start(20);
    DownloadManager window(serializeOrderTag({"ORV", "12345678", "AB12CD34", "0001"}));
    window.show();
    window.queryServers();
    auto *list = window.findChild<QWidget *>(QStringLiteral("downloadList"));
    if (products >= 0) {
        QVERIFY(QTest::qWaitFor([&]() { return list->isEnabled(); }, 30000));
        QCOMPARE(window.productList().size(), products);
        QCOMPARE(shown, QStringList());
    } else {
        QTimer guard;
        // If no box ends the program, exec() would not return. After 30 seconds this ends it with
        // 99, and the comparison with 0 fails in place of a hang.
        connect(&guard, &QTimer::timeout, qApp, []() { QCoreApplication::exit(99); });
        guard.start(30000);
        QCOMPARE(QApplication::exec(), 0); // the box ends the program
        QCOMPARE(shown, QStringList{box});
        QVERIFY(window.productList().isEmpty());
        QVERIFY(!list->isEnabled());
    }
    const QString log = logText().mid(logStart);
    // For the rows with a shown order logged is empty, which every text contains, so this check
    // only bears on the rows that end in a box.
    QVERIFY2(log.contains(logged), qPrintable(log));
}

QTEST_MAIN(TestSignedOrder)
#include "tst_signedorder.moc"
