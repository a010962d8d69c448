// The engine's behaviour against nginx on loopback, in the cases a plain
// download does not show: a host that takes one connection, a slow mirror
// beside a fast one, the program's speed limit. Prints what it saw; the
// targets are in bench/README.md.
//
//   engine_bench limit-conn [--files N] [--size MiB]
//   engine_bench mirrors [--size MiB] [--slow RATE] [--fast RATE]
//   engine_bench speed-limit [--size MiB] [--limit KiB/s]
#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/transfer/filetransfer.h"
#include "core/transfer/networkworker.h"
#include "core/util/sha1.h"
#include "randomblocks.h"
#include "support/nginxserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

// Runs one of three timed download scenarios against nginx servers started in the same run and
// prints the measurements. main() opens the log and sets the server hosts first, then hands over
// to the scenario named on the command line. Each scenario writes its source files, starts nginx
// on them, puts the resulting addresses into the records and passes a FileTransfer to fetch(),
// which runs an event loop until the file ends. The block size below is shared: the digests are
// made with it, and the speed scenario turns block counts back into bytes with it.
constexpr qint64 BlockSize = 64 * 1024;

// Takes the argument after the first match of name. A name that stands last has no value and gives
// the fallback, so a trailing "--files" still means 10. It reads the application's arguments, so
// the QCoreApplication must exist before the first call.
QString option(const QString &name, const QString &fallback)
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// A file of random bytes under root/files, and its record pointing at urls.
FileRecord makeFile(const QString &root, const QString &name, qint64 size)
{
    // Creates root as well, which is how the directory nginx serves comes into being; call this
    // before starting the server.
    QDir(root).mkpath(QStringLiteral("files"));
    QFile out(root + QStringLiteral("/files/") + name);
    out.open(QIODevice::WriteOnly);
    // The name's hash goes into the seed so that files of one run differ in content. At 64 KiB a
    // block, a 16 MiB file gives 256 digests.
    const QList<QByteArray> digests = writeRandomBlocks(out, size, BlockSize, 88172645463325252ull ^ quint64(qHash(name)));
    FileRecord record;
    record.name = name;
    record.checksums = DigestList::encode(int(BlockSize), digests);
    record.size = size;
    // The urls are still empty here; the scenarios fill them in once nginx is up and can give an
    // address.
    return record;
}

// Runs one file into dir; seconds, or -1 when it failed.
double fetch(FileTransfer &file, const QDir &dir, const std::function<void(double)> &everySecond = {})
{
    // Set up before start(), so that a finished() emitted during that call is recorded too.
    QSignalSpy finished(&file, &FileTransfer::finished);
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    if (everySecond) {
        // Fires only while finished.wait() below runs the event loop. The timer is local, so no
        // call can come after fetch() returns and the captured references are gone.
        QObject::connect(&tick, &QTimer::timeout, [&]() { everySecond(clock.nsecsElapsed() / 1e9); });
        tick.start(1000);
    }
    if (file.start(dir, file.name()) != FileTransfer::StartResult::Started)
        return -1;
    // wait() looks only for a new signal, so one that has already arrived must be checked first,
    // or the wait would last the full ten minutes. The signal's first argument says whether the
    // file succeeded.
    if (!(finished.size() > 0 || finished.wait(600000)) || !finished.first().first().toBool())
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Counts lines, not occurrences. Callers put spaces into the text, as in " 503 ", so that it does
// not match inside a longer number.
int count(const QStringList &log, const QString &what)
{
    int n = 0;
    for (const QString &line : log)
        n += line.contains(what) ? 1 : 0;
    return n;
}

int limitConn(const QString &base)
{
    const int files = option(QStringLiteral("--files"), QStringLiteral("10")).toInt();
    const qint64 size = option(QStringLiteral("--size"), QStringLiteral("16")).toLongLong() << 20;
    QTemporaryDir work(base + QStringLiteral("/orvane-bench-XXXXXX"));
    const QString root = work.filePath(QStringLiteral("www"));
    QList<FileRecord> records;
    for (int i = 0; i < files; ++i)
        records << makeFile(root, QStringLiteral("f%1.bin").arg(i), size);
    NginxServer nginx;
    // The zone belongs in nginx's http block and must be set before start(), whose limit_conn
    // refers to it. Every connection comes from loopback and so shares one key: a second one at
    // the same time is refused, with 503 by default. At 32 MiB/s a 16 MiB file holds the one place
    // for about half a second.
    nginx.setHttpExtra(QStringLiteral("limit_conn_zone $binary_remote_addr zone=one:1m;"));
    if (!nginx.start(root, QStringLiteral("limit_conn one 1; limit_rate 32m;"))) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.error()));
        return 1;
    }
    std::printf("limit_conn 1, %d files of %lld MiB, 4 connections per file\n", files, size >> 20);
    std::printf("| file | seconds | GET | 503 | HEAD |\n|------|---------|-----|-----|------|\n");
    QDir downloads(work.filePath(QStringLiteral("downloads")));
    downloads.mkpath(QStringLiteral("."));
    qsizetype seen = 0;
    int first503 = -1, later503 = 0;
    for (int i = 0; i < files; ++i) {
        FileRecord record = records.at(i);
        record.urls = {nginx.url(QStringLiteral("/files/") + record.name)};
        // A new transfer for each file, one after another in one process: if later files meet
        // fewer refusals, that must come from something kept outside this object.
        FileTransfer file(record);
        file.setConnectionsPerFile(4);
        const double seconds = fetch(file, downloads);
        QTest::qWait(100); // the log's last lines
        // Skips the lines already counted for earlier files, so each row shows its own requests
        // only.
        const QStringList log = nginx.accessLog().mid(seen);
        seen += log.size();
        const int refused = count(log, QStringLiteral(" 503 "));
        std::printf("| %4d | %7.2f | %3d | %3d | %4d |\n", i + 1, seconds, count(log, QStringLiteral("GET ")), refused,
                    count(log, QStringLiteral("HEAD ")));
        if (i == 0)
            first503 = refused;
        else
            later503 += refused;
    }
    std::printf("503 answers: %d for the first file, %d for the other %d together (target: at most as many as the first)\n",
                first503, later503, files - 1);
    return 0;
}

int mirrors(const QString &base)
{
    const qint64 size = option(QStringLiteral("--size"), QStringLiteral("32")).toLongLong() << 20;
    const QString slowRate = option(QStringLiteral("--slow"), QStringLiteral("20k"));
    const QString fastRate = option(QStringLiteral("--fast"), QStringLiteral("4m"));
    QTemporaryDir work(base + QStringLiteral("/orvane-bench-XXXXXX"));
    const QString root = work.filePath(QStringLiteral("www"));
    const FileRecord made = makeFile(root, QStringLiteral("m.bin"), size);
    NginxServer slow, fast;
    // The rates hold per connection. With the defaults, four connections to the slow mirror alone
    // would get 80 KiB/s and need nearly seven minutes for 32 MiB; four to the fast one get 16
    // MiB/s and need about two seconds.
    if (!slow.start(root, QStringLiteral("limit_rate %1;").arg(slowRate)) || !fast.start(root, QStringLiteral("limit_rate %1;").arg(fastRate))) {
        std::fprintf(stderr, "nginx: %s %s\n", qPrintable(slow.error()), qPrintable(fast.error()));
        return 1;
    }
    std::printf("%lld MiB, a mirror at %s and one at %s per connection, 4 connections\n", size >> 20, qPrintable(slowRate),
                qPrintable(fastRate));
    const auto run = [&](const QStringList &urls, const char *what) {
        // Each run has its own directory, so the second finds nothing the first downloaded.
        QDir downloads(work.filePath(QStringLiteral("downloads-") + QLatin1String(what)));
        downloads.mkpath(QStringLiteral("."));
        FileRecord record = made;
        record.urls = urls;
        FileTransfer file(record);
        file.setConnectionsPerFile(4);
        const double seconds = fetch(file, downloads);
        std::printf("| %-14s | %7.2f s |\n", what, seconds);
        return seconds;
    };
    const QString path = QStringLiteral("/files/m.bin");
    const double alone = run({fast.url(path)}, "fast alone");
    // The slow mirror is listed first on purpose. Only this run has its address, so the bytes it
    // served, printed below, all belong here.
    const double both = run({slow.url(path), fast.url(path)}, "slow, then fast");
    std::printf("slow + fast / fast alone: %.2f (target <= 2); bytes from the slow one: %lld\n", both / alone,
                slow.bytesServed(path));
    return 0;
}

int speedLimit(const QString &base)
{
    const qint64 size = option(QStringLiteral("--size"), QStringLiteral("64")).toLongLong() << 20;
    const qint64 limitKiB = option(QStringLiteral("--limit"), QStringLiteral("4096")).toLongLong();
    QTemporaryDir work(base + QStringLiteral("/orvane-bench-XXXXXX"));
    const QString root = work.filePath(QStringLiteral("www"));
    FileRecord record = makeFile(root, QStringLiteral("s.bin"), size);
    NginxServer nginx;
    if (!nginx.start(root)) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.error()));
        return 1;
    }
    record.urls = {nginx.url(QStringLiteral("/files/s.bin"))};
    QDir downloads(work.filePath(QStringLiteral("downloads")));
    downloads.mkpath(QStringLiteral("."));
    // In bytes per second, and set outside any one transfer, so it is put back to 0 after the
    // fetch. At the default 4096 KiB/s, 64 MiB should take about 16 s.
    networkworker::setSpeedLimit(limitKiB * 1024);
    FileTransfer file(record);
    file.setConnectionsPerFile(4);
    QList<qint64> perSecond;
    qint64 last = 0;
    const double seconds = fetch(file, downloads, [&](double) {
        // Only finished blocks count, so a block falls wholly into the second in which it ends.
        // One block is about 1.6 % of the default limit. What arrives after the last full second
        // is not in the list.
        const qint64 now = qint64(file.doneBlocks()) * BlockSize;
        perSecond << now - last;
        last = now;
    });
    networkworker::setSpeedLimit(0);
    const double limit = double(limitKiB) * 1024;
    const double average = double(size) / seconds;
    qint64 most = 0;
    for (qint64 bytes : perSecond)
        most = qMax(most, bytes);
    // For example, 64 MiB in 16.5 s is 3972 KiB/s on average, printed as -3.0 % of a 4096 KiB/s
    // limit.
    std::printf("%lld MiB at a limit of %lld KiB/s, 4 connections: %.2f s, average %.0f KiB/s (%+.1f %% of the limit), "
                "busiest second %.0f KiB (%.2f x the limit)\n",
                size >> 20, limitKiB, seconds, average / 1024, (average / limit - 1) * 100, most / 1024.0, most / limit);
    std::printf("per second, KiB:");
    for (qint64 bytes : perSecond)
        std::printf(" %lld", bytes / 1024);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString base = option(QStringLiteral("--dir"), QDir::tempPath());
    // Lives until main() returns, so the log's directory outlasts the scenario that writes to it.
    QTemporaryDir logs(base + QStringLiteral("/orvane-bench-log-XXXXXX"));
    logging::open(logs.path());
    if (qEnvironmentVariableIsSet("ORVANE_BENCH_KEEP_LOG")) {
        logs.setAutoRemove(false);
        std::printf("log: %s/log.txt\n", qPrintable(logs.path()));
    }
    // Points both server hosts at a loopback port before any transfer exists, so that requests
    // meant for them stay on this machine.
    setServerHosts(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1"));
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (scenario == QLatin1String("limit-conn"))
        return limitConn(base);
    if (scenario == QLatin1String("mirrors"))
        return mirrors(base);
    if (scenario == QLatin1String("speed-limit"))
        return speedLimit(base);
    std::fprintf(stderr, "usage: engine_bench limit-conn|mirrors|speed-limit [options]\n");
    return 2;
}
