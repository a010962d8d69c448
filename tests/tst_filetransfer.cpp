// The transfer of one file without any widget: what happens when a server
// goes silent, a probe is never answered, an address is dead, a request ends
// after the file failed, a write fails, the file is removed or replaced
// during its run, a check ends while paused, two
// statistics notices overlap, a block is larger than any buffer, the
// framework's thread pool is busy during a check, and a block fails amid
// verified ones.
#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/transfer/addressrules.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/filetransfer.h"
#include "core/transfer/networkworker.h"
#include "core/transfer/reachability.h"
#include "core/transfer/retrypolicy.h"
#include "core/transfer/statsnotices.h"
#include "core/util/sha1.h"
#include "core/transfer/threadhandoff.h"
#include "support/filesizelimit.h"
#include "support/nginxserver.h"
#include "support/peakresident.h"
#include "support/scriptedserver.h"
#include "support/testbytes.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>


namespace {

constexpr qint64 BlockSize = 4096;

QList<QByteArray> digestsOf(const QByteArray &content, qint64 blockSize)
{
    QList<QByteArray> digests;
    for (qint64 pos = 0; pos < content.size(); pos += blockSize)
        digests << Sha1::hash(content.mid(pos, blockSize));
    return digests;
}

QByteArray range(qint64 from, qint64 to = -1)
{
    return "bytes=" + QByteArray::number(from) + '-' + (to >= 0 ? QByteArray::number(to) : QByteArray());
}

// A port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Four connections: segments of SegmentBlocks, a file of four of them with a
// short last block. A segment under way is split only when both halves reach
// half a segment, so none of these is ever split.
constexpr int SegmentBlocks = 17;
constexpr qint64 SegmentedSize = (4 * SegmentBlocks - 1) * BlockSize + 100;

QList<QByteArray> segmentRanges()
{
    return {range(0, SegmentBlocks * BlockSize - 1), range(SegmentBlocks * BlockSize, 2 * SegmentBlocks * BlockSize - 1),
            range(2 * SegmentBlocks * BlockSize, 3 * SegmentBlocks * BlockSize - 1), range(3 * SegmentBlocks * BlockSize)};
}

QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.mid(6).split('-').first().toLongLong() < b.mid(6).split('-').first().toLongLong();
    });
    return list;
}

// The answer's body a block at a time, each after a pause of ms.
Script trickled(const Script &answer, int ms)
{
    Script script{answer.first()};
    const QByteArray body = answer.at(1).bytes;
    for (qint64 at = 0; at < body.size(); at += BlockSize)
        script << ScriptStep::send(body.mid(at, BlockSize)) << ScriptStep::wait(ms);
    script << ScriptStep::close();
    return script;
}

// The segment length for the tests of several connections, and back after.
struct SegmentSize {
    qint64 before = TransferTiming::current().smallestSegmentBytes;
    explicit SegmentSize(int blocks = SegmentBlocks) { TransferTiming::current().smallestSegmentBytes = blocks * BlockSize; }
    ~SegmentSize() { TransferTiming::current().smallestSegmentBytes = before; }
};

// One timing of the transfer changed for a test, and restored after it.
struct Timing {
    int TransferTiming::*field;
    int before;
    Timing(int TransferTiming::*field, int value)
        : field(field), before(std::exchange(TransferTiming::current().*field, value)) {}
    ~Timing() { TransferTiming::current().*field = before; }
};

// One file of an order, served by a scripted server that answers ranges
// correctly unless a test changes what it does.
struct Transfer {
    QByteArray content;
    QTemporaryDir dir;
    std::function<Script(const HttpRequest &)> files;
    ScriptedServer server{[this](const HttpRequest &r) { return answer(r); }};
    std::unique_ptr<FileTransfer> file;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> states;

    explicit Transfer(qint64 size, QStringList urls = {}, const QString &fileId = QString())
        : content(patternBytes(size, 3))
    {
        setServerHosts(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        files = [this](const HttpRequest &r) { return ScriptedServer::serve(content, r, 8192); };
        makeFile(urls.isEmpty() ? QStringList{server.url(QStringLiteral("/files/data.bin"))} : urls, fileId);
    }
    void makeFile(const QStringList &urls, const QString &fileId = QString())
    {
        FileRecord record;
        record.name = QStringLiteral("data.bin");
        record.urls = urls;
        record.checksums = DigestList::encode(BlockSize, digestsOf(content, BlockSize));
        record.size = content.size();
        if (!fileId.isEmpty())
            record.properties.insert(QStringLiteral("file_id"), fileId);
        file = std::make_unique<FileTransfer>(record);
        finished = std::make_unique<QSignalSpy>(file.get(), &FileTransfer::finished);
        states = std::make_unique<QSignalSpy>(file.get(), &FileTransfer::stateChanged);
    }
    Script answer(const HttpRequest &r)
    {
        if (r.path.startsWith("/pakto.ws.php/"))
            return ScriptedServer::response(200, "OK");
        return files(r);
    }
    FileTransfer::StartResult start() { return file->start(QDir(dir.path()), QStringLiteral("data.bin")); }
    bool waitFinished(int ms = 20000)
    {
        return !finished->isEmpty() || QTest::qWaitFor([this]() { return !finished->isEmpty(); }, ms);
    }
    QByteArray onDisk() const
    {
        QFile f(dir.filePath(QStringLiteral("data.bin")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<QByteArray> ranges(const QByteArray &method = "GET") const { return server.fileRanges(method); }
    bool succeeded() const { return finished->size() == 1 && finished->first().first().toBool(); }
};

// A CA made with openssl for this run, trusted by every request of the
// process from now on (the system's store is never touched), and a server
// certificate for 127.0.0.1 that it signed.
bool trustTestCa(QSslConfiguration *server)
{
    static QTemporaryDir dir;
    static QSslConfiguration made;
    if (!made.localCertificate().isNull()) {
        *server = made;
        return true;
    }
    const auto run = [](const QStringList &args) {
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.start(QStringLiteral("openssl"), args);
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    };
    QFile ext(dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Transfer test CA"})
        || !run(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        || !run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}))
        return false;
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem")));
    const QList<QSslCertificate> cert = QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("server.key")));
    if (ca.isEmpty() || cert.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslKey key(&keyFile, QSsl::Ec);
    if (key.isNull())
        return false;
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(client);
    made = QSslConfiguration::defaultConfiguration();
    made.setLocalCertificate(cert.first());
    made.setPrivateKey(key);
    *server = made;
    return true;
}

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void silentServerIsLeftAndResumed();
    void tricklingServerIsCut();
    void answerCutMidBlockIsNoBadBlock();
    void refusedConnectionsAreOutlasted();
    void wrongCopyGivesWayToTheNext_data();
    void wrongCopyGivesWayToTheNext();
    void unansweredProbeHoldsNothingUp();
    void deadAddressMakesWayForTheNext_data();
    void deadAddressMakesWayForTheNext();
    void onlyWebAddresses_data();
    void onlyWebAddresses();
    void onlySafeRedirections_data();
    void onlySafeRedirections();
    void refusedAddressMakesWayForTheNext_data();
    void refusedAddressMakesWayForTheNext();
    void noAddressLeftEndsTheFile();
    void replyEndAfterFailureStaysFailed();
    void writeFailureEndsTheFileOnce();
    void checkEndedWhilePausedArrivesAfterStart();
    void fileFoundWholeSaysItStartedBeforeItEnds();
    void noticesDoNotCancelEachOther();
    void noticeAnswersAreOnlyGlimpsed();
    void hugeBlocksKeepMemoryFlat();
    void checkRunsWhileTheGlobalPoolIsBusy();
    void logRunsNeverCoverAFailedBlock();
    void targetGoneMidRunStartsOver_data();
    void targetGoneMidRunStartsOver();
    void linkPutInPlaceMidRunIsLeftAlone();
    void bytesWrittenByOthersAreNeverCounted_data();
    void bytesWrittenByOthersAreNeverCounted();
    void severalConnectionsAskEachBlockOnce();
    void oneProbePerAddress_data();
    void oneProbePerAddress();
    void serverIgnoringRangesIsOneStream_data();
    void serverIgnoringRangesIsOneStream();
    void connectionDyingMidSegmentIsResumedOnAnother_data();
    void connectionDyingMidSegmentIsResumedOnAnother();
    void refusedExtraConnectionsAreLeftOut();
    void nearbyAddresses_data();
    void nearbyAddresses();
    void offlineWordAndTheAddress_data();
    void offlineWordAndTheAddress();
    void slowAddressGivesWayToAFastOne();
    void mirrorIgnoringRangesIsNotMeasured();
    void hostLimitHoldsForTheNextFiles();
    void moreThanSixConnectionsToOneHost();
    void pauseStopsEveryConnection();
    void slowSegmentGivesItsTailToAnIdleConnection();

private:
    QTemporaryDir logFolder;
};

void TestFileTransfer::initTestCase()
{
    TransferTiming &timing = TransferTiming::current();
    timing.stallTimeoutMs = 1500;
    timing.silenceTimeoutMs = 600;
    timing.probeTimeoutMs = 400;
    timing.firstRetryDelayMs = 20;
    timing.longestRetryDelayMs = 100;
    timing.slowWindowMs = 1000;
    QVERIFY(logging::open(logFolder.path()));
}

void TestFileTransfer::init()
{
    // A port may come back in a later test's server: nothing learnt of it holds.
    networkworker::forgetHostLimits();
}

void TestFileTransfer::silentServerIsLeftAndResumed()
{
    Transfer t(12 * BlockSize);
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && gets++ == 0) {
            // A third of the body, then the connection stays open and silent.
            Script script = ScriptedServer::serve(t.content, r);
            script[1].bytes.truncate(4 * BlockSize + 100);
            script[2] = ScriptStep::stall();
            return script;
        }
        return ScriptedServer::serve(t.content, r);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.file->state(), FileTransfer::State::Finished);
    // The retry asks for the first block not yet verified.
    QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(4 * BlockSize)}));
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::tricklingServerIsCut()
{
    // Two blocks, then a few bytes at a time, never silent long enough for
    // the silence rule: the lowest speed cuts it.
    Transfer t(6 * BlockSize);
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && gets++ == 0) {
            Script script = ScriptedServer::serve(t.content, r);
            const QByteArray body = script[1].bytes;
            script[1].bytes.truncate(2 * BlockSize);
            script.removeLast();
            for (qint64 at = 2 * BlockSize; at + 16 <= body.size(); at += 16)
                script << ScriptStep::wait(100) << ScriptStep::send(body.mid(at, 16));
            return script;
        }
        return ScriptedServer::serve(t.content, r);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(2 * BlockSize)}));
    QVERIFY(t.onDisk() == t.content);
    QVERIFY(logText().contains(QLatin1String("under the lowest speed")));
}

void TestFileTransfer::answerCutMidBlockIsNoBadBlock()
{
    // A whole answer without a length, closed half-way through block 2: the
    // bytes of block 2 are a cut answer to ask for again, not a bad block.
    Transfer t(6 * BlockSize);
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && gets++ == 0)
            return Script{ScriptStep::send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"),
                          ScriptStep::send(t.content.left(2 * BlockSize + BlockSize / 2)), ScriptStep::close()};
        return ScriptedServer::serve(t.content, r);
    };
    const qsizetype logStart = logText().size();
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(2 * BlockSize)}));
    QVERIFY(t.onDisk() == t.content);
    QVERIFY(!logText().mid(logStart).contains(QLatin1String("error while downloading block")));
}

void TestFileTransfer::refusedConnectionsAreOutlasted()
{
    // The only server is away for longer than the count that ends other
    // failures, then comes back: the file waits for it.
    Transfer t(3 * BlockSize);
    QVERIFY(t.server.setListening(false));
    int waits = 0;
    QString shown;
    connect(t.file.get(), &FileTransfer::waitChanged, this, [&]() {
        if (t.file->isWaiting()) {
            ++waits;
            shown = t.file->waitReason().sentence();
        }
    });
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QTRY_VERIFY_WITH_TIMEOUT(waits > RetryPolicy::MaxFailures + 1, 30000);
    QCOMPARE(t.file->state(), FileTransfer::State::Downloading);
    QVERIFY(t.finished->isEmpty());
    QCOMPARE(shown, QStringLiteral("The server refused the connection."));

    QVERIFY(t.server.setListening(true));
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.ranges(), QList<QByteArray>{"whole"});
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::wrongCopyGivesWayToTheNext_data()
{
    QTest::addColumn<QString>("first");
    // Bytes of another file: noticed after a few blocks, not block by block.
    QTest::newRow("wrong bytes") << QStringLiteral("bytes");
    // A page with a success status: a wrong copy at once.
    QTest::newRow("page") << QStringLiteral("page");
}

void TestFileTransfer::wrongCopyGivesWayToTheNext()
{
    QFETCH(QString, first);
    constexpr int Blocks = 16;
    const QByteArray other = patternBytes(Blocks * BlockSize, 9);
    ScriptedServer wrong([&](const HttpRequest &r) {
        if (first == QLatin1String("page") && r.method == "GET")
            return ScriptedServer::response(200, "<html><body>Please log in</body></html>",
                                            {"Content-Type: text/html; charset=utf-8"});
        return ScriptedServer::serve(other, r);
    });
    Transfer t(Blocks * BlockSize);
    t.makeFile({wrong.url(QStringLiteral("/files/data.bin")), t.server.url(QStringLiteral("/files/data.bin"))});
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.file->currentAddress(), t.server.url(QStringLiteral("/files/data.bin")));
    QCOMPARE(wrong.fileRanges().size(), 1);
    QCOMPARE(t.ranges(), QList<QByteArray>{"whole"});
}

void TestFileTransfer::unansweredProbeHoldsNothingUp()
{
    Transfer t(3 * BlockSize);
    t.files = [&](const HttpRequest &r) {
        if (r.method == "HEAD")
            return Script{ScriptStep::stall()};
        return ScriptedServer::serve(t.content, r);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.ranges("HEAD").size(), 1);
    QCOMPARE(t.ranges(), QList<QByteArray>{"whole"});
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::deadAddressMakesWayForTheNext_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("requestsToFirst");
    QTest::newRow("refuses connections") << QStringLiteral("refused") << 0;
    QTest::newRow("unknown host") << QStringLiteral("unknown") << 0;
    QTest::newRow("gives up with 404") << QStringLiteral("404") << RetryPolicy::MaxPermanentFailures;
}

void TestFileTransfer::deadAddressMakesWayForTheNext()
{
    QFETCH(QString, first);
    QFETCH(int, requestsToFirst);
    QString firstUrl;
    if (first == QLatin1String("refused"))
        firstUrl = QStringLiteral("http://127.0.0.1:%1/files/data.bin").arg(closedPort());
    else if (first == QLatin1String("unknown"))
        firstUrl = QStringLiteral("http://no-such-host.invalid/files/data.bin");
    QByteArray content = patternBytes(3 * BlockSize, 3);
    ScriptedServer mirror([&](const HttpRequest &r) {
        if (r.path == "/gone/data.bin")
            return ScriptedServer::response(404, "gone");
        return ScriptedServer::serve(content, r);
    });
    if (firstUrl.isEmpty())
        firstUrl = mirror.url(QStringLiteral("/gone/data.bin"));
    Transfer t(3 * BlockSize, {firstUrl, mirror.url(QStringLiteral("/mirror/data.bin"))});
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished(30000));
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    int toFirst = 0, toSecond = 0;
    for (const HttpRequest &r : mirror.requests()) {
        if (r.method != "GET")
            continue;
        (r.path == "/gone/data.bin" ? toFirst : toSecond)++;
    }
    QCOMPARE(toFirst, requestsToFirst);
    QCOMPARE(toSecond, 1);
    QCOMPARE(t.file->currentAddress(), mirror.url(QStringLiteral("/mirror/data.bin")));
}

void TestFileTransfer::onlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http") << "http://example.com/f.bin" << true;
    QTest::newRow("https, port") << "https://127.0.0.1:8443/f.bin" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/f.bin" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("Windows share") << "file://host/share/setup.exe" << false;
    QTest::newRow("ftp") << "ftp://example.com/f.bin" << false;
    QTest::newRow("data") << "data:application/octet-stream;base64,AAAA" << false;
    QTest::newRow("resource") << "qrc:/res/install.png" << false;
    QTest::newRow("no scheme") << "//example.com/f.bin" << false;
    QTest::newRow("drive path") << "C:\\Windows\\notepad.exe" << false;
    QTest::newRow("no host") << "http:///f.bin" << false;
}

void TestFileTransfer::onlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QCOMPARE(addressrules::addressProblem(QUrl(address)).isEmpty(), allowed);
}

void TestFileTransfer::onlySafeRedirections_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http to https") << "http://a.example/f" << "https://b.example/f" << true;
    QTest::newRow("https to https") << "https://a.example/f" << "https://b.example/f" << true;
    QTest::newRow("http to http") << "http://a.example/f" << "http://b.example/f" << true;
    QTest::newRow("https down to http") << "https://a.example/f" << "http://a.example/f" << false;
    QTest::newRow("to a local file") << "http://a.example/f" << "file:///etc/passwd" << false;
    QTest::newRow("to a share") << "https://a.example/f" << "file://host/share/f" << false;
    QTest::newRow("to ftp") << "http://a.example/f" << "ftp://a.example/f" << false;
    QTest::newRow("to no host") << "http://a.example/f" << "http:///f" << false;
}

void TestFileTransfer::onlySafeRedirections()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(addressrules::redirectProblem(QUrl(from), QUrl(to)).isEmpty(), allowed);
}

void TestFileTransfer::refusedAddressMakesWayForTheNext_data()
{
    // How the first address of the record leads where no file may come from.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("local file") << "file" << "the scheme \"file\"";
    QTest::newRow("probe redirects to a local file") << "probe to file" << "redirection to the scheme \"file\"";
    QTest::newRow("probe redirects to a share") << "probe to share" << "redirection to the scheme \"file\"";
    QTest::newRow("probe redirects from https to http") << "probe to http" << "from https down to http";
    QTest::newRow("request redirects to a local file") << "get to file" << "a redirection was refused";
    QTest::newRow("request redirects from https to http") << "get to http" << "a redirection was refused";
    QTest::newRow("request redirects in a loop") << "loop" << "a redirection was refused";
}

void TestFileTransfer::refusedAddressMakesWayForTheNext()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    Transfer t(3 * BlockSize);
    const QByteArray content = t.content;
    // Where a downgrade leads: the fixture's plain server would serve it.
    const QByteArray downgraded = "Location: " + t.server.url(QStringLiteral("/downgraded/data.bin")).toLatin1();
    int loops = 0;
    const auto answer = [&](const HttpRequest &r) {
        if (kind == QLatin1String("probe to file") && r.method == "HEAD")
            return ScriptedServer::response(302, "", {"Location: file:///etc/passwd"});
        if (kind == QLatin1String("probe to share") && r.method == "HEAD")
            return ScriptedServer::response(301, "", {"Location: file://127.0.0.1/share/data.bin"});
        if (kind == QLatin1String("probe to http") && r.method == "HEAD")
            return ScriptedServer::response(302, "", {downgraded});
        if ((kind == QLatin1String("get to file")) && r.method == "GET")
            return ScriptedServer::response(302, "", {"Location: file:///etc/passwd"});
        if ((kind == QLatin1String("get to http")) && r.method == "GET")
            return ScriptedServer::response(302, "", {downgraded});
        if (kind == QLatin1String("loop") && r.method == "GET") {
            ++loops;
            return ScriptedServer::response(302, "", {"Location: /loop/" + QByteArray::number(loops)});
        }
        return ScriptedServer::serve(content, r);
    };
    const bool overTls = kind.endsWith(QLatin1String("to http"));
    QSslConfiguration tls;
    if (overTls && !trustTestCa(&tls))
        QFAIL("openssl could not make the test's certificates");
    const auto firstServer = overTls ? std::make_unique<ScriptedServer>(answer, tls)
                                     : std::make_unique<ScriptedServer>(answer);
    ScriptedServer &first = *firstServer;
    const QString firstUrl = kind == QLatin1String("file") ? QStringLiteral("file:///etc/passwd")
                                                           : first.url(QStringLiteral("/first/data.bin"));
    t.makeFile({firstUrl, t.server.url(QStringLiteral("/files/data.bin"))});
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.file->currentAddress(), t.server.url(QStringLiteral("/files/data.bin")));
    // Given up at once: no retry of a way that leads to the same place.
    int firstGets = 0;
    for (const HttpRequest &r : first.requests())
        firstGets += r.method == "GET" && r.path == "/first/data.bin" ? 1 : 0;
    QCOMPARE(firstGets, kind.startsWith(QLatin1String("get")) || kind == QLatin1String("loop") ? 1 : 0);
    if (overTls)
        QVERIFY(!first.requests().isEmpty());
    // The hop limit cuts a loop short, once: fewer requests than two rounds
    // (the framework may ask a hop again when a connection closes early).
    QVERIFY2(loops < 2 * (addressrules::MaxRedirects + 1), qPrintable(QString::number(loops)));
    QCOMPARE(t.ranges(), QList<QByteArray>{"whole"});
    for (const HttpRequest &r : t.server.requests())
        QVERIFY(!r.path.startsWith("/downgraded/"));
    QVERIFY(logText().contains(QStringLiteral("Giving up on \"") + firstUrl));
    QVERIFY2(logText().contains(logged), qPrintable(logged));
}

void TestFileTransfer::noAddressLeftEndsTheFile()
{
    // Every address refused: the file fails with the reason and asks nothing.
    Transfer t(3 * BlockSize);
    FileRecord record;
    record.name = QStringLiteral("setup.exe");
    record.urls = {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/setup.exe")};
    record.checksums = DigestList::encode(BlockSize, digestsOf(t.content, BlockSize));
    record.size = t.content.size();
    FileTransfer file(record);
    QCOMPARE(file.state(), FileTransfer::State::Error);
    QCOMPARE(file.failure().kind, FileTransfer::Failure::Record);
    QVERIFY(file.failure().detail.contains(QLatin1String("\"file\"")));
    QCOMPARE(file.start(QDir(t.dir.path()), QStringLiteral("setup.exe")), FileTransfer::StartResult::NotStarted);
    QVERIFY(!QFileInfo::exists(t.dir.filePath(QStringLiteral("setup.exe"))));

    // A probe that redirects the only address away: the run ends in an error.
    ScriptedServer server([](const HttpRequest &) {
        return ScriptedServer::response(302, "", {"Location: file:///etc/passwd"});
    });
    record.urls = {server.url(QStringLiteral("/setup.exe"))};
    FileTransfer redirected(record);
    QSignalSpy finished(&redirected, &FileTransfer::finished);
    QCOMPARE(redirected.start(QDir(t.dir.path()), QStringLiteral("setup.exe")), FileTransfer::StartResult::Started);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(redirected.failure().kind, FileTransfer::Failure::Download);
    QVERIFY(redirected.failure().detail.contains(QLatin1String("\"file\"")));
    QCOMPARE(redirected.doneBlocks(), 0);
    for (const HttpRequest &r : server.requests())
        QCOMPARE(r.method, QByteArray("HEAD"));
}

void TestFileTransfer::replyEndAfterFailureStaysFailed()
{
    // The last, shorter block never matches: its verdict comes with the end
    // of each reply; each round on the only address asks for it a few times,
    // and the last round ends the file.
    Transfer t(2 * BlockSize + 100);
    t.files = [&](const HttpRequest &r) {
        QByteArray bad = t.content;
        bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
        return ScriptedServer::serve(bad, r);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QTest::qWait(300);
    QCOMPARE(t.finished->size(), 1);
    QCOMPARE(t.finished->first().first().toBool(), false);
    QCOMPARE(t.file->state(), FileTransfer::State::Error);
    QCOMPARE(t.file->failure().kind, FileTransfer::Failure::BlockNeverMatched);
    QCOMPARE(t.file->failure().block, 2);
    QCOMPARE(t.states->last().first().value<FileTransfer::State>(), FileTransfer::State::Error);
    QCOMPARE(t.ranges().size(), RetryPolicy::WrongCopyRounds * RetryPolicy::MaxBlockAttempts);
}

void TestFileTransfer::writeFailureEndsTheFileOnce()
{
    // Files may not grow past 8 KiB while this runs: the writes past it fail
    // after the file was allocated.
    Transfer t(16 * BlockSize);
    t.files = [&](const HttpRequest &r) { return ScriptedServer::serve(t.content, r, int(BlockSize)); };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    FileSizeLimit limit(2 * BlockSize);
    QVERIFY(limit.isSet());

    QVERIFY(t.waitFinished());
    QTest::qWait(300);
    QCOMPARE(t.finished->size(), 1);
    QCOMPARE(t.finished->first().first().toBool(), false);
    QCOMPARE(t.file->failure().kind, FileTransfer::Failure::Write);
    QVERIFY(!t.file->failure().detail.isEmpty());
    QCOMPARE(t.ranges().size(), 1); // a write failure is not a network failure to retry
    QCOMPARE(t.file->doneBlocks(), 2);
}

void TestFileTransfer::checkEndedWhilePausedArrivesAfterStart()
{
    Transfer t(64 * BlockSize);
    QByteArray disk = t.content;
    disk[40 * BlockSize] = char(disk[40 * BlockSize] ^ 1);
    {
        QFile f(t.dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(disk);
    }
    QSignalSpy checked(t.file.get(), &FileTransfer::checkProgress);
    QSignalSpy started(t.file.get(), &FileTransfer::downloadStarted);
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QCOMPARE(t.file->state(), FileTransfer::State::Checking);
    t.file->pause();
    QTRY_VERIFY(!checked.isEmpty() && checked.last().first().toInt() == 64);
    QTest::qWait(50);
    QCOMPARE(t.file->state(), FileTransfer::State::Paused);
    QVERIFY(started.isEmpty());

    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    // Nothing of the check's end happens inside the start.
    QVERIFY(started.isEmpty());
    QCOMPARE(t.file->state(), FileTransfer::State::Checking);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(started.size(), 1);
    QCOMPARE(t.ranges(), QList<QByteArray>{range(40 * BlockSize, 41 * BlockSize - 1)});
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::fileFoundWholeSaysItStartedBeforeItEnds()
{
    Transfer t(8 * BlockSize);
    {
        QFile f(t.dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(t.content);
    }
    QStringList said;
    connect(t.file.get(), &FileTransfer::downloadStarted, [&said]() { said << QStringLiteral("started"); });
    connect(t.file.get(), &FileTransfer::finished, [&said](bool) { said << QStringLiteral("finished"); });
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(said, (QStringList{QStringLiteral("started"), QStringLiteral("finished")}));
    QVERIFY(t.ranges().isEmpty());
}

void TestFileTransfer::noticesDoNotCancelEachOther()
{
    // The service is slow to answer; the file ends before the first notice's
    // answer arrives.
    Transfer t(BlockSize, {}, QStringLiteral("91"));
    t.server.setHandler([&](const HttpRequest &r) {
        if (r.path.startsWith("/pakto.ws.php/"))
            return Script{ScriptStep::wait(400)} + ScriptedServer::response(200, "OK");
        return ScriptedServer::serve(t.content, r);
    });
    StatsNotices notices(t.file.get(), 91);
    notices.setOrderId(QStringLiteral("12345678"));
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    const auto answered = [](const char *event) {
        return logText().contains(QStringLiteral("pakto.ws.php/%1/91/12345678\" ) :  \"OK\"").arg(QLatin1String(event)));
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered("dlstarted") && answered("dlfinished"), 30000);
}

void TestFileTransfer::noticeAnswersAreOnlyGlimpsed()
{
    // The service answers each notice with as much as an answer may hold, a
    // page with line breaks: the log keeps one short line per answer.
    QByteArray page = "<html>\r\n<title>Stats</title>\n";
    page += QByteArray(answerlimits::InMemory - page.size(), 'p');
    Transfer t(BlockSize, {}, QStringLiteral("91"));
    t.server.setHandler([&](const HttpRequest &r) {
        if (r.path.startsWith("/pakto.ws.php/"))
            return ScriptedServer::response(200, page, {"Content-Type: text/html"});
        return ScriptedServer::serve(t.content, r);
    });
    StatsNotices notices(t.file.get(), 91);
    notices.setOrderId(QStringLiteral("12345678"));
    const qsizetype before = logText().size();
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    const auto answers = [&]() {
        return logText().mid(before).split(QLatin1Char('\n')).filter(QStringLiteral("Response from server for "));
    };
    QTRY_COMPARE_WITH_TIMEOUT(answers().size(), 2, 30000);
    const QString glimpse = QStringLiteral(":  \"<html>\\r\\n<title>Stats</title>\\n%1\" (first 256 of %2 bytes) ")
                                .arg(QString(256 - 29, QLatin1Char('p')))
                                .arg(answerlimits::InMemory);
    for (const QString &line : answers()) {
        QVERIFY2(line.size() < 600, qPrintable(QString::number(line.size())));
        QVERIFY2(line.endsWith(glimpse), qPrintable(line));
    }
    QVERIFY(!logText().mid(before).contains(QString(300, QLatin1Char('p'))));
}

void TestFileTransfer::hugeBlocksKeepMemoryFlat()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("The sanitizer's runtime keeps memory of its own; peak memory means nothing here");
#endif
    // 300 MiB in blocks of 256 MiB: no buffer may hold a block.
    constexpr qint64 HugeBlock = qint64(256) << 20;
    constexpr qint64 Size = qint64(300) << 20;
    QTemporaryDir root;
    {
        QFile served(root.filePath(QStringLiteral("big.bin")));
        QVERIFY(served.open(QIODevice::WriteOnly));
        QVERIFY(served.resize(Size)); // sparse: zeros
    }
    NginxServer nginx;
    if (!nginx.start(root.path()))
        QFAIL(qPrintable(nginx.error()));

    const QByteArray zeros(1 << 20, '\0');
    QList<QByteArray> digests;
    for (qint64 at = 0; at < Size; at += HugeBlock) {
        Sha1 digest;
        for (qint64 left = qMin(HugeBlock, Size - at); left > 0; left -= zeros.size())
            digest.addData(zeros.constData(), qMin<qint64>(left, zeros.size()));
        digests << digest.result();
    }
    FileRecord record;
    record.name = QStringLiteral("big.bin");
    record.urls = {nginx.url(QStringLiteral("/big.bin"))};
    record.checksums = DigestList::encode(int(HugeBlock), digests);
    record.size = Size;
    FileTransfer file(record);
    QSignalSpy finished(&file, &FileTransfer::finished);
    QTemporaryDir target;

    const qint64 before = peakResident();
    QCOMPARE(file.start(QDir(target.path()), QStringLiteral("big.bin")), FileTransfer::StartResult::Started);
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(file.doneBlocks(), 2);
    const qint64 grown = peakResident() - before;
    // What may be in flight is at most 16 MiB whatever the block size.
    QVERIFY2(grown <= (qint64(16) << 20), qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown >> 10)));
}

void TestFileTransfer::checkRunsWhileTheGlobalPoolIsBusy()
{
    // The window paints with the framework's global pool; with every one of
    // its threads held, a check must still run to its end.
    constexpr int Blocks = 512;
    Transfer t(Blocks * BlockSize);
    QByteArray disk = t.content;
    disk[300 * BlockSize] = char(disk[300 * BlockSize] ^ 1);
    {
        QFile f(t.dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(disk);
    }
    QThreadPool *global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    QSemaphore held;
    QSemaphore release;
    const auto letGo = qScopeGuard([&]() {
        release.release(threads);
        global->waitForDone();
    });
    for (int i = 0; i < threads; ++i) {
        handOver(&held);
        global->start([&]() {
            takeOver(&held);
            held.release();
            release.acquire();
        });
    }
    QVERIFY(held.tryAcquire(threads, 30000));

    QSignalSpy checked(t.file.get(), &FileTransfer::checkProgress);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.ranges(), QList<QByteArray>{range(300 * BlockSize, 301 * BlockSize - 1)});
    // Coalesced to about ten a second, never one signal per block, and the
    // last count always comes. A slow machine may take longer: the bound
    // grows with the time the run took.
    QVERIFY(!checked.isEmpty());
    QCOMPARE(checked.last().first().toInt(), Blocks);
    const qint64 allowed = clock.elapsed() / 100 + 3;
    QVERIFY2(checked.size() <= allowed, qPrintable(QStringLiteral("%1 signals").arg(checked.size())));
    QCOMPARE(t.file->doneBlocks(), Blocks);
}

void TestFileTransfer::logRunsNeverCoverAFailedBlock()
{
    // Block 5 comes damaged in the first answer and whole in the next.
    constexpr int Blocks = 12;
    Transfer t(Blocks * BlockSize - 100);
    int answers = 0;
    t.files = [&](const HttpRequest &r) {
        QByteArray bytes = t.content;
        if (r.method == "GET" && answers++ == 0)
            bytes[5 * BlockSize + 7] = char(bytes[5 * BlockSize + 7] ^ 1);
        return ScriptedServer::serve(bytes, r, 8192);
    };
    const qsizetype logStart = logText().size();
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.file->doneBlocks(), Blocks);

    static const QRegularExpression runLine(QStringLiteral("blocks finished:  (\\d+) - (\\d+) $"));
    static const QRegularExpression failLine(QStringLiteral("error while downloading block  (\\d+) $"));
    QList<int> timesLogged(Blocks, 0);
    QList<int> failed;
    const QStringList lines = logText().mid(logStart).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QStringLiteral("block finished:")), qPrintable(line));
        if (const QRegularExpressionMatch m = failLine.match(line); m.hasMatch()) {
            failed << m.captured(1).toInt();
            continue;
        }
        const QRegularExpressionMatch m = runLine.match(line);
        if (!m.hasMatch())
            continue;
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).toInt();
        QVERIFY2(first <= last && last < Blocks, qPrintable(line));
        for (int b = first; b <= last; ++b) {
            // A block is claimed only once it is good: never before its failure is told.
            QVERIFY2(!(b == 5 && failed.isEmpty()), qPrintable(line));
            ++timesLogged[b];
        }
    }
    QCOMPARE(failed, QList<int>{5});
    QCOMPARE(timesLogged, QList<int>(Blocks, 1));
}

void TestFileTransfer::targetGoneMidRunStartsOver_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QList<QByteArray>>("expectedRanges");
    // Removed: nothing verified is left, the whole file comes again.
    QTest::newRow("removed") << false << QList<QByteArray>{"whole", "whole"};
    // Replaced by a file that holds the last four blocks right: the check
    // finds those, and only the rest comes again.
    QTest::newRow("replaced") << true << QList<QByteArray>{"whole", range(0, 8 * BlockSize - 1)};
}

// The first GET gets half the file's body, then silence until it is given
// up; every later request is served whole.
void halfThenSilence(Transfer &t)
{
    auto gets = std::make_shared<int>(0);
    t.files = [&t, gets](const HttpRequest &r) {
        if (r.method == "GET" && (*gets)++ == 0) {
            Script script = ScriptedServer::serve(t.content, r);
            script[1].bytes.truncate(6 * BlockSize);
            script[2] = ScriptStep::stall();
            return script;
        }
        return ScriptedServer::serve(t.content, r);
    };
}

void TestFileTransfer::targetGoneMidRunStartsOver()
{
    QFETCH(bool, replaced);
    QFETCH(QList<QByteArray>, expectedRanges);
    Transfer t(12 * BlockSize);
    halfThenSilence(t);
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QTRY_COMPARE_WITH_TIMEOUT(t.file->doneBlocks(), 6, 10000);

    const QString path = t.dir.filePath(QStringLiteral("data.bin"));
    QVERIFY(QFile::remove(path));
    if (replaced) {
        QByteArray other(t.content.size(), 'x');
        other.replace(8 * BlockSize, 4 * BlockSize, t.content.mid(8 * BlockSize));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(other), other.size());
    }

    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(t.file->state(), FileTransfer::State::Finished);
    QCOMPARE(t.ranges(), expectedRanges);
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::linkPutInPlaceMidRunIsLeftAlone()
{
    // Half the file arrives, then the file is swapped for a link to another
    // file of the user's: nothing is written through it, the file ends with
    // an error that names it.
    Transfer t(12 * BlockSize);
    halfThenSilence(t);
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QTRY_COMPARE_WITH_TIMEOUT(t.file->doneBlocks(), 6, 10000);

    const QString path = t.dir.filePath(QStringLiteral("data.bin"));
    const QString notes = t.dir.filePath(QStringLiteral("notes.txt"));
    const QByteArray mine("the user's own notes\n");
    {
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(mine), mine.size());
    }
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(notes, path));

    QVERIFY(t.waitFinished());
    QVERIFY(!t.succeeded());
    QCOMPARE(t.file->state(), FileTransfer::State::Error);
    QCOMPARE(t.file->failure().detail, path);
    QFile f(notes);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == mine);
    QVERIFY(QFileInfo(path).isSymLink());
}

void TestFileTransfer::bytesWrittenByOthersAreNeverCounted_data()
{
    // Where another program writes 8 bytes while the server pauses after six
    // and a half blocks: into a block already verified, or into the half of
    // block 6 already written (before that block is complete).
    QTest::addColumn<qint64>("at");
    QTest::newRow("verified block") << qint64(BlockSize + 100);
    QTest::newRow("block under way") << qint64(6 * BlockSize + 100);
}

void TestFileTransfer::bytesWrittenByOthersAreNeverCounted()
{
    QFETCH(qint64, at);
    // The pause is no silence to cut: the same answer goes on after it.
    const Timing silence(&TransferTiming::silenceTimeoutMs, 10000);
    const Timing slow(&TransferTiming::slowWindowMs, 10000);
    Transfer t(12 * BlockSize);
    const qint64 pauseAt = 6 * BlockSize + BlockSize / 2;
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && gets++ == 0) {
            const Script whole = ScriptedServer::serve(t.content, r);
            return Script{whole.first(), ScriptStep::send(t.content.left(pauseAt)), ScriptStep::wait(1500),
                          ScriptStep::send(t.content.mid(pauseAt)), ScriptStep::close()};
        }
        return ScriptedServer::serve(t.content, r);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QTRY_COMPARE_WITH_TIMEOUT(t.file->doneBlocks(), 6, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(t.onDisk().left(pauseAt) == t.content.left(pauseAt), 10000);
    {
        QFile other(t.dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(other.open(QIODevice::ReadWrite));
        QVERIFY(other.seek(at));
        QCOMPARE(other.write("XXXXXXXX", 8), qint64(8));
    }

    // Never reported whole as it is: the file is checked again and the
    // damaged block fetched again.
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.ranges().first(), QByteArray("whole"));
    QVERIFY(t.ranges().size() >= 2);
    QVERIFY(logText().contains(QLatin1String("was written by another program")));
}

void TestFileTransfer::severalConnectionsAskEachBlockOnce()
{
    const SegmentSize segments;
    Transfer t(SegmentedSize);
    t.file->setConnectionsPerFile(4);
    QSignalSpy progress(t.file.get(), &FileTransfer::progress);
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(sorted(t.ranges()), segmentRanges());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(progress.last().first().toInt(), 4 * SegmentBlocks);
    // A count never goes back, whatever order the requests' blocks come in.
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress.at(i).first().toInt() >= progress.at(i - 1).first().toInt());
}

void TestFileTransfer::oneProbePerAddress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("heads");
    QTest::addColumn<QList<QByteArray>>("gets"); // the paths of the GETs, in order
    // Two cut answers and their retries, then the next run of the same file.
    QTest::newRow("retries and a second run") << "plain" << 1
                                              << QList<QByteArray>{"/files/data.bin", "/files/data.bin", "/files/data.bin", "/files/data.bin"};
    // The target the probe found is where every later request goes.
    QTest::newRow("redirected") << "redirect" << 1
                                << QList<QByteArray>{"/moved/data.bin", "/moved/data.bin", "/moved/data.bin", "/moved/data.bin"};
    // No answer to keep: each request's probe asks again.
    QTest::newRow("probe fails") << "failing probe" << 4
                                 << QList<QByteArray>{"/files/data.bin", "/files/data.bin", "/files/data.bin", "/files/data.bin"};
}

void TestFileTransfer::oneProbePerAddress()
{
    QFETCH(QString, kind);
    QFETCH(int, heads);
    QFETCH(QList<QByteArray>, gets);
    Transfer t(12 * BlockSize);
    int cut = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "HEAD" && kind == QLatin1String("redirect") && r.path == "/files/data.bin")
            return ScriptedServer::response(302, "", {"Location: /moved/data.bin"});
        if (r.method == "HEAD" && kind == QLatin1String("failing probe"))
            return ScriptedServer::response(500, "");
        Script script = ScriptedServer::serve(t.content, r);
        if (r.method == "GET" && cut++ < 2) {
            // Four blocks, then the connection is gone.
            script[1].bytes.truncate(4 * BlockSize);
            script[2] = ScriptStep::reset();
        }
        return script;
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    // The file changed on disk: its next run checks it and fetches the rest.
    {
        QFile f(t.dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(10 * BlockSize));
        QCOMPARE(f.write(QByteArray(10, 'x')), 10);
    }
    t.finished->clear();
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);

    int headCount = 0;
    QList<QByteArray> getPaths;
    for (const HttpRequest &r : t.server.requests()) {
        if (r.method == "HEAD")
            ++headCount;
        else if (r.method == "GET" && !r.path.startsWith("/pakto"))
            getPaths << r.path;
    }
    QCOMPARE(getPaths, gets);
    QCOMPARE(headCount, heads);
}

void TestFileTransfer::serverIgnoringRangesIsOneStream_data()
{
    QTest::addColumn<int>("present"); // blocks already on disk, verified by the check
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("firstAnswersLast");
    // Four connections start at once; the first answer shows the whole file
    // coming, and the request from byte 0 keeps it all.
    QTest::newRow("fresh file") << 0 << 4 << false;
    // Whichever request tells first.
    QTest::newRow("fresh file, another answers first") << 0 << 4 << true;
    // The first request starts in the middle: all stop, and one from there
    // reads on (the server's prefix skipped once).
    QTest::newRow("second half missing") << 4096 << 5 << false;
}

void TestFileTransfer::serverIgnoringRangesIsOneStream()
{
    QFETCH(int, present);
    QFETCH(int, requests);
    QFETCH(bool, firstAnswersLast);
    // Not about silence: on a loaded machine the test's server may hold one
    // of four whole-file streams back for longer than the suite's short rule.
    const Timing silence(&TransferTiming::silenceTimeoutMs, 5000);
    constexpr int Blocks = 8192; // 32 MiB: far more than what sockets hold
    const SegmentSize segments(Blocks / 8);
    Transfer t(qint64(Blocks) * BlockSize);
    t.file->setConnectionsPerFile(4);
    t.files = [&](const HttpRequest &r) {
        // Range or not, the whole file.
        HttpRequest whole = r;
        whole.headers.remove("range");
        const Script answer = ScriptedServer::serve(t.content, whole, 65536);
        if (firstAnswersLast && r.headers.value("range").startsWith("bytes=0-"))
            return Script{ScriptStep::wait(300)} + answer;
        return answer;
    };
    if (present > 0) {
        QFile f(t.dir.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(t.content.left(qint64(present) * BlockSize)), qint64(present) * BlockSize);
    }
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished(60000));
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    // No further or split requests once the whole file was seen coming.
    QCOMPARE(t.ranges().size(), requests);
    const qint64 missing = t.content.size() - qint64(present) * BlockSize;
    const double ratio = double(t.server.bytesSent()) / double(t.content.size());
    std::fprintf(stderr, "served %lld bytes for %lld missing: %.2f of the file\n", t.server.bytesSent(), missing, ratio);
    // About the file once: what the other connections had in flight when
    // they were stopped is all that is more (a connection per segment would
    // read up to 2.5 times the file, each from byte 0).
    QVERIFY2(ratio < 1.6, qPrintable(QString::number(ratio)));
}

void TestFileTransfer::connectionDyingMidSegmentIsResumedOnAnother_data()
{
    QTest::addColumn<int>("dying"); // the segment whose connection dies
    // The first request is one like the others: the rest go on.
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("last") << 3;
}

void TestFileTransfer::connectionDyingMidSegmentIsResumedOnAnother()
{
    QFETCH(int, dying);
    const SegmentSize segments;
    Transfer t(SegmentedSize);
    t.file->setConnectionsPerFile(4);
    const QByteArray cut = segmentRanges().at(dying);
    bool died = false;
    t.files = [&](const HttpRequest &r) {
        Script script = ScriptedServer::serve(t.content, r);
        if (r.method != "GET")
            return script;
        if (r.header("Range") == cut && !died) {
            // Five blocks and a half, then the connection is gone.
            died = true;
            script[1].bytes.truncate(5 * BlockSize + BlockSize / 2);
            script[2] = ScriptStep::reset();
            return script;
        }
        // The others are still under way when it dies.
        return trickled(script, 15);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(died);
    // The blocks it had not brought, and only those, are asked again.
    QList<QByteArray> expected = segmentRanges();
    const qint64 resume = (dying * SegmentBlocks + 5) * BlockSize;
    expected.insert(dying + 1, dying == 3 ? range(resume) : range(resume, (dying + 1) * SegmentBlocks * BlockSize - 1));
    QCOMPARE(sorted(t.ranges()), expected);
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::refusedExtraConnectionsAreLeftOut()
{
    // The server takes two connections: the third and fourth get 503 the
    // first time they ask. The file goes on with two, and never waits.
    const SegmentSize segments;
    Transfer t(SegmentedSize);
    t.file->setConnectionsPerFile(4);
    const QList<QByteArray> refused = segmentRanges().mid(2);
    int busy = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && refused.contains(r.header("Range")) && t.ranges().count(r.header("Range")) == 1) {
            ++busy;
            return ScriptedServer::response(503, "busy");
        }
        return ScriptedServer::serve(t.content, r);
    };
    bool waited = false;
    connect(t.file.get(), &FileTransfer::waitChanged, this, [&]() { waited = waited || t.file->isWaiting(); });
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QCOMPARE(busy, 2);
    QVERIFY(!waited);
    QCOMPARE(sorted(t.ranges()), sorted(segmentRanges() + refused));
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::nearbyAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("nearby");
    QTest::newRow("loopback") << "http://127.0.0.1:8080/f" << true;
    QTest::newRow("loopback elsewhere in 127/8") << "http://127.1.2.3/f" << true;
    QTest::newRow("loopback v6") << "http://[::1]/f" << true;
    QTest::newRow("v4 mapped loopback") << "http://[::ffff:127.0.0.1]/f" << true;
    QTest::newRow("localhost") << "https://localhost/f" << true;
    QTest::newRow("private 10") << "http://10.1.2.3/f" << true;
    QTest::newRow("private 172.16") << "http://172.20.0.5/f" << true;
    QTest::newRow("not private 172.32") << "http://172.32.0.5/f" << false;
    QTest::newRow("private 192.168") << "http://192.168.1.20/f" << true;
    QTest::newRow("link-local") << "http://169.254.10.1/f" << true;
    QTest::newRow("unique local v6") << "http://[fd12:3456::1]/f" << true;
    QTest::newRow("link-local v6") << "http://[fe80::1]/f" << true;
    QTest::newRow("mDNS name") << "http://nas.local/f" << true;
    QTest::newRow("one label") << "http://fileserver/f" << true;
    QTest::newRow("public v4") << "http://93.184.216.34/f" << false;
    QTest::newRow("public v6") << "http://[2001:db8::1]/f" << false;
    QTest::newRow("public name") << "https://cdn.example.com/f" << false;
    QTest::newRow("name that only looks local") << "http://localhost.example.com/f" << false;
}

void TestFileTransfer::nearbyAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, nearby);
    QCOMPARE(reachability::isNearby(QUrl(url)), nearby);
}

void TestFileTransfer::offlineWordAndTheAddress_data()
{
    QTest::addColumn<QString>("host"); // "" for the scripted server
    QTest::addColumn<bool>("waitsForNetwork");
    // The server on this machine answers though the system says offline:
    // its cut answer is a try like any other, and the file finishes.
    QTest::newRow("server on this machine") << QString() << false;
    // Nowhere to go without a network: a wait for it, no longer than the
    // back-off of the first try.
    QTest::newRow("server out there") << QStringLiteral("orvane-test.invalid") << true;
}

void TestFileTransfer::offlineWordAndTheAddress()
{
    QFETCH(QString, host);
    QFETCH(bool, waitsForNetwork);
    reachability::overrideOffline(true);
    const auto online = qScopeGuard([] { reachability::overrideOffline(std::nullopt); });
    Transfer t(12 * BlockSize, host.isEmpty() ? QStringList() : QStringList{QStringLiteral("http://%1/data.bin").arg(host)});
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        Script script = ScriptedServer::serve(t.content, r);
        if (r.method == "GET" && gets++ == 0) {
            script[1].bytes.truncate(4 * BlockSize);
            script[2] = ScriptStep::reset();
        }
        return script;
    };
    bool waitedForNetwork = false;
    int longestWait = 0;
    connect(t.file.get(), &FileTransfer::waitChanged, this, [&]() {
        if (!t.file->isWaiting())
            return;
        waitedForNetwork = waitedForNetwork || t.file->waitsForNetwork();
        longestWait = qMax(longestWait, t.file->waitLeftMs());
    });
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    if (waitsForNetwork) {
        QTRY_VERIFY_WITH_TIMEOUT(waitedForNetwork, 20000);
        QVERIFY2(longestWait <= TransferTiming::current().firstRetryDelayMs, qPrintable(QString::number(longestWait)));
        t.file->pause();
        return;
    }
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(!waitedForNetwork);
    QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(4 * BlockSize)}));
}

void TestFileTransfer::slowAddressGivesWayToAFastOne()
{
    // The first address brings a block every 40 ms per connection, the
    // second at once: after a while the second is measured on a split tail,
    // and the rest of the file comes from it.
    const SegmentSize segments(4);
    const Timing weigh(&TransferTiming::weighAddressesMs, 100);
    constexpr int Blocks = 256;
    QByteArray content = patternBytes(Blocks * BlockSize, 3);
    ScriptedServer fast([&](const HttpRequest &r) { return ScriptedServer::serve(content, r); });
    Transfer t(Blocks * BlockSize);
    t.makeFile({t.server.url(QStringLiteral("/files/data.bin")), fast.url(QStringLiteral("/files/data.bin"))});
    t.file->setConnectionsPerFile(2);
    t.files = [&](const HttpRequest &r) { return trickled(ScriptedServer::serve(t.content, r), 40); };
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished(30000));
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    const QList<QByteArray> fastRanges = fast.fileRanges();
    QVERIFY(!fastRanges.isEmpty());
    // Most of the file from the fast one (the slow one alone: 5 s).
    std::fprintf(stderr, "slow sent %lld, fast %lld, %lld ms\n", t.server.bytesSent(), fast.bytesSent(), clock.elapsed());
    QVERIFY2(fast.bytesSent() > t.content.size() / 2, qPrintable(QString::number(fast.bytesSent())));
    QVERIFY(logText().contains(QStringLiteral("Going on with \"%1\"").arg(fast.url(QStringLiteral("/files/data.bin")))));
}

void TestFileTransfer::mirrorIgnoringRangesIsNotMeasured()
{
    // The second address answers every range with the whole file: its trial
    // stops there, and the first address keeps its connections and ranges.
    const SegmentSize segments(4);
    const Timing weigh(&TransferTiming::weighAddressesMs, 100);
    constexpr int Blocks = 64;
    Transfer t(Blocks * BlockSize);
    ScriptedServer whole([&](const HttpRequest &r) {
        HttpRequest withoutRange = r;
        withoutRange.headers.remove("range");
        return ScriptedServer::serve(t.content, withoutRange);
    });
    const QString mirror = whole.url(QStringLiteral("/files/data.bin"));
    t.makeFile({t.server.url(QStringLiteral("/files/data.bin")), mirror});
    t.file->setConnectionsPerFile(2);
    t.files = [&](const HttpRequest &r) { return trickled(ScriptedServer::serve(t.content, r), 40); };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished(30000));
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    QVERIFY(!whole.fileRanges().isEmpty());
    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("The server of \"%1\" ignores ranges").arg(mirror)));
    QVERIFY(!log.contains(QStringLiteral("The server of \"%1\" ignores ranges").arg(t.server.url(QStringLiteral("/files/data.bin")))));
}

void TestFileTransfer::hostLimitHoldsForTheNextFiles()
{
    // A server that serves one request at a time and refuses the others:
    // the first file learns it, the next ones start with one connection.
    const SegmentSize segments;
    Transfer t(SegmentedSize);
    int refusals = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && t.server.openConnections() > 1) {
            ++refusals;
            return ScriptedServer::response(503, "busy");
        }
        return trickled(ScriptedServer::serve(t.content, r), 2);
    };
    const QStringList urls{t.server.url(QStringLiteral("/files/data.bin"))};
    QList<int> refusedPerFile;
    QList<qsizetype> getsPerFile;
    for (int file = 0; file < 3; ++file) {
        if (file > 0) {
            QVERIFY(QFile::remove(t.dir.filePath(QStringLiteral("data.bin"))));
            t.makeFile(urls);
        }
        t.file->setConnectionsPerFile(4);
        const int refusedBefore = refusals;
        const qsizetype getsBefore = t.ranges().size();
        QCOMPARE(t.start(), FileTransfer::StartResult::Started);
        QVERIFY(t.waitFinished());
        QVERIFY(t.succeeded());
        QVERIFY(t.onDisk() == t.content);
        refusedPerFile << refusals - refusedBefore;
        getsPerFile << t.ranges().size() - getsBefore;
        QTRY_COMPARE(t.server.openConnections(), 0);
    }
    QVERIFY2(refusedPerFile.first() > 0, "the server never refused");
    QCOMPARE(refusedPerFile.mid(1), (QList<int>{0, 0}));
    QCOMPARE(getsPerFile.mid(1), (QList<qsizetype>{1, 1}));
}

void TestFileTransfer::moreThanSixConnectionsToOneHost()
{
    // Sixteen slow segments: all are under way at once, none waits in the
    // framework's queue for one of six connections.
    const SegmentSize segments(4);
    Transfer t(16 * 4 * BlockSize);
    t.file->setConnectionsPerFile(16);
    int mostOpen = 0;
    t.files = [&](const HttpRequest &r) {
        mostOpen = qMax(mostOpen, t.server.openConnections());
        return trickled(ScriptedServer::serve(t.content, r), 40);
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.ranges().size(), 16);
    QCOMPARE(mostOpen, 16);
}

void TestFileTransfer::pauseStopsEveryConnection()
{
    // Every segment comes a block at a time; the pause falls amid them.
    const SegmentSize segments;
    Transfer t(SegmentedSize);
    t.file->setConnectionsPerFile(4);
    t.files = [&](const HttpRequest &r) {
        Script script = ScriptedServer::serve(t.content, r);
        if (r.method != "GET")
            return script;
        const QByteArray body = script[1].bytes;
        script = {script[0]};
        for (qint64 at = 0; at < body.size(); at += BlockSize)
            script << ScriptStep::send(body.mid(at, BlockSize)) << ScriptStep::wait(40);
        script << ScriptStep::close();
        return script;
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QTRY_COMPARE_WITH_TIMEOUT(t.ranges().size(), 4, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(t.file->doneBlocks() >= 6, 10000);
    t.file->pause();
    const QByteArray atPause = t.onDisk();
    const int doneAtPause = t.file->doneBlocks();
    QCOMPARE(t.file->state(), FileTransfer::State::Paused);
    // Every connection is closed by the client, whatever was still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(t.server.openConnections(), 0, 10000);
    QCoreApplication::processEvents();
    QVERIFY(t.onDisk() == atPause);
    QCOMPARE(t.file->doneBlocks(), doneAtPause);
    QVERIFY(t.finished->isEmpty());
    QVERIFY(doneAtPause < 4 * SegmentBlocks);

    // A later start checks the file and fetches only what is missing.
    t.files = [&](const HttpRequest &r) { return ScriptedServer::serve(t.content, r); };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
}

void TestFileTransfer::slowSegmentGivesItsTailToAnIdleConnection()
{
    // The second segment comes a block at a time, the others at once: once
    // they are in, the rest of the slow one is halved and its tail asked on
    // another connection, and the slow one stops at the cut. Segments of
    // four blocks or more: the same four, and the slow one may be split.
    const SegmentSize segments(4);
    Transfer t(SegmentedSize);
    t.file->setConnectionsPerFile(4);
    const QByteArray slow = segmentRanges().at(1);
    t.files = [&](const HttpRequest &r) {
        Script script = ScriptedServer::serve(t.content, r);
        if (r.method != "GET" || r.header("Range") != slow)
            return script;
        const QByteArray body = script[1].bytes;
        script = {script[0]};
        for (qint64 at = 0; at < body.size(); at += BlockSize)
            script << ScriptStep::send(body.mid(at, BlockSize)) << ScriptStep::wait(60);
        script << ScriptStep::close();
        return script;
    };
    QCOMPARE(t.start(), FileTransfer::StartResult::Started);
    QVERIFY(t.waitFinished());
    QVERIFY(t.succeeded());
    QVERIFY(t.onDisk() == t.content);
    const QList<QByteArray> ranges = sorted(t.ranges());
    QCOMPARE(ranges.mid(0, 2), segmentRanges().mid(0, 2));
    // A tail: from a block inside the slow segment to its end.
    const QByteArray slowEnd = QByteArray::number(2 * SegmentBlocks * BlockSize - 1);
    const auto tail = std::find_if(ranges.begin() + 2, ranges.end(), [&](const QByteArray &r) {
        const qint64 from = r.mid(6).split('-').first().toLongLong();
        return r.split('-').last() == slowEnd && from > SegmentBlocks * BlockSize && from % BlockSize == 0;
    });
    QVERIFY2(tail != ranges.end(), ranges.join(' ').constData());
}

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
