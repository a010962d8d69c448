// One file's transfer against a scripted loopback server: runs and ranges,
// the digest check of every block, the check of a file on disk, pause,
// retries and the records and names it must refuse.
#include "core/host/appidentity.h"
#include "gui/downloadmanager.h"
#include "core/order/filerecord.h"
#include "gui/productfile.h"
#include "core/transfer/retrypolicy.h"
#include "support/filesizelimit.h"
#include "support/fillingdisk.h"
#include "support/scriptedserver.h"
#include "support/showntext.h"
#include "support/testbytes.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <functional>


namespace {


// Hashes the content block by block, the last one at its real length: 10240 bytes in blocks of
// 4096 give three digests, the third over 2048 bytes. Empty content gives an empty list.
QList<QByteArray> digestsOf(const QByteArray &content, qint64 blockSize)
{
    QList<QByteArray> digests;
    for (qint64 pos = 0; pos < content.size(); pos += blockSize)
        digests << QCryptographicHash::hash(content.mid(pos, blockSize), QCryptographicHash::Sha1);
    return digests;
}

// Serializes a record as it travels in an order. The stream version decides how Qt lays out its
// types, so it must be the same here and in Transfer::build(), which reads the bytes back.
QByteArray recordBytes(const FileRecord &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    record.write(out);
    return bytes;
}

// A file of an order with its row, served by a scripted server that answers
// ranges correctly unless a test changes what it does.
struct Transfer {
    static constexpr qint64 BlockSize = 4096;
    QByteArray content;
    QTemporaryDir dir;
    QObject window;
    std::unique_ptr<ProductFile> file;
    // Tests replace this function to change what the server does, even between two starts of the
    // same file. It is declared before server and so destroyed after it, which keeps the server's
    // handler from calling a function that is gone. The constructor fills it last, before any test
    // can start a transfer.
    std::function<Script(const HttpRequest &)> files; // answers for the file's address
    ScriptedServer server{[this](const HttpRequest &r) { return answer(r); }};
    std::unique_ptr<QSignalSpy> finished;

    explicit Transfer(qint64 size, const QString &fileName = QStringLiteral("data.bin"),
                      const QMap<QString, QString> &properties = {{QStringLiteral("file_id"), QStringLiteral("77")}})
        : content(patternBytes(size, 1))
    {
        // The hosts are set for the whole process, so a later Transfer redirects the notices of an
        // earlier one: use one at a time. The port is known once the server member exists, which
        // is why this happens in the constructor body.
        setServerHosts(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        FileRecord record;
        record.name = fileName;
        // The address stays /files/data.bin whatever fileName is. path(), onDisk() and writeDisk()
        // use data.bin too, so a test that passes another name has to find the file on disk by
        // itself.
        record.urls = {server.url(QStringLiteral("/files/data.bin"))};
        record.checksums = DigestList::encode(BlockSize, digestsOf(content, BlockSize));
        record.size = size;
        record.properties = properties;
        build(record);
        files = [this](const HttpRequest &r) { return ScriptedServer::serve(content, r, 8192); };
    }
    void build(const FileRecord &record)
    {
        QByteArray bytes = recordBytes(record);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_6);
        file = std::make_unique<ProductFile>(in, &window);
        finished = std::make_unique<QSignalSpy>(file.get(), &ProductFile::finished);
    }
    Script answer(const HttpRequest &r)
    {
        if (r.path.startsWith("/pakto.ws.php/"))
            return ScriptedServer::response(200, "OK");
        return files(r);
    }
    QString path() const { return dir.filePath(QStringLiteral("data.bin")); }
    QByteArray onDisk() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeDisk(const QByteArray &bytes) const
    {
        QFile f(path());
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // What the file asked for, in the order of the requests and summed up over all starts, since
    // nothing clears the server's log. The tests expect "whole" for a request for the complete
    // file and the form built by range() for a part.
    QList<QByteArray> ranges(const QByteArray &method = "GET") const { return server.fileRanges(method); }
    QList<QByteArray> stats() const
    {
        QList<QByteArray> seen;
        for (const HttpRequest &r : server.requests())
            if (r.path.startsWith("/pakto.ws.php/"))
                seen << r.path;
        return seen;
    }
    bool start() { return file->startDownload(QDir(dir.path()), {QStringLiteral("12345678"), 0}); }
    // Returns at once if an end was already recorded. A test that starts the file again after it
    // ended must therefore clear finished first, or it would judge the earlier run. While waiting,
    // events are processed, which the transfer needs in order to advance.
    bool waitFinished(int ms = 20000)
    {
        return !finished->isEmpty() || QTest::qWaitFor([this]() { return !finished->isEmpty(); }, ms);
    }
    QString stateText() const { return file->stateText(); }
};

// Builds the value of a Range header, whose end is inclusive. range(8192, 20479) is
// "bytes=8192-20479", the three blocks 2 to 4; without an end, range(28672) is "bytes=28672-",
// which runs to the end of the file.
QByteArray range(qint64 from, qint64 to = -1)
{
    return "bytes=" + QByteArray::number(from) + '-' + (to >= 0 ? QByteArray::number(to) : QByteArray());
}

} // namespace

// Each test builds its own Transfer, with its own folder, server and file. What the tests do share
// is set for the whole process: the timing from initTestCase() and the server hosts, which every
// Transfer sets anew. The usual course is to start the file, wait for its finished signal, then
// compare its state, the requested ranges and the bytes on disk.
class TestProductFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordAndRow();
    void newFile_data();
    void newFile();
    void existingFile_data();
    void existingFile();
    void damagedBlockIsFetchedAgain();
    void redirectionProbe();
    void pauseWhileDownloading();
    void pauseDuringProbeStartsNothing();
    void pauseWhileChecking_data();
    void pauseWhileChecking();
    void failedRequestsAreRetried_data();
    void failedRequestsAreRetried();
    void waitShowsItsReason();
    void givesUpWithAnError_data();
    void givesUpWithAnError();
    void recordsThatCannotBeDownloaded_data();
    void recordsThatCannotBeDownloaded();
    void namesStayInsideTheFolder_data();
    void namesStayInsideTheFolder();
    void linksAreLeftAlone_data();
    void linksAreLeftAlone();
    void fullDiskStopsTheFile_data();
    void fullDiskStopsTheFile();
    void allocationFailureTellsTheUser();
    void newFileAgainAfterAnEarlierStart();
    void destroyedDuringCheck();
};

void TestProductFile::initTestCase()
{
    TransferTiming &timing = TransferTiming::current();
    // Short times keep the tests quick, but they are tied to the scripts. The stall limit must
    // stay well above the 250 ms pause in givesUpWithAnError(), or that row would time out instead
    // of being reset. The longest retry delay must stay below the 300 ms that test waits to see
    // that no further request comes.
    timing.stallTimeoutMs = 1500;
    timing.firstRetryDelayMs = 20;
    timing.longestRetryDelayMs = 100;
}

void TestProductFile::recordAndRow()
{
    Transfer t(3 * Transfer::BlockSize, QStringLiteral("setup.pdf"),
               {{QStringLiteral("desc"), QStringLiteral("Manual")}, {QStringLiteral("file_id"), QStringLiteral("x1")}});
    QCOMPARE(t.file->blocks(), 3);
    QCOMPARE(t.file->id(), qint64(0)); // not a number: no statistics
    QCOMPARE(t.file->label(), QStringLiteral("Manual (setup.pdf)"));
    QVERIFY(t.file->isChecked());
    QCOMPARE(t.file->fileSize(), 3 * Transfer::BlockSize);
    QCOMPARE(t.stateText(), QString());
    QVERIFY(!t.file->progressShown()); // no progress bar before the first start

    QSignalSpy changed(t.file.get(), &ProductFile::checkedChanged);
    t.file->setChecked(false);
    t.file->setChecked(false);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!t.file->isChecked());
}

void TestProductFile::newFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("3 blocks") << 3 * Transfer::BlockSize;
    QTest::newRow("1 block") << Transfer::BlockSize;
    QTest::newRow("2.5 blocks") << 2 * Transfer::BlockSize + Transfer::BlockSize / 2;
    QTest::newRow("under one block") << qint64(100);
    QTest::newRow("empty") << qint64(0);
}

void TestProductFile::newFile()
{
    QFETCH(qint64, size);
    const bool empty = size == 0;
    Transfer t(size);
    QSignalSpy started(t.file.get(), &ProductFile::downloadStarted);
    QVERIFY(t.start());
    QCOMPARE(started.size(), 1);
    // Its end is reported after the start returned, even for an empty file.
    QVERIFY(t.finished->isEmpty());
    QCOMPARE(t.stateText(), QStringLiteral("Downloading"));
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QCOMPARE(t.stateText(), QStringLiteral("Finished"));
    // A new file of any size is fetched with a single request, not one per block. An empty file
    // needs none: it is created on disk and ends successfully without asking the server.
    QCOMPARE(t.ranges(), empty ? QList<QByteArray>{} : QList<QByteArray>{"whole"});
    QVERIFY(QFileInfo(t.path()).isFile());
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.file->doneBlocks(), t.file->blocks());
    const QList<QByteArray> stats = empty ? QList<QByteArray>{"/pakto.ws.php/dlstarted/77/12345678"}
                                          : QList<QByteArray>{"/pakto.ws.php/dlstarted/77/12345678",
                                                              "/pakto.ws.php/dlfinished/77/12345678"};
    // The notices carry the file_id 77 and the order id 12345678. They go out separately from the
    // transfer and may arrive after its end, so the list is polled. An empty file reports its
    // start but no finished download.
    QTRY_COMPARE(t.stats(), stats);
    // Either result is accepted: the start is refused, or it is taken and the file goes to
    // Checking. Going straight to Downloading would mean that a complete file is fetched again.
    // The state is read after startDownload() because || evaluates its left side first.
    if (!empty)
        QVERIFY(!t.file->startDownload(QDir(t.dir.path()))
                || t.file->state() == ProductFile::State::Checking); // a finished file only checks again
}

void TestProductFile::existingFile_data()
{
    const qint64 bs = Transfer::BlockSize;
    QTest::addColumn<QList<int>>("damaged");
    QTest::addColumn<qint64>("shortBy");
    QTest::addColumn<QList<QByteArray>>("ranges");
    // Neighbouring bad blocks are joined into one request: blocks 2 to 4 become bytes 8192 to
    // 20479. Block 7 is the last, so its request has no end and reads from byte 28672 on. When
    // every block is bad, the whole file is requested without a range.
    QTest::newRow("blocks 2, 3, 4 and 7 bad") << QList<int>{2, 3, 4, 7} << qint64(0)
                                              << QList<QByteArray>{range(2 * bs, 5 * bs - 1), range(7 * bs)};
    QTest::newRow("only the last bad") << QList<int>{7} << qint64(0) << QList<QByteArray>{range(7 * bs)};
    QTest::newRow("only the first bad") << QList<int>{0} << qint64(0) << QList<QByteArray>{range(0, bs - 1)};
    QTest::newRow("all bad") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << qint64(0) << QList<QByteArray>{"whole"};
    QTest::newRow("intact") << QList<int>{} << qint64(0) << QList<QByteArray>{};
    // The full size is 32768 bytes, and 8202 fewer leave 24566. Block 5 would end at 24576, so it
    // lacks its last 10 bytes and is fetched again together with the missing blocks 6 and 7, from
    // byte 20480 to the end.
    QTest::newRow("shorter on disk") << QList<int>{} << 2 * bs + 10 << QList<QByteArray>{range(5 * bs)};
}

void TestProductFile::existingFile()
{
    QFETCH(QList<int>, damaged);
    QFETCH(qint64, shortBy);
    QFETCH(QList<QByteArray>, ranges);
    const qint64 bs = Transfer::BlockSize;
    Transfer t(8 * bs);
    QByteArray disk = t.content;
    // Changing one byte inside a block makes its digest wrong and leaves the length alone, so the
    // damage can be found only by reading the content. The loop does nothing for the rows without
    // damage.
    for (int block : damaged)
        disk[block * bs + 5] = char(disk[block * bs + 5] ^ 0x55);
    disk.chop(shortBy);
    t.writeDisk(disk);

    QSignalSpy checked(t.file.get(), &ProductFile::checksumProgress);
    QVERIFY(t.start());
    QCOMPARE(t.stateText(), QStringLiteral("Checking"));
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QCOMPARE(t.stateText(), QStringLiteral("Finished"));
    // Coalesced, at most one signal per block; the last count always comes.
    QVERIFY(!checked.isEmpty() && checked.size() <= 8);
    QCOMPARE(checked.last().first().toInt(), 8);
    QCOMPARE(t.ranges(), ranges);
    QVERIFY(t.onDisk() == t.content);
    // Only a new file's start and a download's end are reported; the notice
    // travels on its own request, so a slow machine may see it late.
    if (ranges.isEmpty()) {
        // A notice that should not exist cannot be polled for, so the test gives it a moment to
        // arrive before it expects an empty list.
        QTest::qWait(50);
        QCOMPARE(t.stats(), QList<QByteArray>{});
    } else {
        QTRY_COMPARE(t.stats(), QList<QByteArray>{"/pakto.ws.php/dlfinished/77/12345678"});
    }
}

void TestProductFile::damagedBlockIsFetchedAgain()
{
    const qint64 bs = Transfer::BlockSize;
    Transfer t(4 * bs);
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        // HEAD requests do not count, because && stops before gets++ for them. Just the first GET
        // gets the flipped byte 4097, which lies in block 1; the second must ask for that block
        // alone, bytes 4096 to 8191.
        if (r.method == "GET" && gets++ == 0) {
            QByteArray bad = t.content;
            bad[bs + 1] = char(bad[bs + 1] ^ 1);
            return ScriptedServer::serve(bad, r);
        }
        return ScriptedServer::serve(t.content, r);
    };
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(bs, 2 * bs - 1)}));
    QVERIFY(t.onDisk() == t.content);
}

void TestProductFile::redirectionProbe()
{
    Transfer t(3 * Transfer::BlockSize);
    // Answers each request for the first address with a redirection, whatever its method. The HEAD
    // request must come first and discover the new address, and the GET must then go straight to
    // the mirror: asking the old address for the content would be a wasted round.
    t.files = [&](const HttpRequest &r) {
        if (r.path == "/files/data.bin")
            return ScriptedServer::response(302, "", {"Location: /mirror/data.bin"});
        return ScriptedServer::serve(t.content, r);
    };
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QStringList paths;
    for (const HttpRequest &r : t.server.requests())
        if (!r.path.startsWith("/pakto.ws.php/"))
            paths << QString::fromLatin1(r.method + ' ' + r.path);
    QVERIFY2(paths.startsWith(QStringLiteral("HEAD /files/data.bin")), qPrintable(paths.join(", ")));
    QVERIFY(paths.contains(QStringLiteral("GET /mirror/data.bin")));
    QVERIFY(!paths.contains(QStringLiteral("GET /files/data.bin")));
    QVERIFY(t.onDisk() == t.content);
}

void TestProductFile::pauseWhileDownloading()
{
    // Three blocks arrive at once, then nothing more.
    Transfer t(4 * Transfer::BlockSize);
    t.files = [&](const HttpRequest &r) {
        if (r.method == "HEAD")
            return ScriptedServer::serve(t.content, r);
        // The header promises all 16384 bytes, but 12288 follow before the server falls silent
        // with the connection open. The download therefore stays unfinished at three verified
        // blocks, and the pause comes before the stall limit of 1500 ms leads to a retry.
        return Script{ScriptStep::send("HTTP/1.1 200 OK\r\nContent-Length: "
                                       + QByteArray::number(t.content.size()) + "\r\n\r\n"),
                      ScriptStep::send(t.content.left(3 * Transfer::BlockSize)), ScriptStep::stall()};
    };
    QSignalSpy shown(t.file.get(), &ProductFile::downloadProgress);
    QVERIFY(t.start());
    QVERIFY(QTest::qWaitFor([&]() { return t.file->doneBlocks() == 3; }, 10000));
    t.file->pauseDownload();
    QCOMPARE(t.stateText(), QStringLiteral("Paused"));
    QCOMPARE(t.file->speedText(), QString());
    QCOMPARE(t.file->timeLeftText(), QString());
    QVERIFY(!t.file->isStarted());
    // A pause shows the last count.
    QVERIFY(t.file->progressShown());
    QCOMPARE(t.file->progressValue(), 3);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().first().toInt(), 3);

    // A later start checks the file and fetches the missing block.
    t.files = [&](const HttpRequest &r) { return ScriptedServer::serve(t.content, r); };
    QVERIFY(t.start());
    QCOMPARE(t.stateText(), QStringLiteral("Checking"));
    QVERIFY(t.waitFinished());
    // The list spans both starts: the request that was cut short, then one from byte 12288 on for
    // the fourth block.
    QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(3 * Transfer::BlockSize)}));
    QVERIFY(t.onDisk() == t.content);
    QCOMPARE(t.file->progressValue(), 4);
    QCOMPARE(shown.last().first().toInt(), 4);
}

void TestProductFile::pauseDuringProbeStartsNothing()
{
    Transfer t(2 * Transfer::BlockSize);
    t.files = [&](const HttpRequest &r) {
        // The answer to the probe is held back for 1500 ms so that the pause falls while it is
        // out. The test then waits 2000 ms, long enough for the late answer to arrive, and expects
        // that it does not set off a GET.
        if (r.method == "HEAD")
            return Script{ScriptStep::wait(1500)} + ScriptedServer::serve(t.content, r);
        return ScriptedServer::serve(t.content, r);
    };
    QVERIFY(t.start());
    QTRY_COMPARE(t.ranges("HEAD").size(), 1);
    t.file->pauseDownload();
    QTest::qWait(2000);
    QCOMPARE(t.ranges(), QList<QByteArray>{});
    QCOMPARE(t.stateText(), QStringLiteral("Paused"));

    // Destroying the file while its probe is out starts nothing either.
    QVERIFY(t.start());
    // The log still holds the probe of the first start, so the second one brings the count to 2.
    // Waiting for it makes sure that the file is destroyed with a request under way.
    QTRY_COMPARE(t.ranges("HEAD").size(), 2);
    t.file.reset();
    QTest::qWait(2000);
    QCOMPARE(t.ranges(), QList<QByteArray>{});
}

void TestProductFile::pauseWhileChecking_data()
{
    QTest::addColumn<bool>("letCheckEnd");
    QTest::newRow("start after the check ended") << true;
    QTest::newRow("start while it runs") << false;
}

void TestProductFile::pauseWhileChecking()
{
    QFETCH(bool, letCheckEnd);
    const qint64 bs = Transfer::BlockSize;
    // 2000 blocks, about 8 MB, keep the check busy long enough for the pause to fall into it. The
    // one damaged block is the last, so the right range, from byte 8187904 on, can be known only
    // after the complete check.
    Transfer t(2000 * bs);
    QByteArray disk = t.content;
    disk[1999 * bs] = char(disk[1999 * bs] ^ 1);
    t.writeDisk(disk);
    QSignalSpy progress(t.file.get(), &ProductFile::checksumProgress);

    QVERIFY(t.start());
    t.file->pauseDownload();
    QCOMPARE(t.stateText(), QStringLiteral("Paused"));
    if (letCheckEnd) {
        // The check runs on; its end is held back while paused.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() == 2000, 30000);
        QTest::qWait(100);
        QCOMPARE(t.stateText(), QStringLiteral("Paused"));
        QCOMPARE(t.ranges(), QList<QByteArray>{});
    }
    // Both rows must end alike, whether the check was already over or still running at this second
    // start: the damaged block is fetched, and nothing else. A lost result would leave the file
    // waiting, and a result used twice would show as an extra request.
    QVERIFY(t.start());
    QVERIFY(t.waitFinished(30000));
    QCOMPARE(t.finished->first().first().toBool(), true);
    QCOMPARE(t.ranges(), QList<QByteArray>{range(1999 * bs)});
    QVERIFY(t.onDisk() == t.content);
}

void TestProductFile::failedRequestsAreRetried_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<Script>("failure");
    // Longer than the bounded count of other failures: these are waited out.
    QTest::newRow("server errors") << RetryPolicy::MaxFailures + 2 << ScriptedServer::response(503, "busy");
    QTest::newRow("connection reset") << RetryPolicy::MaxFailures + 2 << Script{ScriptStep::reset()};
    // One stall is enough here, as each costs the full stall limit of 1500 ms before the file
    // tries again.
    QTest::newRow("stalled") << 1 << Script{ScriptStep::stall()};
}

void TestProductFile::failedRequestsAreRetried()
{
    QFETCH(int, failures);
    QFETCH(Script, failure);
    Transfer t(4 * Transfer::BlockSize);
    int gets = 0;
    t.files = [&](const HttpRequest &r) {
        if (r.method == "GET" && gets++ < failures)
            return failure;
        return ScriptedServer::serve(t.content, r);
    };
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    // Each failure uses up one GET and the good answer is one more. HEAD requests are answered
    // normally and do not count as tries.
    QCOMPARE(t.ranges().size(), failures + 1);
    QVERIFY(t.onDisk() == t.content);
}

void TestProductFile::waitShowsItsReason()
{
    // The server asks for half a minute: the row says so, with its reason,
    // instead of a speed, and a pause ends the wait at once.
    Transfer t(4 * Transfer::BlockSize);
    t.files = [&](const HttpRequest &r) {
        // The 30 seconds asked for by the server must win over the longest retry delay, which
        // initTestCase() sets to 100 ms. Otherwise the file would ask again almost at once and the
        // request count below would not stay at 1.
        if (r.method == "GET")
            return ScriptedServer::response(503, "busy", {"Retry-After: 30"});
        return ScriptedServer::serve(t.content, r);
    };
    QVERIFY(t.start());
    // Up to a second may pass before the text is read, so 29 is as good as 30. The pattern is
    // anchored at both ends to compare the whole text, and the brackets and the final stop are
    // escaped because they are meant literally.
    static const QRegularExpression waiting(
        QStringLiteral("^Retrying in (29|30) s: The server reported an error \\(HTTP 503\\)\\.$"));
    QTRY_VERIFY2_WITH_TIMEOUT(waiting.match(t.file->statusText()).hasMatch(), qPrintable(t.file->statusText()), 10000);
    QCOMPARE(t.file->statusToolTip(), t.file->statusText());
    QCOMPARE(t.file->speedText(), QString());
    QCOMPARE(t.file->state(), ProductFile::State::Downloading);
    QCOMPARE(t.ranges().size(), 1);
    // Counted down whenever asked.
    QTRY_VERIFY_WITH_TIMEOUT(t.file->statusText().startsWith(QLatin1String("Retrying in 28 s: ")), 10000);

    t.file->pauseDownload();
    QCOMPARE(t.stateText(), QStringLiteral("Paused"));
    QCOMPARE(t.file->statusText(), QStringLiteral("Paused"));
    QVERIFY(t.finished->isEmpty());
}

void TestProductFile::givesUpWithAnError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not found") << "404" << RetryPolicy::MaxPermanentFailures
                               << "The server does not offer the file (HTTP 404).";
    // The expected counts come from RetryPolicy, so the rows follow a change of its limits. A 404
    // is measured against a limit of its own, apart from the one for other failed answers such as
    // 400.
    QTest::newRow("never answers well") << "400" << RetryPolicy::MaxFailures
                                        << "The server did not send the file (HTTP 400).";
    // Each round on the only address asks for the bad block a few times.
    QTest::newRow("block never matches") << "corrupt" << RetryPolicy::WrongCopyRounds * RetryPolicy::MaxBlockAttempts
                                         << "Block 2 of file data.bin never matched its checksum.";
    // An answer without a body is no block to check, and no English fragment.
    QTest::newRow("no content") << "204" << RetryPolicy::MaxFailures
                                << "The server did not send the file (HTTP 204).";
    // The -1 marks the row that must succeed in the end. It has no reason to compare, and the test
    // returns before it looks at the request count.
    QTest::newRow("reset after some blocks") << "reset" << -1 << QString();
}

void TestProductFile::givesUpWithAnError()
{
    QFETCH(QString, kind);
    QFETCH(int, requests);
    QFETCH(QString, reason);
    const qint64 bs = Transfer::BlockSize;
    Transfer t(4 * bs);
    t.files = [&](const HttpRequest &r) {
        if (r.method == "HEAD")
            return ScriptedServer::serve(t.content, r);
        if (kind == QLatin1String("404"))
            return ScriptedServer::response(404, "gone");
        if (kind == QLatin1String("204"))
            return ScriptedServer::response(204, "");
        if (kind == QLatin1String("400"))
            return ScriptedServer::response(400, "oops");
        if (kind == QLatin1String("corrupt")) {
            QByteArray bad = t.content;
            bad[2 * bs] = char(bad[2 * bs] ^ 1);
            return ScriptedServer::serve(bad, r);
        }
        // One good block per try, then the connection drops: progress every
        // time, so it never gives up, and each try asks only for what is missing.
        qint64 from = 0, to = -1;
        // The starting values stand for a request without a range, which begins at byte 0. The end
        // is not used afterwards, because the answer always claims to run to the end of the file.
        ScriptedServer::requestedRange(r, &from, &to);
        // The header announces everything from the requested start, but the script sends a single
        // block. For a request from 4096 it reads "bytes 4096-16383/16384" with a length of 12288,
        // and the reset comes after 4096 of those bytes.
        const QByteArray head = "HTTP/1.1 206 Partial\r\nContent-Range: bytes " + QByteArray::number(from) + "-"
            + QByteArray::number(t.content.size() - 1) + "/" + QByteArray::number(t.content.size())
            + "\r\nContent-Length: " + QByteArray::number(t.content.size() - from) + "\r\n\r\n";
        // The pause lets even a slow client read the block before the reset.
        return Script{ScriptStep::send(head), ScriptStep::send(t.content.mid(from, bs)), ScriptStep::wait(250),
                      ScriptStep::reset()};
    };
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    if (requests < 0) {
        QCOMPARE(t.finished->first().first().toBool(), true);
        // Each try begins one block further on, at 0, 4096, 8192 and 12288. The fourth block
        // completes the file, so the reset that follows it no longer matters.
        QCOMPARE(t.ranges(), (QList<QByteArray>{"whole", range(bs), range(2 * bs), range(3 * bs)}));
        QVERIFY(t.onDisk() == t.content);
        return;
    }
    QCOMPARE(t.finished->first().first().toBool(), false);
    QCOMPARE(t.stateText(), QStringLiteral("Error"));
    QVERIFY2(t.file->errorText().contains(reason), qPrintable(t.file->errorText()));
    QCOMPARE(t.file->statusToolTip(), t.file->errorText());
    QCOMPARE(t.ranges().size(), requests);
    QVERIFY(!t.file->isStarted());
    // The longest retry delay is 100 ms in these tests, so a retry that was still scheduled would
    // reach the server within this time.
    QTest::qWait(300);
    QCOMPARE(t.ranges().size(), requests); // nothing more after giving up

    // A new start tries again.
    t.files = [&](const HttpRequest &r) { return ScriptedServer::serve(t.content, r); };
    // Without this, waitFinished() would return at once and first() would still hold the failure
    // of the earlier run.
    t.finished->clear();
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QVERIFY(t.onDisk() == t.content);
}

void TestProductFile::recordsThatCannotBeDownloaded_data()
{
    // These three blocks and their digests match the size the test puts into the record. Each row
    // then spoils one thing, the addresses or the digest list, so the refusal has one cause. The
    // rows with too few and too many digests have 2 and 6 where 3 are needed.
    const QByteArray content = patternBytes(3 * Transfer::BlockSize, 1);
    const QList<QByteArray> digests = digestsOf(content, Transfer::BlockSize);
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("checksums");
    QTest::newRow("no address") << QStringList{} << DigestList::encode(Transfer::BlockSize, digests);
    QTest::newRow("short digest list") << QStringList{"http://127.0.0.1:1/x"}
                                       << QString::fromLatin1(QByteArray(23, 'a').toBase64());
    QTest::newRow("block size 0") << QStringList{"http://127.0.0.1:1/x"} << DigestList::encode(0, digests);
    QTest::newRow("negative block size") << QStringList{"http://127.0.0.1:1/x"} << DigestList::encode(-4096, digests);
    QTest::newRow("too few digests") << QStringList{"http://127.0.0.1:1/x"}
                                     << DigestList::encode(Transfer::BlockSize, digests.mid(0, 2));
    QTest::newRow("too many digests") << QStringList{"http://127.0.0.1:1/x"}
                                      << DigestList::encode(Transfer::BlockSize, digests + digests);
    // Only http and https: a local file or a share is never copied.
    QTest::newRow("only a local file") << QStringList{"file:///etc/passwd"}
                                       << DigestList::encode(Transfer::BlockSize, digests);
    QTest::newRow("a share and ftp") << QStringList{"file://host/share/x", "ftp://127.0.0.1/x"}
                                     << DigestList::encode(Transfer::BlockSize, digests);
}

void TestProductFile::recordsThatCannotBeDownloaded()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, checksums);
    // This Transfer is needed for its folder and its window; its own small file is replaced when
    // build() reads the faulty record.
    Transfer t(16);
    FileRecord record;
    record.name = QStringLiteral("broken.bin");
    record.urls = urls;
    record.checksums = checksums;
    record.size = 3 * Transfer::BlockSize;
    t.build(record);
    // The record is judged while it is read: the row shows the error before any start, and start()
    // must then return false without creating a file.
    QCOMPARE(t.stateText(), QStringLiteral("Error"));
    QVERIFY(!t.file->errorText().isEmpty());
    QCOMPARE(t.file->statusToolTip(), t.file->errorText());
    QVERIFY(!t.start());
    QVERIFY(!QFile::exists(t.dir.filePath(QStringLiteral("broken.bin"))));
}

void TestProductFile::namesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("onDisk");
    // The name from the order is reduced to its last part, with both kinds of slash as separators.
    // Forbidden characters are dropped, not replaced: "a:b?c*.bin" becomes "abc.bin". If nothing
    // usable is left, the name is "_". Windows reserves device names even with an extension, so
    // "con.txt" gets a leading underscore.
    QTest::newRow("parent folders") << "../../escape.bin" << "escape.bin";
    QTest::newRow("absolute") << "/etc/passwd" << "passwd";
    QTest::newRow("Windows path") << "C:\\Windows\\win.ini" << "win.ini";
    QTest::newRow("dot dot") << ".." << "_";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("forbidden characters") << "a:b?c*.bin" << "abc.bin";
    QTest::newRow("trailing dots and blanks") << "readme. . " << "readme";
    QTest::newRow("device name") << "con.txt" << "_con.txt";
    QTest::newRow("ordinary") << "Setup v2.5.exe" << "Setup v2.5.exe";
}

void TestProductFile::namesStayInsideTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, onDisk);
    Transfer t(2 * Transfer::BlockSize, name);
    QCOMPARE(t.file->diskName(), onDisk);
    QTemporaryDir outer;
    // The folder does not exist yet, so startDownload() has to create the whole path. The listings
    // at the end expect nothing beside "a" at the top and nothing beside "product" next to the
    // target folder.
    const QDir folder(outer.filePath(QStringLiteral("a/b/product")));
    QVERIFY(t.file->startDownload(folder));
    QVERIFY(t.waitFinished());
    QFile written(folder.filePath(onDisk));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == t.content);
    QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a"});
    QCOMPARE(QDir(outer.filePath(QStringLiteral("a/b"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"product"});
}

void TestProductFile::linksAreLeftAlone_data()
{
    // Below the download folder "Downloads": the product folder "Game" and
    // the file in it. refused: what the row must name ("" when the download
    // goes ahead).
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("refused");
    QTest::newRow("file is a link to another file") << "file link" << "Downloads/Game/data.bin";
    QTest::newRow("file is a dangling link") << "dangling link" << "Downloads/Game/data.bin";
    QTest::newRow("product folder is a link") << "folder link" << "Downloads/Game";
    QTest::newRow("file is a FIFO") << "fifo" << "Downloads/Game/data.bin";
    // Above the product folder a link is the user's own choice.
    QTest::newRow("download folder is a link") << "download folder link" << "";
}

void TestProductFile::linksAreLeftAlone()
{
    QFETCH(QString, layout);
    QFETCH(QString, refused);
    Transfer t(3 * Transfer::BlockSize);
    const QDir outer(t.dir.path());
    const QByteArray notes("the user's own notes\n");
    QVERIFY(outer.mkpath(QStringLiteral("elsewhere")));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(outer.filePath(QStringLiteral("notes.txt")), notes));
    QVERIFY(write(outer.filePath(QStringLiteral("elsewhere/data.bin")), notes));
    // QFile::link() takes the target first and the name of the new link second. Here Downloads
    // itself is the link, so the product folder will really be created in elsewhere, where the
    // test later looks for the file.
    if (layout == QLatin1String("download folder link")) {
        QVERIFY(QFile::link(outer.filePath(QStringLiteral("elsewhere")), outer.filePath(QStringLiteral("Downloads"))));
        QVERIFY(QFile::remove(outer.filePath(QStringLiteral("elsewhere/data.bin"))));
    } else if (layout == QLatin1String("folder link")) {
        QVERIFY(outer.mkpath(QStringLiteral("Downloads")));
        QVERIFY(QFile::link(outer.filePath(QStringLiteral("elsewhere")), outer.filePath(QStringLiteral("Downloads/Game"))));
    } else {
        QVERIFY(outer.mkpath(QStringLiteral("Downloads/Game")));
        const QString file = outer.filePath(QStringLiteral("Downloads/Game/data.bin"));
        if (layout == QLatin1String("file link"))
            QVERIFY(QFile::link(outer.filePath(QStringLiteral("notes.txt")), file));
        else if (layout == QLatin1String("dangling link"))
            QVERIFY(QFile::link(outer.filePath(QStringLiteral("none.bin")), file));
        else
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {file}), 0);
    }

    const QString downloads = outer.filePath(QStringLiteral("Downloads"));
    const QDir game(outer.filePath(QStringLiteral("Downloads/Game")));
    // The download folder is passed along as well, which lets the file tell the user's own folder
    // from what lies below it. In the last row that folder is itself a link and is accepted,
    // whereas a link at Game or at the file is refused.
    const bool started = t.file->startDownload(game, {QStringLiteral("12345678"), 0, downloads});
    if (refused.isEmpty()) {
        QVERIFY(started);
        QVERIFY(t.waitFinished());
        QVERIFY(QFile(outer.filePath(QStringLiteral("elsewhere/Game/data.bin"))).size() == t.content.size());
        return;
    }
    QVERIFY(!started);
    QVERIFY(t.file->hasFailed());
    // The row names what was refused.
    QVERIFY2(t.file->statusText().contains(QDir::toNativeSeparators(outer.filePath(refused))),
             qPrintable(t.file->statusText()));
    QVERIFY(t.ranges().isEmpty());
    // Neither the link nor what it leads to was touched.
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QVERIFY(read(outer.filePath(QStringLiteral("notes.txt"))) == notes);
    QVERIFY(read(outer.filePath(QStringLiteral("elsewhere/data.bin"))) == notes);
    // Opening a dangling link for writing would create its target. That none.bin is still missing
    // shows that the link was not followed.
    QVERIFY(!QFileInfo::exists(outer.filePath(QStringLiteral("none.bin"))));
    // The refused link must also survive as a link instead of being replaced by a regular file.
    // The other two layouts have no link at this path: one has a FIFO there, the other a regular
    // file reached through the linked folder.
    if (layout != QLatin1String("fifo") && layout != QLatin1String("folder link"))
        QVERIFY(QFileInfo(outer.filePath(QStringLiteral("Downloads/Game/data.bin"))).isSymLink());
}

void TestProductFile::fullDiskStopsTheFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("small file system") << int(FillingDisk::SmallFileSystem);
    QTest::newRow("file-size limit") << int(FillingDisk::FileSizeLimit);
}

void TestProductFile::fullDiskStopsTheFile()
{
    // The disk fills up while blocks are written into the allocated
    // (sparse) file.
    QFETCH(int, kind);
    Transfer t(128 * Transfer::BlockSize); // 512 KiB, room for 256 KiB
    FillingDisk disk;
    if (!disk.setUp(FillingDisk::Kind(kind), t.dir.path(), 576 * 1024, 256 * 1024))
        QSKIP("Cannot mount a small tmpfs here (needs root); the file-size limit row runs instead");
    // The disk is filled after the start, when the file has already been allocated. The failure
    // then meets the writing of blocks and is reported through finished, whereas a failed
    // allocation makes start() throw, as allocationFailureTellsTheUser() shows.
    QVERIFY(t.start());
    QVERIFY(disk.fill());
    QVERIFY(t.waitFinished());
    disk.free();
    QCOMPARE(t.finished->first().first().toBool(), false);
    QCOMPARE(t.stateText(), QStringLiteral("Error"));
    QVERIFY2(t.file->errorText().contains(disk.reason()), qPrintable(t.file->errorText()));
    QVERIFY(t.file->doneBlocks() < t.file->blocks());
    // No block counts as done that is not on disk.
    const QByteArray disk0 = t.onDisk();
    // The blocks come in order from the start of the file, so the number of finished blocks also
    // gives the length of the verified beginning. With 10 blocks done, the first 40960 bytes must
    // match; what follows may be unwritten.
    const qint64 verified = t.file->doneBlocks() * Transfer::BlockSize;
    QVERIFY(disk0.left(verified) == t.content.left(verified));
    // The bar shows what was verified.
    QCOMPARE(t.file->progressValue(), t.file->doneBlocks());

    // With room again, a new start verifies what is there and ends the file.
    t.finished->clear();
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QVERIFY(t.onDisk() == t.content);
    // disk is declared after t and so is destroyed before it. Dropping the file here makes sure
    // that it no longer uses the folder when the disk is taken down.
    t.file.reset();
}

void TestProductFile::allocationFailureTellsTheUser()
{
    Transfer t(64 * Transfer::BlockSize); // 256 KiB
    QStringList shown;
    // The message is fetched inside the slot, while the failure is being reported. One signal adds
    // three texts, so the later size of 3 also proves that the user is told once.
    connect(t.file.get(), &ProductFile::allocationFailed, this, [&]() {
        const ProductFile::Message message = t.file->allocationMessage();
        shown << message.title << message.text << message.informativeText;
    });

    // Files may not grow past 64 KiB in this process for a moment.
    FileSizeLimit limit(64 * 1024);
    // The file needs 256 KiB, four times the limit, so its allocation must fail. If the limit
    // could not be set, the test stops here instead of starting a download that would succeed.
    QVERIFY(limit.isSet());
    int thrown = 0;
    try {
        t.start();
    } catch (StartError error) {
        thrown = int(error);
    }
    // The limit holds for the whole process, including anything Qt Test writes to a log file, so
    // it is lifted before the first comparison. That is also why the error is caught and kept as a
    // number until then.
    limit.lift();

    QCOMPARE(thrown, int(StartError::NotEnoughSpace));
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0), QStringLiteral("Error while creating file data.bin"));
    QVERIFY2(shown.at(1).startsWith(QStringLiteral("Couldn't create file data.bin, reason was: ")), qPrintable(shown.at(1)));
    QVERIFY2(shown.at(2).startsWith(QStringLiteral("Error code ")), qPrintable(shown.at(2)));
    QVERIFY(!t.file->isStarted());
    QCOMPARE(t.ranges(), QList<QByteArray>{});
}

void TestProductFile::newFileAgainAfterAnEarlierStart()
{
    // The file is gone from disk after a first run; the second start
    // allocates it again and its transfer runs to the end.
    Transfer t(3 * Transfer::BlockSize);
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QVERIFY(QFile::remove(t.path()));
    t.finished->clear();
    QVERIFY(t.start());
    QVERIFY(t.waitFinished());
    QCOMPARE(t.finished->first().first().toBool(), true);
    QVERIFY(t.onDisk() == t.content);
}

void TestProductFile::destroyedDuringCheck()
{
    // A 1 GiB file on disk: closing the program stops its check at the next
    // block instead of reading it all.
    const qint64 bs = 1 << 20, blocks = 1024;
    Transfer t(16);
    // The file is made sparse by resize(), so it takes hardly any disk space and reads as zeros.
    // One digest of 1 MiB of zeros therefore fits all 1024 blocks, and the check runs on without
    // finding damage that would end or change it.
    const QByteArray zeroDigest = QCryptographicHash::hash(QByteArray(bs, '\0'), QCryptographicHash::Sha1);
    FileRecord record;
    record.name = QStringLiteral("data.bin");
    record.urls = {t.server.url(QStringLiteral("/files/data.bin"))};
    record.checksums = DigestList::encode(int(bs), QList<QByteArray>(blocks, zeroDigest));
    record.size = bs * blocks;
    t.build(record);
    {
        QFile sparse(t.path());
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(bs * blocks));
    }
    QSignalSpy progress(t.file.get(), &ProductFile::checksumProgress);
    QVERIFY(t.start());
    // Waiting for the first count makes sure that the check is really running when the file is
    // destroyed.
    QTRY_VERIFY(!progress.isEmpty());
    t.file.reset();
    // The spy keeps its records after the file is gone. A last count below 1024 shows that the
    // check was cut short; had the destructor let it run to the end first, the last block could
    // have been reported.
    QVERIFY(progress.last().first().toInt() < blocks);
}

QTEST_MAIN(TestProductFile)
#include "tst_productfile.moc"
