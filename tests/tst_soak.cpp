// A hostile network: the window downloads an order of about 64 MiB, blocks of
// 64 KiB to 1 MiB, from nginx through a proxy that spoils about 40 of its
// connections (resets, stalls, tiny segments, throttling, 503s, silence). Every
// file must end byte-identical within a bounded time, with nothing written
// outside the download folder. The seed is printed; ORVANE_SEED=<n> replays it.
#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "gui/downloadmanager.h"
#include "gui/product.h"
#include "gui/rowcolumns.h"
#include "gui/productfile.h"
#include "support/faultproxy.h"
#include "support/nginxserver.h"
#include "support/testseed.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// The test executable carries the tag ORV 12345678 AB12CD34 0001.
const QString replyPath = QStringLiteral("pakto.php/ORV/12345678/AB12CD34/0001");
constexpr int FaultCount = 40;
// Stuck means no block verified for this long: longer than the silence rule
// (60 s) plus the longest back-off (60 s) with room to spare. A slow machine
// takes longer in all, but never this long without a block.
constexpr int StuckLimitMs = 180000;
// A file given up on is started again, as a user would press Start.
constexpr int MostStarts = 4;

struct OrderFile {
    QString product, name;
    QByteArray bytes;
    int blockSize = 0;
};

// Straight to the console: the program's log has taken over Qt's messages.
template<typename... Args>
void say(const char *format, Args... args)
{
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QStringList filesUnder(const QString &root, const QStringList &skip)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::none_of(skip.cbegin(), skip.cend(), [&](const QString &s) { return path.startsWith(s + '/'); }))
            files << path;
    }
    return files;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileNetwork();

private:
    QTemporaryDir m_logDir;
};

void TestSoak::initTestCase()
{
    QVERIFY(windowtest::setUpProcess(m_logDir));
    if (NginxServer::executable().isEmpty())
        QFAIL("nginx is needed (scripts/install-deps installs it)");
}

void TestSoak::hostileNetwork()
{
    const quint32 seed = testSeed();
    say("soak seed %u (ORVANE_SEED=%u replays it)", seed, seed);
    QRandomGenerator random(seed);

    const auto home = windowtest::freshHome();
    const QString downloads = home->path() + QStringLiteral("/Downloads");
    QTemporaryDir www;
    QVERIFY(www.isValid());

    // Three products, about 64 MiB in files of uneven sizes and block sizes;
    // more files than faults, so every fault meets a request before the end.
    QList<OrderFile> files;
    static const int blockSizes[] = {64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20};
    for (int i = 0; i < FaultCount * 4 / 5; ++i) {
        OrderFile file;
        file.product = QStringLiteral("Product %1").arg(i % 3 + 1);
        file.name = QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        file.blockSize = blockSizes[random.bounded(5)];
        file.bytes.resize(qsizetype(random.bounded(1 << 20, 3 << 20)));
        random.fillRange(reinterpret_cast<quint32 *>(file.bytes.data()), file.bytes.size() / 4);
        files << file;
    }
    qint64 total = 0;
    for (const OrderFile &file : std::as_const(files)) {
        QVERIFY(QDir(www.path()).mkpath(QStringLiteral("files/") + file.product));
        QFile out(www.filePath(QStringLiteral("files/%1/%2").arg(file.product, file.name)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.bytes), qint64(file.bytes.size()));
        total += file.bytes.size();
    }

    NginxServer nginx;
    QVERIFY2(nginx.start(www.path(), QStringLiteral("location /pakto.ws.php/ { return 200 'OK'; }")),
             qPrintable(nginx.error()));
    const QList<Fault> schedule = FaultProxy::schedule(seed, FaultCount);
    FaultProxy proxy(nginx.port(), schedule);
    QVERIFY(proxy.start());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(nginx.port());
    setServerHosts(host, host); // only the files go through the proxy

    // The reply, built here for a block size per file.
    QByteArray reply;
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        OrderReply::prepare(out);
        OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
        OrderReply::OrderHead{false, QString(), 3}.write(out);
        for (int p = 1; p <= 3; ++p) {
            const QString product = QStringLiteral("Product %1").arg(p);
            QList<FileRecord> records;
            qint64 size = 0;
            for (const OrderFile &file : std::as_const(files)) {
                if (file.product != product)
                    continue;
                FileRecord record;
                record.name = file.name;
                record.size = file.bytes.size();
                record.urls = {proxy.url(QStringLiteral("/files/Product%20%1/%2").arg(p).arg(file.name))};
                QList<QByteArray> digests;
                for (qint64 at = 0; at < file.bytes.size(); at += file.blockSize)
                    digests << QCryptographicHash::hash(file.bytes.mid(at, file.blockSize), QCryptographicHash::Sha1);
                record.checksums = DigestList::encode(file.blockSize, digests);
                records << record;
                size += record.size;
            }
            OrderReply::ProductRecord{product, size, QString(), quint64(records.size())}.write(out);
            for (const FileRecord &record : std::as_const(records))
                record.write(out);
        }
    }
    QVERIFY(QDir(www.path()).mkpath(QFileInfo(www.filePath(replyPath)).path()));
    QFile replyFile(www.filePath(replyPath));
    QVERIFY(replyFile.open(QIODevice::WriteOnly));
    replyFile.write(reply);
    replyFile.close();

    const QStringList inside = {downloads, QDir::fromNativeSeparators(dataFolderPath())};
    const QStringList strayBefore = filesUnder(home->path(), inside);

    QElapsedTimer clock;
    clock.start();
    int starts = 0;
    {
        DownloadManager window;
        window.show();
        window.queryServers();
        QTRY_COMPARE_WITH_TIMEOUT(window.productList().size(), 3, 20000);
        auto *start = windowtest::find<QAction>(&window, "actionStart");
        auto *pause = windowtest::find<QAction>(&window, "actionPause");
        const auto idle = [&]() {
            for (const Product *p : window.productList())
                if (p->isDownloading())
                    return false;
            return !pause->isEnabled();
        };
        const auto doneBlocks = [&]() {
            int done = 0;
            for (const Product *p : window.productList())
                done += p->doneBlocks();
            return done;
        };
        const auto allFinished = [&]() {
            for (const Product *p : window.productList())
                if (p->stateText() != QLatin1String("Finished"))
                    return false;
            return true;
        };
        while (starts < MostStarts && !allFinished()) {
            ++starts;
            QVERIFY2(start->isEnabled(), "Start is not offered although files are missing");
            start->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!idle(), 10000);
            QElapsedTimer sinceProgress;
            sinceProgress.start();
            int lastDone = doneBlocks();
            while (!idle()) {
                QTest::qWait(200);
                if (doneBlocks() != lastDone) {
                    lastDone = doneBlocks();
                    sinceProgress.restart();
                }
                QVERIFY2(sinceProgress.elapsed() < StuckLimitMs,
                         qPrintable(QStringLiteral("no block verified for %1 s [seed %2]")
                                        .arg(StuckLimitMs / 1000).arg(seed)));
            }
        }
        QVERIFY2(allFinished(), qPrintable(QStringLiteral("products unfinished after %1 starts [seed %2]")
                                               .arg(starts).arg(seed)));
    }
    const QStringList applied = proxy.applied();
    say("%lld bytes in %.1f s, %d start(s), %lld faults struck:", qlonglong(total), clock.elapsed() / 1000.0,
        starts, qlonglong(applied.size()));
    for (const QString &line : applied)
        say("  %s", qPrintable(line));

    for (const OrderFile &file : std::as_const(files)) {
        QFile in(downloads + QStringLiteral("/%1/%2").arg(file.product, file.name));
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.fileName()));
        QVERIFY2(in.readAll() == file.bytes, qPrintable(in.fileName() + QStringLiteral(" differs [seed %1]").arg(seed)));
    }
    QStringList expected;
    for (const OrderFile &file : std::as_const(files))
        expected << downloads + QStringLiteral("/%1/%2").arg(file.product, file.name);
    QStringList present = filesUnder(downloads, {});
    present.sort();
    expected.sort();
    QCOMPARE(present, expected);
    QCOMPARE(filesUnder(home->path(), inside), strayBefore);
    // Each file makes a request at least and every request takes a fault
    // while any are left, so the whole schedule strikes.
    QVERIFY2(applied.size() == FaultCount, qPrintable(QStringLiteral("%1 struck [seed %2]").arg(applied.size()).arg(seed)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
