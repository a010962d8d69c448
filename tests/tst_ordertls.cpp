// The order query and the downloads over https against nginx with a CA this
// test makes: what a trusted certificate allows, what every kind of refused
// certificate stops before the query reaches the server, and that no failure
// of the query puts the access code into the log.
#include "core/host/appidentity.h"
#include "core/host/extraca.h"
#include "core/log/logging.h"
#include "core/order/orderreply.h"
#include "core/transfer/retrypolicy.h"
#include "gui/configdialog.h"
#include "gui/downloadmanager.h"
#include "gui/product.h"
#include "gui/rowcolumns.h"
#include "orderbuilder.h"
#include "support/boxanswerer.h"
#include "support/nginxserver.h"
#include "support/scriptedserver.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The test executable carries the tag ORV 12345678 AB12CD34 0001.
const QString accessCode = QStringLiteral("AB12CD34");
// The tag's fields in order below /pakto.php. The same text is the reply's file under the web
// folder and the request looked for in nginx's access log.
const QString replyPath = QStringLiteral("/pakto.php/ORV/12345678/AB12CD34/0001");
const QString failureTitle = QStringLiteral("Error while querying for order informations");

} // namespace

// The certificates are made once for the whole run; the home folder, the web folder and the box
// answerer are new for each test, and a server started by one test ends with it, so rows do not
// see each other's downloads or requests. The log is shared by all of them.
class TestOrderTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void trustedCertificateLoadsAndDownloads();
    void refusedCertificates_data();
    void refusedCertificates();
    void failedQueriesKeepTheCodeOutOfTheLog_data();
    void failedQueriesKeepTheCodeOutOfTheLog();

private:
    // openssl with args in the certificate folder; false with its output.
    bool openssl(const QStringList &args);
    // NAME.pem and NAME.key, for 127.0.0.1 unless san says otherwise, signed
    // by the CA named signer (empty: by itself), valid for days.
    bool makeCertificate(const QString &name, const QString &signer, const QString &san, int days = 30);
    QString cert(const QString &name) const { return m_certs.filePath(name); }
    // nginx serving https with the named certificate, the order's reply in
    // place and the files at https addresses.
    bool startServer(const QString &certificate);
    std::unique_ptr<DownloadManager> openWindow();
    // What log.txt holds so far.
    QString logFile() const;

    QTemporaryDir m_logDir;
    QTemporaryDir m_certs;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_www;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<BoxAnswerer> m_boxes;
    QByteArray m_content;
};

bool TestOrderTls::openssl(const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(m_certs.path());
    // Puts openssl's error output into readAll(), which the warning prints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    // Also fails when openssl could not be started or was still running after a minute.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    qWarning("openssl %s: %s", qPrintable(args.join(QLatin1Char(' '))), process.readAll().constData());
    return false;
}

bool TestOrderTls::makeCertificate(const QString &name, const QString &signer, const QString &san, int days)
{
    const QString key = name + QStringLiteral(".key");
    const QString pem = name + QStringLiteral(".pem");
    // -nodes leaves the key without a passphrase, so nginx can load it with nobody there to type
    // one.
    const QStringList newKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key};
    if (signer.isEmpty()) {
        // The name decides: "ca" and "other-ca" may sign others, "selfsigned" may not. A new
        // self-signed server certificate must not have a name that ends in "ca".
        const QString constraints = name.endsWith(QLatin1String("ca")) ? QStringLiteral("basicConstraints=critical,CA:TRUE")
                                                                          : QStringLiteral("basicConstraints=CA:FALSE");
        return openssl(QStringList{"req", "-x509"} + newKey
                       + QStringList{"-days", QString::number(days), "-subj", "/CN=" + name, "-out", pem,
                                     "-addext", constraints, "-addext", "subjectAltName=" + san});
    }
    // "x509 -req" does not take extensions over from the request by default, so the alternative
    // names are handed over in this file. It is closed before openssl reads it, so that nothing is
    // left in the buffer.
    QFile ext(m_certs.filePath(name + QStringLiteral(".ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n").toUtf8());
    ext.close();
    // The framework also accepts the common name for the host, so it names
    // the same host as the alternative names.
    const QString commonName = san.startsWith(QLatin1String("DNS:")) ? san.mid(4) : QStringLiteral("127.0.0.1");
    // The request has to exist before it can be signed, and && stops at the first step that fails.
    // The signer's .pem and .key must already be in the folder.
    return openssl(QStringList{"req", "-new"} + newKey + QStringList{"-subj", "/CN=" + commonName, "-out", name + ".csr"})
           && openssl({"x509", "-req", "-in", name + ".csr", "-CA", signer + ".pem", "-CAkey", signer + ".key",
                       "-CAcreateserial", "-days", QString::number(days), "-extfile", ext.fileName(), "-out", pem});
}

void TestOrderTls::initTestCase()
{
    QVERIFY(windowtest::setUpProcess(m_logDir));
    // These times hold for the whole process. A stall limit of 1.5 seconds lets the row whose
    // server never answers fail well within the 20 seconds the tests wait for a box.
    TransferTiming::current().stallTimeoutMs = 1500;
    TransferTiming::current().firstRetryDelayMs = 20;
    TransferTiming::current().longestRetryDelayMs = 100;
    if (NginxServer::executable().isEmpty())
        QFAIL("nginx is needed (scripts/install-deps installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QFAIL("openssl is needed (scripts/install-deps installs it)");
    const QString loopback = QStringLiteral("IP:127.0.0.1");
    QVERIFY(makeCertificate(QStringLiteral("ca"), QString(), QStringLiteral("DNS:ca.test")));
    QVERIFY(makeCertificate(QStringLiteral("other-ca"), QString(), QStringLiteral("DNS:other.test")));
    QVERIFY(makeCertificate(QStringLiteral("good"), QStringLiteral("ca"), loopback));
    // Right host and dates, but its signer is not handed to trustExtraCa() below.
    QVERIFY(makeCertificate(QStringLiteral("untrusted"), QStringLiteral("other-ca"), loopback));
    QVERIFY(makeCertificate(QStringLiteral("selfsigned"), QString(), loopback));
    QVERIFY(makeCertificate(QStringLiteral("wronghost"), QStringLiteral("ca"), QStringLiteral("DNS:orders.example")));
    // -1 days: its end lies before its start.
    QVERIFY(makeCertificate(QStringLiteral("expired"), QStringLiteral("ca"), loopback, -1));
    // As a test build of the program does at start-up.
    QVERIFY(trustExtraCa(cert(QStringLiteral("ca.pem"))));
    QVERIFY(!trustExtraCa(cert(QStringLiteral("missing.pem"))));
}

void TestOrderTls::init()
{
    m_home = windowtest::freshHome();
    m_www = std::make_unique<QTemporaryDir>();
    m_boxes = std::make_unique<BoxAnswerer>();
}

void TestOrderTls::cleanup()
{
    // Stopped while its web folder still exists; init() replaces m_www for the next test.
    m_nginx.reset();
    m_boxes.reset();
    // The override cursor belongs to the application, so one left by a test that ended early would
    // carry over. Without one the call does nothing.
    QApplication::restoreOverrideCursor();
}

// The steps build on each other: TLS is set before nginx starts, the product file exists before
// the reply is built from the folder, and the reply takes the started server's address for its
// URLs. The window may be opened once this has returned true.
bool TestOrderTls::startServer(const QString &certificate)
{
    m_nginx = std::make_unique<NginxServer>();
    m_nginx->setTls(cert(certificate + QStringLiteral(".pem")), cert(certificate + QStringLiteral(".key")));
    const QDir www(m_www->path());
    www.mkpath(QStringLiteral("files/Product"));
    // 100003 bytes, which the block size of 16384 splits into six full blocks and one of 1699.
    m_content = QByteArray(100000, 'x') + QByteArray("end");
    QFile file(www.filePath(QStringLiteral("files/Product/a.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(m_content) != m_content.size())
        return false;
    file.close();
    if (!m_nginx->start(m_www->path(), QStringLiteral("location /pakto.ws.php/ { return 200 'OK'; }")))
        return false;
    OrderOptions options;
    options.baseUrl = m_nginx->url(QStringLiteral("/files"));
    options.blockSize = 16384;
    QByteArray reply;
    QString error;
    if (!buildOrderReply(www.filePath(QStringLiteral("files")), options, &reply, &error))
        return false;
    // mid(1) drops the leading "/", as filePath() would return an absolute path unchanged instead
    // of placing it under the web folder.
    www.mkpath(QFileInfo(www.filePath(replyPath.mid(1))).path());
    QFile out(www.filePath(replyPath.mid(1)));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(reply);
    const QString base = m_nginx->url(QString());
    setServerBases(base, base);
    return true;
}

// Does not wait for the query. The callers wait for its outcome with the QTRY macros, which keep
// the event loop running.
std::unique_ptr<DownloadManager> TestOrderTls::openWindow()
{
    auto window = std::make_unique<DownloadManager>();
    window->show();
    window->queryServers();
    return window;
}

QString TestOrderTls::logFile() const
{
    logging::waitUntilWritten();
    QFile file(m_logDir.filePath(QStringLiteral("log.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestOrderTls::trustedCertificateLoadsAndDownloads()
{
    QVERIFY2(startServer(QStringLiteral("good")), qPrintable(m_nginx->error()));
    QVERIFY(m_nginx->url(QString()).startsWith(QLatin1String("https://")));
    auto window = openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(window->productList().size(), 1, 20000);
    window->findChild<QAction *>(QStringLiteral("actionStart"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(window->productList().first()->stateText(), QStringLiteral("Finished"), 30000);
    QFile got(m_home->filePath(QStringLiteral("Downloads/Product/a.bin")));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), m_content);
    QVERIFY(m_boxes->shown.isEmpty());
    const QStringList served = m_nginx->accessLog();
    // One line, so the query went out once; a repeat that was answered would add a second.
    QCOMPARE(served.filter(replyPath + QStringLiteral(" 200")).size(), 1);
    // "20" matches 200 for a whole file as well as 206 for a range of it.
    QVERIFY2(!served.filter(QStringLiteral("GET /files/Product/a.bin 20")).isEmpty(), qPrintable(served.join(QLatin1Char('\n'))));
}

// The reasons are Qt's own texts for the certificate errors, so a change in Qt's wording shows up
// here. An unknown signer reads as a missing issuer.
void TestOrderTls::refusedCertificates_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("reason");
    QTest::newRow("untrusted CA") << "untrusted" << "The issuer certificate of a locally looked up certificate could not be found";
    QTest::newRow("self-signed") << "selfsigned" << "The certificate is self-signed, and untrusted";
    QTest::newRow("wrong host") << "wronghost" << "The host name did not match any of the valid hosts for this certificate";
    QTest::newRow("expired") << "expired" << "The certificate has expired";
}

void TestOrderTls::refusedCertificates()
{
    QFETCH(QString, certificate);
    QFETCH(QString, reason);
    QVERIFY2(startServer(certificate), qPrintable(m_nginx->error()));
    // The log runs on through all tests, so only what comes after this point belongs to this row.
    // The mark is set before the window opens.
    const qsizetype logged = logText().size();
    auto window = openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    QCOMPARE(m_boxes->shown.first().title, failureTitle);
    QCOMPARE(m_boxes->shown.first().text, QStringLiteral("Couldn't retrieve order informations"));
    QVERIFY(window->productList().isEmpty());
    const QString lines = logText().mid(logged);
    // The query's failure line names the certificate's fault.
    const QStringList failure = lines.split(QLatin1Char('\n')).filter(QStringLiteral("FATAL : DownloadManager::parseOrvaneQuery"));
    QCOMPARE(failure.size(), 1);
    QVERIFY2(failure.first().contains(reason), qPrintable(lines));
    // The handshake failed before any request was sent: nginx saw none.
    QVERIFY2(m_nginx->accessLog().filter(QStringLiteral("/pakto.php")).isEmpty(),
             qPrintable(m_nginx->accessLog().join(QLatin1Char('\n'))));
}

void TestOrderTls::failedQueriesKeepTheCodeOutOfTheLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("503") << "503";
    QTest::newRow("404") << "404";
    QTest::newRow("no answer") << "stall";
    QTest::newRow("refused") << "refused";
    QTest::newRow("certificate refused") << "tls";
    QTest::newRow("cut-off reply") << "cut";
}

// Without the log's own masking of the code (the program turns it on at
// start-up), so each line of these paths is seen as it was written.
void TestOrderTls::failedQueriesKeepTheCodeOutOfTheLog()
{
    QFETCH(QString, kind);
    QByteArray cutReply;
    {
        // A proper start of a reply that ends after the order head, with no product record behind
        // it. The block ends the stream before the bytes are used.
        QDataStream out(&cutReply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        OrderReply::OrderHead{false, QString(), 3}.write(out);
    }
    // The handler refers to kind and cutReply, which are declared first and so outlive the server.
    ScriptedServer server([&](const HttpRequest &) -> Script {
        if (kind == QLatin1String("503") || kind == QLatin1String("404"))
            return ScriptedServer::response(kind.toInt(), "no");
        // Promises 100000 bytes, sends the short start and hangs up.
        if (kind == QLatin1String("cut"))
            return {ScriptStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"), ScriptStep::send(cutReply),
                    ScriptStep::close()};
        return {ScriptStep::stall()};
    });
    QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    if (kind == QLatin1String("refused")) {
        // Listening reserves a free port. At the end of the block the socket closes, so a
        // connection to that port is refused; base is set before that, while serverPort() still
        // knows the number.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        base = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    } else if (kind == QLatin1String("tls")) {
        QVERIFY2(startServer(QStringLiteral("selfsigned")), qPrintable(m_nginx->error()));
        base = m_nginx->url(QString());
    }
    setServerBases(base, base);
    const qsizetype logged = logText().size();
    auto window = openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    QCOMPARE(m_boxes->shown.first().title, failureTitle);
    // The "refused" and "tls" rows never get as far as the scripted server; each of the others
    // must have asked it once.
    if (kind != QLatin1String("refused") && kind != QLatin1String("tls"))
        QTRY_COMPARE(server.requests().size(), 1);
    const QString lines = logText().mid(logged);
    // Shows that the failure was logged at all; without that, finding no code in the lines would
    // prove nothing.
    QVERIFY2(lines.contains(QStringLiteral("error reason:")), qPrintable(lines));
    if (kind == QLatin1String("stall"))
        QVERIFY2(lines.contains(QStringLiteral("No answer within")), qPrintable(lines));
    QVERIFY2(!lines.contains(accessCode), qPrintable(lines));
    QVERIFY(!logFile().contains(accessCode));
    // The settings dialog's view of the log.
    ConfigDialog dialog;
    dialog.refreshLogs();
    const QString view = windowtest::find<QLabel>(&dialog, "logs_label")->text();
    QVERIFY(view.contains(QStringLiteral("error reason:")));
    QVERIFY(!view.contains(accessCode));
}

// The window and the dialog are widgets, which need the QApplication made here.
QTEST_MAIN(TestOrderTls)
#include "tst_ordertls.moc"
