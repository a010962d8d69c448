/*
 * Drives QDownloader against a scripted local HTTP server and checks what ends up in the file, in
 * the block digests and in the signals. A test gives the server its answer as a list of steps,
 * starts a request, lets the event loop run until an end is reported, and then compares signal
 * counts, block ids and the bytes read back from disk. Fetch bundles the target file, the
 * downloader and the signal spies for one such request. Server and signal lambdas capture the
 * test's locals by reference, so those locals have to stay in place while the event loop runs.
 */
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/transfer/qdownloader.h"
#include "core/transfer/ratelimiter.h"
#include "core/transfer/retrypolicy.h"
#include "core/util/sha1.h"
#include "support/peakresident.h"
#include "support/scriptedserver.h"
#include "support/testbytes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One request through a downloader into a file, with everything it reported.
struct Fetch {
    // The order of the members matters: the spies are built from the downloader, so they come
    // after it. Destruction runs backwards, so the downloader goes while the file it points to
    // still exists, and the folder is removed last.
    QTemporaryDir dir;
    QFile file;
    QDownloader downloader;
    // One entry per block, as block id and digest, in the order the downloader reported them.
    QList<QPair<quint64, QByteArray>> blocks;
    QSignalSpy finished{&downloader, &QDownloader::finished};
    QSignalSpy failed{&downloader, &QDownloader::failed};
    QSignalSpy errors{&downloader, &QDownloader::error};
    QSignalSpy writeFailures{&downloader, &QDownloader::writeFailed};

    // A block size of 0 turns block reports off. The file is open and has its size before the
    // downloader gets the pointer, and the spies are already in place, so nothing a later request
    // emits is missed.
    explicit Fetch(qint64 blockSize, qint64 fileSize = 0, qint64 limit = -1)
    {
        file.setFileName(dir.filePath(QStringLiteral("target")));
        file.open(QIODevice::ReadWrite);
        // Growing the file fills it with zero bytes. Tests rely on this: a zero found later marks
        // a place the request did not write to.
        file.resize(fileSize);
        downloader.setFile(&file, blockSize, limit);
        QObject::connect(&downloader, &QDownloader::blocksFinished, &downloader,
                         [this](quint64 first, const QByteArray &digests) {
                             // One signal can carry several digests joined end to end, the first
                             // belonging to block "first". With first = 3 and three digests the
                             // loop stores blocks 3, 4 and 5.
                             constexpr qsizetype size = DigestList::DigestSize;
                             for (qsizetype at = 0; at < digests.size(); at += size)
                                 blocks.append({first + quint64(at / size), digests.mid(at, size)});
                         });
    }
    // Either end counts, so the caller still has to check whether it was finished or failed. The
    // spies are not cleared, which means a second request on the same Fetch would find the first
    // one's end and return at once. False means neither signal came within ms.
    bool waitForEnd(int ms = 10000)
    {
        return (finished.size() + failed.size() > 0) || QTest::qWaitFor([this]() {
                   return finished.size() + failed.size() > 0;
               }, ms);
    }
    QByteArray content()
    {
        // The bytes are read through a second handle, so what the first one still buffers must be
        // flushed to be seen. This also works while a request is running.
        file.flush();
        QFile reader(file.fileName());
        reader.open(QIODevice::ReadOnly);
        return reader.readAll();
    }
};

} // namespace

class TestQDownloader : public QObject
{
    Q_OBJECT

private slots:
    // The log goes to a folder of the test's own. answersPastTheirLimit reads it back, so it has
    // to be open before that test runs.
    void initTestCase() { QVERIFY(logging::open(logFolder.path())); }
    void cutsBodyIntoBlocks_data();
    void cutsBodyIntoBlocks();
    void digestIsOfWhatIsOnDisk();
    void unblockedAndUntargetedBodies();
    void failuresReachTheCaller_data();
    void failuresReachTheCaller();
    void wrongRangesNeverOverwrite_data();
    void wrongRangesNeverOverwrite();
    void writeFailureStopsTheRequest();
    void noSignOfLifeTimesOut();
    void slowStartIsNotTimedOut();
    void newRequestReplacesRunningOne();
    void offsetsBeyondFourGiB();
    void answersPastTheirLimit_data();
    void answersPastTheirLimit();
    void realTenSecondRule();
    void splitKeepsWhatArrived();
    void heldBackByTheLimitIsNoSilence();

private:
    QTemporaryDir logFolder;
};

void TestQDownloader::cutsBodyIntoBlocks_data()
{
    // The bounds from and to are both inclusive byte offsets, and to = -1 stands for an open end.
    // The column range is the exact Range header the server must see, and ids are the blocks that
    // must be reported, in order.
    QTest::addColumn<int>("form"); // a ByteRange::Form
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QList<quint64>>("ids");

    // Must equal bs in cutsBodyIntoBlocks, since offsets and ids here are worked out from it.
    // Block 10 starts at 10000 and has just 500 bytes.
    const qint64 bs = 1000; // content is 10500 bytes: 10 blocks and a half
    QTest::newRow("whole file in one piece") << int(ByteRange::Whole) << qint64(0) << qint64(-1) << 0 << QByteArray()
                                             << QList<quint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Pieces of 997 bytes fall a little short of a block, so their borders drift: the first ends 3
    // bytes before block 0 does, the second 6 bytes before block 1 does. Blocks must be put
    // together across reads.
    QTest::newRow("whole file byte by byte") << int(ByteRange::Whole) << qint64(0) << qint64(-1) << 997 << QByteArray()
                                             << QList<quint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("open-ended from block 3") << int(ByteRange::From) << 3 * bs << qint64(-1) << 0 << QByteArray("bytes=3000-")
                                             << QList<quint64>{3, 4, 5, 6, 7, 8, 9, 10};
    // Bytes 3000 to 5499 are 2500 bytes: blocks 3 and 4 whole and the first half of block 5. The
    // half block is reported too, with the digest of its 500 requested bytes.
    QTest::newRow("2.5 blocks in one read") << int(ByteRange::FromTo) << 3 * bs << qint64(5499) << 0 << QByteArray("bytes=3000-5499")
                                            << QList<quint64>{3, 4, 5};
    // Byte 4999 is the last of block 4, so no empty block 5 may follow it.
    QTest::newRow("ends on a block boundary") << int(ByteRange::FromTo) << 2 * bs << qint64(4999) << 333 << QByteArray("bytes=2000-4999")
                                              << QList<quint64>{2, 3, 4};
    QTest::newRow("first mebibyte form") << int(ByteRange::FromTo) << qint64(0) << qint64(999) << 0 << QByteArray("bytes=0-999")
                                         << QList<quint64>{0};
}

void TestQDownloader::cutsBodyIntoBlocks()
{
    QFETCH(int, form);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, chunk);
    QFETCH(QByteArray, range);
    QFETCH(QList<quint64>, ids);

    const qint64 bs = 1000;
    const QByteArray content = patternBytes(10500);
    // The script is made when the request arrives, from the Range header in r, so content and
    // chunk must outlive the request.
    ScriptedServer server([&](const HttpRequest &r) { return ScriptedServer::serve(content, r, chunk); });
    Fetch fetch(bs, content.size());
    fetch.downloader.get(server.url(QStringLiteral("/f.bin")), {ByteRange::Form(form), from, to});
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 1);
    QCOMPARE(fetch.failed.size(), 0);

    QCOMPARE(server.requests().size(), 1);
    // The whole-file rows expect an empty value here: a request for everything must not ask for a
    // range.
    QCOMPARE(server.requests().first().header("Range"), range);
    QCOMPARE(server.requests().first().header("User-Agent"),
             QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"));

    QList<quint64> seen;
    for (const auto &block : std::as_const(fetch.blocks)) {
        seen << block.first;
        // The expected digest is cut at the requested end as well as at the block's end. For
        // 3000-5499, block 5 takes content from 5000 on and keeps 5500 - 5000 = 500 bytes. Block
        // 10 of the whole file is short already because the content ends there.
        QCOMPARE(block.second, Sha1::hash(content.mid(qint64(block.first) * bs, bs).left(
                                   (to >= 0 ? to + 1 : content.size()) - qint64(block.first) * bs)));
    }
    QCOMPARE(seen, ids);

    // Exactly the requested bytes are in place; everything else untouched.
    const qint64 end = to >= 0 ? to + 1 : content.size();
    // The file had its full size and was all zeros before the request, so an unchanged size and
    // zeros on both sides of the range show that nothing was written outside it. With an open end
    // the last comparison is between two empty arrays.
    const QByteArray written = fetch.content();
    QCOMPARE(written.size(), content.size());
    QVERIFY(written.mid(from, end - from) == content.mid(from, end - from));
    QVERIFY(written.left(from) == QByteArray(from, '\0'));
    QVERIFY(written.mid(end) == QByteArray(content.size() - end, '\0'));
}

void TestQDownloader::digestIsOfWhatIsOnDisk()
{
    // Another program writes into block 1 while its second half is still on
    // its way: the block's digest is that of the bytes in the file, which
    // then fails the block, not that of the bytes the server sent.
    const qint64 bs = 1000;
    const QByteArray content = patternBytes(3 * bs);
    // Byte 1500, the middle of block 1.
    const qint64 pauseAt = bs + bs / 2;
    ScriptedServer server([&](const HttpRequest &r) {
        // Just the first step of the normal answer, its header, is kept; the body is sent in two
        // halves. The wait of 1000 ms between them is the time in which the other write below has
        // to land.
        const Script whole = ScriptedServer::serve(content, r);
        return Script{whole.first(), ScriptStep::send(content.left(pauseAt)), ScriptStep::wait(1000),
                      ScriptStep::send(content.mid(pauseAt)), ScriptStep::close()};
    });
    Fetch fetch(bs, content.size());
    fetch.downloader.get(server.url(QStringLiteral("/f.bin")));
    // Polls the disk until the first 1500 bytes are there. If the other write came before the
    // downloader's own, the downloader would cover it up and the test would show nothing.
    QTRY_VERIFY_WITH_TIMEOUT(fetch.content().left(pauseAt) == content.left(pauseAt), 10000);
    {
        // The inner scope closes this handle, which pushes its buffered write to the file before
        // the second half of the block is awaited.
        QFile other(fetch.file.fileName());
        QVERIFY(other.open(QIODevice::ReadWrite));
        // Offset 1010 lies in the half of block 1 that is already written, so the rest of the body
        // does not replace these 8 bytes.
        QVERIFY(other.seek(bs + 10));
        QCOMPARE(other.write("XXXXXXXX", 8), qint64(8));
    }
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 1);
    const QByteArray onDisk = fetch.content();
    QCOMPARE(fetch.blocks.size(), 3);
    for (const auto &block : std::as_const(fetch.blocks))
        QCOMPARE(block.second, Sha1::hash(onDisk.mid(qint64(block.first) * bs, bs)));
    // Guards the test itself: were the foreign bytes lost, the digests would match the file and
    // the server's content alike.
    QVERIFY(fetch.blocks.at(1).second != Sha1::hash(content.mid(bs, bs)));
}

void TestQDownloader::unblockedAndUntargetedBodies()
{
    const QByteArray content = patternBytes(5000);
    ScriptedServer server([&](const HttpRequest &r) { return ScriptedServer::serve(content, r, 700); });

    // Block length 0: every read is written at once, no blocks reported.
    Fetch plain(0, content.size());
    // Without blocks the start need not fall on any boundary.
    plain.downloader.get(server.url(QStringLiteral("/a")), {ByteRange::From, 1200});
    QVERIFY(plain.waitForEnd());
    QVERIFY(plain.blocks.isEmpty());
    QVERIFY(plain.content().mid(1200) == content.mid(1200));

    // No file: the caller reads the body from the finished reply.
    QDownloader downloader;
    QByteArray body;
    // The body is taken inside the signal, while the reply is at hand, and not after the wait.
    connect(&downloader, &QDownloader::finished, this, [&](QNetworkReply *reply) { body = reply->readAll(); });
    QSignalSpy finished(&downloader, &QDownloader::finished);
    downloader.get(server.url(QStringLiteral("/b")));
    QVERIFY(finished.wait(30000));
    QCOMPARE(body, content);
}

void TestQDownloader::failuresReachTheCaller_data()
{
    // The column status is the HTTP status the reply must still carry when failed is emitted. A
    // body that breaks off keeps its 200.
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<quint64>>("blocks"); // reported before the failure
    QTest::newRow("not found") << ScriptedServer::response(404, "gone") << 404 << QList<quint64>{};
    QTest::newRow("server error") << ScriptedServer::response(500, "oops") << 500 << QList<quint64>{};
    // Of the 1500 bytes block 0 is complete and the 500 bytes of block 1 must not be reported. The
    // short wait lets the client read them first, since a reset can throw away data not yet read
    // from the socket.
    QTest::newRow("reset mid-body") << Script{ScriptStep::send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"),
                                              ScriptStep::send(QByteArray(1500, 'x')), ScriptStep::wait(50),
                                              ScriptStep::reset()}
                                    << 200 << QList<quint64>{0};
    // 2500 bytes make blocks 0 and 1 and half of block 2. The connection closes in an orderly way,
    // so the missing bytes show just by comparison with the announced 5000.
    QTest::newRow("closed before the end") << Script{ScriptStep::send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"),
                                                     ScriptStep::send(QByteArray(2500, 'x')), ScriptStep::close()}
                                           << 200 << QList<quint64>{0, 1};
}

void TestQDownloader::failuresReachTheCaller()
{
    QFETCH(Script, script);
    QFETCH(int, status);
    QFETCH(QList<quint64>, blocks);
    ScriptedServer server([&](const HttpRequest &) { return script; });
    Fetch fetch(1000, 5000);
    // Starts at -1 because a missing status attribute converts to 0; this way a handler that did
    // not run can be told from a reply without a status.
    int seenStatus = -1;
    QList<quint64> blocksBeforeFailure;
    // Copies the block ids at the moment of the failure. Together with the size check further down
    // this shows that the blocks came before the signal and that none followed it.
    connect(&fetch.downloader, &QDownloader::failed, this, [&](QNetworkReply *reply) {
        seenStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto &block : std::as_const(fetch.blocks))
            blocksBeforeFailure << block.first;
    });
    fetch.downloader.get(server.url(QStringLiteral("/x")));
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 0);
    QCOMPARE(fetch.failed.size(), 1);
    QCOMPARE(fetch.errors.size(), 1);
    QCOMPARE(seenStatus, status);
    // Whole blocks that arrived are told before the failure (the error page
    // of a failed answer is not file data).
    QCOMPARE(blocksBeforeFailure, blocks);
    QCOMPARE(fetch.blocks.size(), blocks.size());

    // Nobody listening at all.
    QTcpServer closed;
    // Listening makes the system pick a free port. Once closed again, the port has no listener and
    // a connection to it is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Fetch refused(1000, 5000);
    refused.downloader.get(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    QVERIFY(refused.waitForEnd());
    QCOMPARE(refused.finished.size(), 0);
    QCOMPARE(refused.errors.size(), 1);
    QCOMPARE(refused.errors.first().first().value<QNetworkReply::NetworkError>(),
             QNetworkReply::ConnectionRefusedError);
}

void TestQDownloader::wrongRangesNeverOverwrite_data()
{
    // The file holds 10 verified blocks of 1000 bytes ("good"); a request for
    // blocks 4 to 5 meets a server that does not keep to the range.
    const QByteArray fresh = patternBytes(10000);
    // The file may change just where succeeds is true, and then in bytes 4000 to 5999 alone.
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QList<quint64>>("ids");

    // A plain 200 is usable because its body starts at byte 0: the downloader has to drop 4000
    // bytes, keep 2000 and ignore the remaining 4000. In pieces of 1500 both the start and the end
    // of the run fall inside a piece.
    QTest::newRow("200 with the whole file: bytes before the run skipped")
        << ScriptedServer::response(200, fresh, {}, 1500) << true << QList<quint64>{4, 5};
    QTest::newRow("206 that starts elsewhere")
        << ScriptedServer::response(206, fresh.mid(2000, 2000), {"Content-Range: bytes 2000-3999/10000"}) << false
        << QList<quint64>{};
    // The bytes are the right ones, yet nothing in the answer says where they belong, so it must
    // be turned down.
    QTest::newRow("206 without Content-Range")
        << ScriptedServer::response(206, fresh.mid(4000, 2000)) << false << QList<quint64>{};
    // The range starts where asked but brings 5000 bytes instead of 2000. The third piece of 700
    // covers bytes 1400 to 2099 of the body, so it has to be cut at 2000.
    QTest::newRow("206 with surplus bytes")
        << ScriptedServer::response(206, fresh.mid(4000, 5000), {"Content-Range: bytes 4000-8999/10000"}, 700) << true
        << QList<quint64>{4, 5};
}

void TestQDownloader::wrongRangesNeverOverwrite()
{
    QFETCH(Script, script);
    QFETCH(bool, succeeds);
    QFETCH(QList<quint64>, ids);
    const QByteArray good(10000, 'g');
    const QByteArray fresh = patternBytes(10000);
    ScriptedServer server([&](const HttpRequest &) { return script; });
    // No size is given because the next line fills the file with the 10000 good bytes.
    Fetch fetch(1000);
    fetch.file.write(good);
    fetch.downloader.get(server.url(QStringLiteral("/x")), {ByteRange::FromTo, 4000, 5999});
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), succeeds ? 1 : 0);
    QCOMPARE(fetch.failed.size(), succeeds ? 0 : 1);
    QList<quint64> seen;
    for (const auto &block : std::as_const(fetch.blocks))
        seen << block.first;
    QCOMPARE(seen, ids);

    // A refused answer must leave the file byte for byte as it was; an accepted one replaces
    // blocks 4 and 5.
    QByteArray expected = good;
    if (succeeds)
        expected.replace(4000, 2000, fresh.mid(4000, 2000));
    QVERIFY(fetch.content() == expected);
}

void TestQDownloader::writeFailureStopsTheRequest()
{
    const QByteArray content = patternBytes(8000);
    ScriptedServer server([&](const HttpRequest &r) { return ScriptedServer::serve(content, r, 1000); });
    Fetch fetch(1000, 8000);
    // The same QFile object is reopened, so the pointer the downloader holds stays valid while its
    // writes now fail.
    fetch.file.close();
    QVERIFY(fetch.file.open(QIODevice::ReadOnly)); // every write fails
    fetch.downloader.get(server.url(QStringLiteral("/x")));
    QVERIFY(fetch.waitForEnd());
    // One report although the body has eight blocks: the first failed write ends the request,
    // which then counts as failed and not as finished.
    QCOMPARE(fetch.writeFailures.size(), 1);
    QCOMPARE(fetch.failed.size(), 1);
    QCOMPARE(fetch.finished.size(), 0);
    QVERIFY(fetch.blocks.isEmpty()); // nothing reported that is not on disk
}

void TestQDownloader::noSignOfLifeTimesOut()
{
    ScriptedServer server([](const HttpRequest &) { return Script{ScriptStep::stall()}; });
    Fetch fetch(1000, 1000);
    // Milliseconds, kept well below the ten seconds waitForEnd allows, so the wait ends by the
    // timeout under test and not by its own.
    fetch.downloader.setStallTimeout(300);
    fetch.downloader.get(server.url(QStringLiteral("/x")));
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 0);
    // More than one error may be signalled on the way; the last one has to name the timeout.
    QVERIFY(fetch.errors.size() >= 1);
    QCOMPARE(fetch.errors.last().first().value<QNetworkReply::NetworkError>(), QNetworkReply::TimeoutError);
}

void TestQDownloader::slowStartIsNotTimedOut()
{
    const QByteArray content = patternBytes(3000);
    // One byte arrives, then 900 ms of quiet, three times the stall timeout set below. That
    // timeout covers the wait for the first sign of life, so the pause after it must not end the
    // request.
    ScriptedServer server([&](const HttpRequest &) {
        return Script{ScriptStep::send("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n\r\n"),
                      ScriptStep::send(content.left(1)), ScriptStep::wait(900), ScriptStep::send(content.mid(1)),
                      ScriptStep::close()};
    });
    Fetch fetch(1000, 3000);
    fetch.downloader.setStallTimeout(300);
    fetch.downloader.get(server.url(QStringLiteral("/x")));
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 1);
    QCOMPARE(fetch.errors.size(), 0);
    QVERIFY(fetch.content() == content);
}

void TestQDownloader::newRequestReplacesRunningOne()
{
    // A request still running when the next starts must not write into the
    // next one's blocks.
    const QByteArray content = patternBytes(4000);
    ScriptedServer server([&](const HttpRequest &r) {
        // The slow answer consists of the letter z, so any byte it leaves behind can be told from
        // the good content and from the zeros.
        if (r.path == "/slow")
            return Script{ScriptStep::send("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n"),
                          ScriptStep::send(QByteArray(500, 'z')), ScriptStep::wait(300),
                          ScriptStep::send(QByteArray(3500, 'z')), ScriptStep::close()};
        return ScriptedServer::serve(content, r);
    });
    Fetch fetch(1000, 4000);
    fetch.downloader.get(server.url(QStringLiteral("/slow")));
    QTRY_VERIFY(server.requests().size() == 1);
    // Gives the first 500 bytes time to arrive, so the request being replaced is in the middle of
    // its body.
    QTest::qWait(100);
    fetch.downloader.get(server.url(QStringLiteral("/good")), {ByteRange::FromTo, 2000, 3999});
    QVERIFY(fetch.waitForEnd());
    // Longer than the 300 ms pause in the slow script, so its late bytes would have come by now if
    // the old request were still alive.
    QTest::qWait(500);
    QCOMPARE(fetch.finished.size(), 1);
    const QByteArray written = fetch.content();
    QVERIFY(written.mid(2000) == content.mid(2000));
    // Bytes 0 to 499 are left out since the first request may have written them before it was
    // replaced. From 500 on nothing of it may appear.
    QVERIFY(written.mid(500, 1500) == QByteArray(1500, '\0'));
}

void TestQDownloader::offsetsBeyondFourGiB()
{
    // Blocks 1310720 and 1310721 of 4096 bytes start past 5 GiB; the file
    // is sparse, so only those bytes take room.
    const qint64 from = qint64(5) << 30;
    const QByteArray body = patternBytes(8192);
    ScriptedServer server([&](const HttpRequest &) {
        return ScriptedServer::response(206, body,
                                        {"Content-Range: bytes 5368709120-5368717311/5368717312"});
    });
    Fetch fetch(4096, from + body.size());
    fetch.downloader.get(server.url(QStringLiteral("/big")), {ByteRange::FromTo, from, from + body.size() - 1});
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 1);
    QCOMPARE(fetch.blocks.size(), 2);
    QCOMPARE(fetch.blocks.at(0).first, quint64(1310720));
    QCOMPARE(fetch.blocks.at(1).first, quint64(1310721));
    // Reads 8192 bytes at the offset; content() would load the whole file of over 5 GiB into
    // memory.
    QFile reader(fetch.file.fileName());
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(reader.seek(from));
    QVERIFY(reader.read(body.size()) == body);
}

void TestQDownloader::answersPastTheirLimit_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<bool>("announced"); // a Content-Length header
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("accepted");
    // The same value stands in answersPastTheirLimit, and as 262144 in the log text checked there.
    // The three have to change together.
    constexpr qint64 Limit = 256 * 1024;
    const qint64 flood = qint64(1) << 30;
    // Each case runs with the body kept in memory and written to a file, with and without an
    // announced length. An announced length can be judged from the header; without one, the excess
    // shows just by counting what arrives. Exactly the limit is still accepted, one byte more is
    // not.
    for (const bool toFile : {false, true}) {
        const char *where = toFile ? "file" : "memory";
        QTest::addRow("%s, at the limit", where) << toFile << true << Limit << true;
        QTest::addRow("%s, at the limit, no length", where) << toFile << false << Limit << true;
        QTest::addRow("%s, one byte over", where) << toFile << true << Limit + 1 << false;
        QTest::addRow("%s, one byte over, no length", where) << toFile << false << Limit + 1 << false;
        QTest::addRow("%s, a flood announced", where) << toFile << true << flood << false;
        QTest::addRow("%s, a flood", where) << toFile << false << flood << false;
    }
}

void TestQDownloader::answersPastTheirLimit()
{
    QFETCH(bool, toFile);
    QFETCH(bool, announced);
    QFETCH(qint64, sent);
    QFETCH(bool, accepted);
    constexpr qint64 Limit = 256 * 1024;
    ScriptedServer server([&](const HttpRequest &) {
        // The connection closes after the answer, which is what marks the end of the body when no
        // length is announced.
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (announced)
            head += "Content-Length: " + QByteArray::number(sent) + "\r\n";
        return Script{ScriptStep::send(head + "\r\n"), ScriptStep::stream(sent)};
    });
    // With 65536-byte blocks the limit is exactly four blocks. For the memory rows the file is
    // taken away again, so the body stays in the reply.
    Fetch fetch(toFile ? 65536 : 0);
    if (!toFile)
        fetch.downloader.setFile(nullptr, 0);
    // Set after setFile, which takes a limit of its own: Fetch passes -1 there.
    fetch.downloader.setSizeLimit(Limit);
    QString body;
    // Keeps the size of the body as text, not the body. It is compared in the memory rows; the
    // file rows look at the file's size.
    QObject::connect(&fetch.downloader, &QDownloader::finished, &fetch.downloader,
                     [&](QNetworkReply *reply) { body = QString::number(reply->readAll().size()); });
    // Taken just before the request, so the growth measured at the end leaves out the setup.
    const qint64 before = peakResident();
    fetch.downloader.get(server.url(QStringLiteral("/skin.css")));
    QVERIFY(fetch.waitForEnd(30000));
    QCOMPARE(fetch.finished.size(), accepted ? 1 : 0);
    QCOMPARE(fetch.failed.size(), accepted ? 0 : 1);
    if (accepted) {
        QCOMPARE(toFile ? fetch.content().size() : body.toLongLong(), Limit);
        return;
    }
    QVERIFY(logText().contains(QStringLiteral("longer than the limit of 262144 bytes")));
    // The server sees the connection end once about the limit went out (the
    // system's socket buffers take some more), never the whole flood.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 10000);
    // The slack of 32 MiB for socket buffers is far below the 1 GiB of the flood, so a server left
    // to send everything would clearly exceed it.
    QVERIFY2(server.bytesSent() < Limit + (qint64(32) << 20), qPrintable(QString::number(server.bytesSent())));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Skipped under the address and thread sanitizers, whose own memory use would blur the figure.
    // A flood kept in memory would raise the peak by far more than 32 MiB.
    const qint64 grown = peakResident() - before;
    QVERIFY2(grown < (qint64(32) << 20), qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown >> 10)));
#endif
}

void TestQDownloader::realTenSecondRule()
{
    ScriptedServer server([](const HttpRequest &) { return Script{ScriptStep::stall()}; });
    QDownloader downloader;
    QSignalSpy errors(&downloader, &QDownloader::error);
    QElapsedTimer clock;
    // Started before get, so the measured time cannot come out shorter than the request's own
    // wait.
    clock.start();
    downloader.get(server.url(QStringLiteral("/x")));
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty() && errors.last().first().value<QNetworkReply::NetworkError>()
                                                       == QNetworkReply::TimeoutError,
                             20000);
    // No stall timeout is set here, so this is the default one. The bound of 9500 ms leaves room
    // for coarse timers and still catches a timeout that comes too early; the 20 seconds above
    // catch one that comes far too late.
    QVERIFY(clock.elapsed() >= 9500);
}

void TestQDownloader::splitKeepsWhatArrived()
{
    // The speed limit holds the body in the reply: a split asked meanwhile
    // leaves this request everything that arrived, not only what it wrote.
    const qint64 bs = 1000;
    const QByteArray content = patternBytes(64 * bs);
    ScriptedServer server([&](const HttpRequest &r) {
        // Relies on the shape of the normal answer: step 1 is the body and step 2 what follows it.
        // The header still announces all 64 blocks, but 32 are sent and then the server falls
        // silent with the connection open.
        Script script = ScriptedServer::serve(content, r);
        script[1].bytes.truncate(32 * bs);
        script[2] = ScriptStep::stall();
        return script;
    });
    qint64 now = 0; // the clock stands still: the pace gives one burst only
    RateLimiter pace([&now]() { return now; });
    pace.setLimit(1000);
    // Empties the limiter. Moving the clock on to 5 then frees a small allowance, so the request
    // reads a little and the rest waits in the reply.
    pace.take(pace.capacity());
    now = 5;
    Fetch fetch(bs, content.size());
    fetch.downloader.setPace(&pace);
    QSignalSpy lowered(&fetch.downloader, &QDownloader::endLowered);
    fetch.downloader.get(server.url(QStringLiteral("/f.bin")), {ByteRange::FromTo, 0, content.size() - 1});
    // All of it in the reply, a few bytes of it read.
    QTRY_VERIFY(fetch.downloader.bytesWaiting() > 31 * bs);
    // Asks for an end at byte 8000, but 32000 bytes have arrived. The downloader must answer with
    // the end it really keeps, 32000, so that whoever takes over the rest does not fetch those
    // bytes again.
    fetch.downloader.lowerEnd(8 * bs);
    QCOMPARE(lowered.size(), 1);
    QCOMPARE(lowered.first().first().toLongLong(), 32 * bs);
    // The limit lifted, the request reads on to its new end and ends well.
    pace.setLimit(0);
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 1);
    // Blocks 0 to 31: the request ends well at its lowered end although the server sent nothing
    // more.
    QCOMPARE(fetch.blocks.size(), 32);
    QVERIFY(fetch.content().left(32 * bs) == content.left(32 * bs));
}

void TestQDownloader::heldBackByTheLimitIsNoSilence()
{
    // The reply fills its buffer while the limit holds the body back: nothing
    // new arrives for longer than the silence rule allows, and yet the
    // request is alive.
    TransferTiming &timing = TransferTiming::current();
    const int silence = timing.silenceTimeoutMs;
    timing.silenceTimeoutMs = 200;
    // Puts the old value back on every way out, including the early return of a failed QVERIFY.
    const auto restore = qScopeGuard([&]() { timing.silenceTimeoutMs = silence; });
    const qint64 bs = 65536;
    const QByteArray content = patternBytes(qint64(4) << 20); // more than the reply holds
    ScriptedServer server([&](const HttpRequest &r) { return ScriptedServer::serve(content, r); });
    qint64 now = 0; // a standing clock: one burst, then nothing
    RateLimiter pace([&now]() { return now; });
    pace.setLimit(1000);
    // With its whole capacity taken and the clock standing still, the limiter gives out nothing
    // more until the limit is lifted.
    pace.take(pace.capacity());
    Fetch fetch(bs, content.size());
    fetch.downloader.setPace(&pace);
    fetch.downloader.get(server.url(QStringLiteral("/f.bin")));
    QTRY_VERIFY(fetch.downloader.bytesWaiting() >= 4 * bs);
    // One second, five times the silence timeout of 200 ms, so a rule that looked at new arrivals
    // alone would have ended the request by now.
    QTest::qWait(5 * timing.silenceTimeoutMs);
    QVERIFY(fetch.failed.isEmpty());
    pace.setLimit(0); // lifted: the rest goes through
    QVERIFY(fetch.waitForEnd());
    QCOMPARE(fetch.finished.size(), 1);
    QVERIFY(fetch.content() == content);
}

// Needs no window system: the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestQDownloader)
#include "tst_qdownloader.moc"
