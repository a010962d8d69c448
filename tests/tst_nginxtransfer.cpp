// One file's transfer from a real file server: nginx on loopback with Range,
// HEAD, redirects and keep-alive as it does them.
#include "core/host/appidentity.h"
#include "core/order/filerecord.h"
#include "core/transfer/filetransfer.h"
#include "gui/productfile.h"
#include "core/transfer/retrypolicy.h"
#include "support/nginxserver.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The resume test below spells out byte ranges as plain numbers worked out from this size;
// changing it means changing them.
constexpr qint64 BlockSize = 65536;

// A generated file, the nginx that serves it and the ProductFile that fetches it. The calls go in
// the order start(), makeFile(), run(), because the address needs the port nginx got. Members are
// destroyed from the last to the first: the spy and the file go before the window the file was
// given, and nginx before the directories.
struct Served {
    QTemporaryDir root;
    QTemporaryDir downloads;
    QByteArray content;
    NginxServer nginx;
    QObject window;
    std::unique_ptr<ProductFile> file;
    std::unique_ptr<QSignalSpy> finished;

    explicit Served(qint64 size)
    {
        content.resize(size);
        // Fills the content by repeated shifts and xors from a fixed number, so a run can be
        // repeated and blocks differ from each other. The start must not be zero, since zero would
        // stay zero under these steps.
        quint32 x = 2463534242u;
        for (qint64 i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            content[i] = char(x);
        }
        QDir(root.path()).mkpath(QStringLiteral("files"));
        QFile f(root.filePath(QStringLiteral("files/data.bin")));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    // Starts nginx with any extra locations placed before the one that answers the report of a
    // finished download. That answer is the two bytes "OK", seen as "200 2" in the access log.
    bool start(const QString &extra = QString())
    {
        if (!nginx.start(root.path(), extra + QStringLiteral(" location /pakto.ws.php/ { return 200 'OK'; }")))
            return false;
        // Only possible after nginx has started, as its port is part of the second address.
        setServerHosts(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:%1").arg(nginx.port()));
        return true;
    }
    void makeFile(const QString &path)
    {
        FileRecord record;
        record.name = QStringLiteral("data.bin");
        record.urls = {nginx.url(path)};
        QList<QByteArray> digests;
        // One SHA-1 per block. mid() stops at the end of the content, so 40 blocks and 100 bytes
        // give 41 digests, the last over 100 bytes.
        for (qint64 pos = 0; pos < content.size(); pos += BlockSize)
            digests << QCryptographicHash::hash(content.mid(pos, BlockSize), QCryptographicHash::Sha1);
        record.checksums = DigestList::encode(int(BlockSize), digests);
        record.size = content.size();
        // This number comes back in the address of the finish report, as dlfinished/9.
        record.properties = {{QStringLiteral("file_id"), QStringLiteral("9")}};
        // ProductFile is built from a stream, so the record is written out and read back. Both
        // streams need the same version, or the fields would not be read as they were written.
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_6);
        record.write(out);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_6);
        file = std::make_unique<ProductFile>(in, &window);
        // Attached before the download starts, so that an early finish is caught as well.
        finished = std::make_unique<QSignalSpy>(file.get(), &ProductFile::finished);
    }
    QString target() const { return downloads.filePath(QStringLiteral("data.bin")); }
    QByteArray onDisk() const
    {
        QFile f(target());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // True means only that the transfer came to an end within a minute. Whether it succeeded is in
    // the first argument of the signal, which the tests check themselves.
    bool run()
    {
        if (!file->startDownload(QDir(downloads.path()), {QStringLiteral("12345678"), 0}))
            return false;
        return QTest::qWaitFor([this]() { return !finished->isEmpty(); }, 60000);
    }
};

// Repeatable content that differs by seed, so that files mixed up with each other are noticed. The
// top byte of the state is used because the low bits of such a generator repeat after a few steps.
QByteArray pattern(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// The same digests as in Served::makeFile(), for tests that use a FileTransfer directly and need
// neither a window nor a file_id.
FileRecord recordFor(const QString &name, const QByteArray &content, const QString &url)
{
    FileRecord record;
    record.name = name;
    record.urls = {url};
    QList<QByteArray> digests;
    for (qint64 pos = 0; pos < content.size(); pos += BlockSize)
        digests << QCryptographicHash::hash(content.mid(pos, BlockSize), QCryptographicHash::Sha1);
    record.checksums = DigestList::encode(int(BlockSize), digests);
    record.size = content.size();
    return record;
}

// What this process holds now.
int threadCount()
{
    // Linux only. A line such as "Threads:" followed by a tab and 7 gives 7; the label is eight
    // characters long. Without such a line the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// What the descriptors of this process point to. Each entry in the directory is a symbolic link to
// the open file, and sockets and pipes are listed too with targets that are no paths.
QStringList openFiles()
{
    QStringList targets;
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Files);
    for (const QFileInfo &fd : fds)
        targets << fd.symLinkTarget();
    return targets;
}

// Connections nginx accepted so far; the look itself is one of them.
qint64 acceptedConnections(const NginxServer &nginx)
{
    // A separate process asks, so the look opens its own connection and does not use one kept
    // alive by the transfers. The server needs a /status location with stub_status.
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), nginx.url(QStringLiteral("/status"))});
    if (!curl.waitForFinished(10000))
        return -1;
    // "Active connections: 1 \nserver accepts handled requests\n 5 5 9 \n..."
    return curl.readAllStandardOutput().split('\n').value(2).trimmed().split(' ').value(0).toLongLong();
}

} // namespace

class TestNginxTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newFileInOneRequest();
    void resumeFetchesOnlyMissingBlocks();
    void redirectedAddress();
    void missingFileEndsInError();
    void filesShareConnectionsAndHoldNothingOnceDone();
    void pauseReleasesTheFile();
};

void TestNginxTransfer::initTestCase()
{
    // A missing nginx fails the run instead of skipping it, so that these tests cannot go unrun
    // without notice.
    if (NginxServer::executable().isEmpty())
        QFAIL("nginx is needed (scripts/install-deps installs it)");
    // Short waits between attempts, set once for all tests here. The test with a missing file goes
    // through its retries and has to end before run() gives up.
    TransferTiming::current().firstRetryDelayMs = 20;
    TransferTiming::current().longestRetryDelayMs = 100;
}

void TestNginxTransfer::newFileInOneRequest()
{
    // 80 whole blocks and a last one of 12345 bytes.
    Served s(5 * 1024 * 1024 + 12345);
    QVERIFY2(s.start(), qPrintable(s.nginx.error()));
    s.makeFile(QStringLiteral("/files/data.bin"));
    QVERIFY(s.run());
    QCOMPARE(s.finished->first().first().toBool(), true);
    QVERIFY(s.onDisk() == s.content);
    const QStringList log = s.nginx.accessLog();
    // An access log entry gives method, path, status, bytes sent and the Range header, where "-"
    // stands for none. The HEAD comes without a body, and the one GET without a range carries the
    // whole file.
    QVERIFY(log.contains(QStringLiteral("HEAD /files/data.bin 200 0 \"-\"")));
    QVERIFY(log.contains(QStringLiteral("GET /files/data.bin 200 %1 \"-\"").arg(s.content.size())));
    // The report is sent separately from the finished signal, so it may reach the log a little
    // later.
    QTRY_VERIFY(s.nginx.accessLog().contains(QStringLiteral("GET /pakto.ws.php/dlfinished/9/12345678 200 2 \"-\"")));
}

void TestNginxTransfer::resumeFetchesOnlyMissingBlocks()
{
    Served s(40 * BlockSize + 100);
    QVERIFY2(s.start(), qPrintable(s.nginx.error()));
    s.makeFile(QStringLiteral("/files/data.bin"));
    // An earlier run left blocks 10 to 19 unwritten and block 33 damaged.
    QByteArray partial = s.content;
    partial.replace(10 * BlockSize, 10 * BlockSize, QByteArray(10 * BlockSize, '\0'));
    // One changed byte is enough for the digest of block 33 to differ, so the whole block has to
    // be fetched again.
    partial[33 * BlockSize + 7] = char(partial[33 * BlockSize + 7] + 1);
    // Blocks 38 and 39 and the last 100 bytes are missing altogether, so the file is too short as
    // well as damaged.
    partial.truncate(38 * BlockSize);
    {
        QFile f(s.target());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(partial);
    }
    QVERIFY(s.run());
    QCOMPARE(s.finished->first().first().toBool(), true);
    QVERIFY(s.onDisk() == s.content);
    const QStringList log = s.nginx.accessLog();
    // Neighbouring blocks are fetched in one request: blocks 10 to 19 run from 10 * 65536 = 655360
    // to 20 * 65536 - 1 = 1310719. The damaged block gets a request of its own, and the missing
    // end one without an upper limit, from 38 * 65536 = 2490368.
    QVERIFY(log.contains(QStringLiteral("GET /files/data.bin 206 %1 \"bytes=655360-1310719\"").arg(10 * BlockSize)));
    QVERIFY(log.contains(QStringLiteral("GET /files/data.bin 206 %1 \"bytes=2162688-2228223\"").arg(BlockSize)));
    QVERIFY(log.contains(QStringLiteral("GET /files/data.bin 206 %1 \"bytes=2490368-\"").arg(2 * BlockSize + 100)));
    // Ten unwritten blocks, one damaged and two missing make 13, plus the short end. A larger sum
    // would mean that good blocks were fetched again.
    QCOMPARE(s.nginx.bytesServed(QStringLiteral("/files/data.bin")), 13 * BlockSize + 100);
}

void TestNginxTransfer::redirectedAddress()
{
    Served s(3 * BlockSize);
    QVERIFY2(s.start(QStringLiteral("location = /old/data.bin { return 302 /files/data.bin; }")),
             qPrintable(s.nginx.error()));
    s.makeFile(QStringLiteral("/old/data.bin"));
    QVERIFY(s.run());
    QCOMPARE(s.finished->first().first().toBool(), true);
    QVERIFY(s.onDisk() == s.content);
    const QStringList log = s.nginx.accessLog();
    // The HEAD meets the redirect, and the GET then goes straight to the new address. No GET may
    // go to the old one, or each request would pay for the detour.
    QVERIFY(log.contains(QStringLiteral("HEAD /old/data.bin 302 0 \"-\"")));
    QVERIFY(log.contains(QStringLiteral("GET /files/data.bin 200 %1 \"-\"").arg(s.content.size())));
    QVERIFY(!log.filter(QStringLiteral("GET /old/")).size());
}

void TestNginxTransfer::missingFileEndsInError()
{
    Served s(2 * BlockSize);
    QVERIFY2(s.start(), qPrintable(s.nginx.error()));
    s.makeFile(QStringLiteral("/files/missing.bin"));
    // An end in failure also counts as finished, so this is true although nothing was downloaded.
    QVERIFY(s.run());
    QCOMPARE(s.finished->first().first().toBool(), false);
    QCOMPARE(s.file->state(), ProductFile::State::Error);
    // The 404 answers are counted exactly: fewer would mean giving up early, more would mean
    // asking on past the limit.
    QCOMPARE(s.nginx.accessLog().filter(QStringLiteral("GET /files/missing.bin 404")).size(),
             RetryPolicy::MaxPermanentFailures);
}

void TestNginxTransfer::filesShareConnectionsAndHoldNothingOnceDone()
{
    // Every transfer stays alive to the end, as the window's rows do: what a
    // file held must go when it finishes, not when its object does.
    constexpr int Files = 30;
    QTemporaryDir root, downloads;
    QDir(root.path()).mkpath(QStringLiteral("files"));
    NginxServer nginx;
    QVERIFY2(nginx.start(root.path(), QStringLiteral("location = /status { stub_status; }")), qPrintable(nginx.error()));
    QList<QByteArray> contents;
    std::vector<std::unique_ptr<FileTransfer>> transfers;
    for (int i = 0; i < Files; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        // Whole blocks, a short last one, a single short block.
        contents << pattern(i % 3 == 0 ? 2 * BlockSize : i % 3 == 1 ? BlockSize + 17 * i : 100 + i, quint32(i));
        // Written and closed at the end of each pass, before the transfer that asks for it begins.
        QFile f(root.filePath(QStringLiteral("files/") + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents.last());
        transfers.push_back(std::make_unique<FileTransfer>(recordFor(name, contents.last(), nginx.url(QStringLiteral("/files/") + name))));
    }

    // This count already includes the look that fetched it. The later look adds one more, which is
    // why one is subtracted there to leave the transfers' own connections.
    const qint64 acceptedBefore = acceptedConnections(nginx);
    int threadsAfterFirst = 0;
    // One file after another, each waited for, so that a connection can be used again by the next.
    for (int i = 0; i < Files; ++i) {
        FileTransfer &transfer = *transfers[i];
        QSignalSpy finished(&transfer, &FileTransfer::finished);
        QCOMPARE(transfer.start(QDir(downloads.path()), QStringLiteral("f%1.bin").arg(i)), FileTransfer::StartResult::Started);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        // The baseline is taken after the first file, when threads started for networking and disk
        // work are already there. What counts is that 29 more files hardly add to them.
        if (i == 0)
            threadsAfterFirst = threadCount();
    }
    // A connection per file would make Files of them; the framework opens a
    // few to one host at most.
    const qint64 accepted = acceptedConnections(nginx) - acceptedBefore - 1;
    QVERIFY2(accepted <= 6, qPrintable(QStringLiteral("%1 connections for %2 files").arg(accepted).arg(Files)));
    QVERIFY2(threadCount() <= threadsAfterFirst + 2,
             qPrintable(QStringLiteral("%1 threads after one file, %2 after %3").arg(threadsAfterFirst).arg(threadCount()).arg(Files)));
    // Descriptors may be closed a little after the finished signal, so this waits. The transfer
    // objects are still alive here.
    QTRY_VERIFY2(openFiles().filter(downloads.path()).isEmpty(), qPrintable(openFiles().filter(downloads.path()).join(' ')));
    for (int i = 0; i < Files; ++i) {
        QFile f(downloads.filePath(QStringLiteral("f%1.bin").arg(i)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll() == contents.at(i), qPrintable(f.fileName()));
    }
}

void TestNginxTransfer::pauseReleasesTheFile()
{
    QTemporaryDir root, downloads;
    QDir(root.path()).mkpath(QStringLiteral("slow"));
    // 40 blocks at 64 KiB a second take one request about 40 seconds, so it is still under way
    // when it is paused.
    const QByteArray content = pattern(40 * BlockSize, 7);
    QFile source(root.filePath(QStringLiteral("slow/big.bin")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(content);
    // Closed before nginx serves it, as buffered bytes would otherwise be missing from the file.
    source.close();
    NginxServer nginx;
    QVERIFY2(nginx.start(root.path(), QStringLiteral("location /slow/ { limit_rate 64k; }")), qPrintable(nginx.error()));
    FileTransfer transfer(recordFor(QStringLiteral("big.bin"), content, nginx.url(QStringLiteral("/slow/big.bin"))));
    QCOMPARE(transfer.start(QDir(downloads.path()), QStringLiteral("big.bin")), FileTransfer::StartResult::Started);
    const QString target = QDir(downloads.path()).filePath(QStringLiteral("big.bin"));
    // The request holds the file while it writes.
    QTRY_VERIFY_WITH_TIMEOUT(openFiles().contains(target), 10000);
    // Pausing only after a block is done makes sure that the transfer has really written, not just
    // opened the file.
    QTRY_VERIFY_WITH_TIMEOUT(transfer.doneBlocks() > 0, 10000);
    transfer.pause();
    // The waits in this test add up to less than the 40 seconds a full transfer needs, so the file
    // is let go because of the pause and not because the transfer ended.
    QTRY_VERIFY(!openFiles().contains(target));
}

QTEST_MAIN(TestNginxTransfer)
#include "tst_nginxtransfer.moc"
