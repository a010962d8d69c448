// Fetches a large file from nginx on loopback through the file transfer, then
// checks it again as a resume would. curl (no check) and aria2c (SHA-1 piece
// hashes from a Metalink, checked as they arrive) fetch the same file from the
// same server, and `openssl sha1` reads the downloaded file. Each run does all
// of it; the table holds the medians.
//
// With --limit-rate, nginx throttles every connection to that rate (its own
// syntax: "8m" is 8 MiB/s), as servers that share their link per connection
// do; aria2c then fetches with 4 and with 16 connections instead of one.
//
//   transfer_bench [--size MiB] [--block KiB] [--dir PATH] [--runs N]
//                  [--limit-rate RATE] [--connections N]
#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/order/filerecord.h"
#include "core/util/sha1.h"
#include "gui/configdialog.h"
#include "gui/productfile.h"
#include "randomblocks.h"
#include "support/nginxserver.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Sets the high-water mark back to the present size.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// CPU seconds this thread has used so far.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// CPU seconds every thread of this process has used so far.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// How late a 10 ms timer on this thread fires at worst: what the window's own
// events would wait for.
class TimerDelay
{
public:
    TimerDelay()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(Period);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = qMax(m_worst, now - m_last - Period * 1000000);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void restart()
    {
        m_last = m_clock.nsecsElapsed();
        m_worst = 0;
    }
    double worstMs() const { return m_worst / 1e6; }

private:
    static constexpr int Period = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

struct Sample
{
    double seconds = -1;
    double peakMiB = -1;
    double growthMiB = -1; // peak over the size at the start
    double delayMs = -1;
    double windowCpu = -1; // CPU seconds of the window's thread
    double cpu = -1;       // CPU seconds (user + system) of the whole process
};

// Runs a command to its end, its output thrown away. Its peak RSS comes from
// GNU time: the rusage of a child spawned from here would count this process's
// memory, which the child shares until it executes the command.
Sample runCommand(QStringList command, const QString &rssFile)
{
    const bool timed = QFile::exists(QStringLiteral("/usr/bin/time"));
    if (timed)
        command = QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M %U %S"),
                              QStringLiteral("-o"), rssFile} + command;
    std::vector<QByteArray> args;
    for (const QString &arg : std::as_const(command))
        args.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    Sample sample;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            sample.seconds = clock.nsecsElapsed() / 1e9;
            QFile rss(rssFile);
            if (timed && rss.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> fields = rss.readAll().simplified().split(' ');
                sample.peakMiB = fields.value(0).toLongLong() / 1024.0;
                if (fields.size() >= 3)
                    sample.cpu = fields.at(1).toDouble() + fields.at(2).toDouble();
            }
        } else {
            std::fprintf(stderr, "%s failed\n", qPrintable(command.join(QLatin1Char(' '))));
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return sample;
}

// Whether the transfer can have more than one request of a file in flight;
// a build without it fetches with one whatever --connections says.
template <typename T, typename = void>
struct TakesConnections : std::false_type {};
template <typename T>
struct TakesConnections<T, std::void_t<decltype(std::declval<T &>().setConnectionsPerFile(1))>> : std::true_type {};

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

QByteArray metalink(const QString &url, qint64 size, qint64 blockSize, const QList<QByteArray> &digests)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">\n"
                     "  <file name=\"big.bin\">\n";
    xml += "    <size>" + QByteArray::number(size) + "</size>\n";
    xml += "    <pieces length=\"" + QByteArray::number(blockSize) + "\" type=\"sha-1\">\n";
    for (const QByteArray &digest : digests)
        xml += "      <hash>" + digest.toHex() + "</hash>\n";
    xml += "    </pieces>\n";
    xml += "    <url>" + url.toUtf8() + "</url>\n";
    xml += "  </file>\n</metalink>\n";
    return xml;
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen unless run under a display on purpose (bench/run-transfer --x).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 sizeMiB = 1024, blockKiB = 1024;
    int runs = 3;
    int connections = 1;
    QString base, limitRate;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--size"))
            sizeMiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--block"))
            blockKiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--dir"))
            base = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--limit-rate"))
            limitRate = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--connections"))
            connections = qMax(1, args.at(i + 1).toInt());
    }
    const bool throttled = !limitRate.isEmpty();
    if (!TakesConnections<FileTransfer>::value)
        connections = 1;
    const qint64 size = sizeMiB * 1048576 + 12345;
    const qint64 blockSize = blockKiB * 1024;

    QTemporaryDir work(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/orvane-bench-XXXXXX")
                                      : base + QStringLiteral("/orvane-bench-XXXXXX"));
    QDir(work.path()).mkpath(QStringLiteral("www/files"));
    QDir(work.path()).mkpath(QStringLiteral("downloads"));
    QDir(work.path()).mkpath(QStringLiteral("others"));
    logging::open(work.path()); // as the program does: every line to "log.txt"
    const QString source = work.filePath(QStringLiteral("www/files/big.bin"));

    // The file and its digests, one block at a time.
    QList<QByteArray> digests;
    {
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        digests = writeRandomBlocks(out, size, blockSize, 88172645463325252ull);
    }

    NginxServer nginx;
    if (!nginx.start(work.filePath(QStringLiteral("www")),
                     throttled ? QStringLiteral("limit_rate %1;").arg(limitRate) : QString())) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.error()));
        return 1;
    }
    setServerHosts(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1"));
    const QString url = nginx.url(QStringLiteral("/files/big.bin"));
    const QString meta4 = work.filePath(QStringLiteral("big.meta4"));
    {
        QFile out(meta4);
        if (!out.open(QIODevice::WriteOnly) || out.write(metalink(url, size, blockSize, digests)) < 0)
            return 1;
    }

    FileRecord record;
    record.name = QStringLiteral("big.bin");
    record.urls = {url};
    record.checksums = DigestList::encode(int(blockSize), digests);
    record.size = size;
    QByteArray recordBytes;
    {
        QDataStream stream(&recordBytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_6);
        record.write(stream);
    }
    // The window keeps its settings dialog, hidden, with a view of the log
    // that every block adds a line to.
    ConfigDialog settings;
    // Files take their count of connections from the order when they start.
    QObject window;
    FileStartSettings fileSettings;
    if (TakesConnections<FileTransfer>::value)
        fileSettings.connectionsPerFile = connections;
    TimerDelay delay;
    const QDir downloads(work.filePath(QStringLiteral("downloads")));
    const QString target = downloads.filePath(QStringLiteral("big.bin"));
    const QDir others(work.filePath(QStringLiteral("others")));
    const QString rssFile = work.filePath(QStringLiteral("rss.txt"));

    // One phase of the engine: until finished(), with its memory and the timer.
    const auto engine = [&](ProductFile &file, bool wantComplete) {
        QSignalSpy finished(&file, &ProductFile::finished);
        resetPeakRss();
        const qint64 startKiB = statusKiB("VmRSS:");
        delay.restart();
        const double cpuAtStart = threadCpuSeconds();
        const double processAtStart = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        Sample sample;
        // Waited for in an event loop: a polling wait would sleep on the
        // window's thread and count its own naps as delays.
        if (!file.startDownload(downloads, fileSettings) || !(!finished.isEmpty() || finished.wait(3600000))
            || !finished.first().first().toBool() || (wantComplete && file.doneBlocks() != file.blocks()))
            return sample;
        sample.seconds = clock.nsecsElapsed() / 1e9;
        sample.delayMs = delay.worstMs();
        sample.windowCpu = threadCpuSeconds() - cpuAtStart;
        sample.cpu = processCpuSeconds() - processAtStart;
        const qint64 peakKiB = statusKiB("VmHWM:");
        sample.peakMiB = peakKiB / 1024.0;
        sample.growthMiB = (peakKiB - startKiB) / 1024.0;
        return sample;
    };

    enum { Download, Curl, Aria2, Aria2x4, Aria2x16, Check, OpenSsl, Rows };
    const char *names[Rows] = {"engine: download + check", "curl -o (no check)", "aria2c (Metalink, SHA-1)",
                               "aria2c -x4 -s4, no check", "aria2c -x16 -s16, no check", "engine: check on disk",
                               "openssl sha1"};
    std::vector<Sample> samples[Rows];

    std::printf("%lld MiB file, %lld KiB blocks, nginx on loopback%s, SHA-1 from %s, %d runs\n", sizeMiB, blockKiB,
                throttled ? qPrintable(QStringLiteral(" (limit_rate %1 per connection)").arg(limitRate)) : "",
                Sha1::backend(), runs);
    if (TakesConnections<FileTransfer>::value)
        std::printf("engine: %d connection(s) per file\n", connections);
    else
        std::printf("engine: 1 connection per file (this transfer takes no other count)\n");
    // What the runs leave behind: the rows are kept, as the window keeps them.
    const qint64 rssAtStartKiB = statusKiB("VmRSS:");
    for (int run = 1; run <= runs; ++run) {
        QFile::remove(target);
        QDataStream in(recordBytes);
        in.setVersion(QDataStream::Qt_4_6);
        // Kept to the end, as the order keeps its files.
        auto *file = new ProductFile(in, &window);
        samples[Download].push_back(engine(*file, true));
        samples[Check].push_back(engine(*file, true));

        const QString curlOut = others.filePath(QStringLiteral("curl.bin"));
        QFile::remove(curlOut);
        samples[Curl].push_back(runCommand({QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-o"), curlOut, url}, rssFile));
        QFile::remove(curlOut);

        QFile::remove(others.filePath(QStringLiteral("big.bin")));
        if (!throttled) {
            samples[Aria2].push_back(runCommand(
                {QStringLiteral("aria2c"), QStringLiteral("-q"), QStringLiteral("--metalink-file=") + meta4,
                 QStringLiteral("--dir=") + others.path(), QStringLiteral("--split=1"),
                 QStringLiteral("--max-connection-per-server=1"), QStringLiteral("--file-allocation=falloc"),
                 QStringLiteral("--allow-overwrite=true"), QStringLiteral("--auto-file-renaming=false"),
                 QStringLiteral("--realtime-chunk-checksum=true")},
                rssFile));
            QFile::remove(others.filePath(QStringLiteral("big.bin")));
        } else {
            // Split into pieces of 1 MiB at least (aria2c's smallest), so every
            // connection has its share of a file of a few MiB already.
            for (const auto &[row, n] : {std::pair{int(Aria2x4), 4}, std::pair{int(Aria2x16), 16}}) {
                const QString count = QString::number(n);
                samples[row].push_back(runCommand(
                    {QStringLiteral("aria2c"), QStringLiteral("-q"), QStringLiteral("--dir=") + others.path(),
                     QStringLiteral("--out=big.bin"), QStringLiteral("--split=") + count,
                     QStringLiteral("--max-connection-per-server=") + count, QStringLiteral("--min-split-size=1M"),
                     QStringLiteral("--file-allocation=falloc"), QStringLiteral("--allow-overwrite=true"),
                     QStringLiteral("--auto-file-renaming=false"), url},
                    rssFile));
                QFile::remove(others.filePath(QStringLiteral("big.bin")));
            }
        }

        samples[OpenSsl].push_back(runCommand({QStringLiteral("openssl"), QStringLiteral("sha1"), target}, rssFile));

        std::printf("run %d:", run);
        for (int row = 0; row < Rows; ++row)
            if (!samples[row].empty())
                std::printf(" %.2f", samples[row].back().seconds);
        std::printf(" s; peak RSS %.1f MiB (download), %.1f MiB (check); window's thread CPU %.2f s (download), "
                    "%.2f s (check); RSS after the run %.1f MiB above the start\n",
                    samples[Download].back().peakMiB, samples[Check].back().peakMiB, samples[Download].back().windowCpu,
                    samples[Check].back().windowCpu, (statusKiB("VmRSS:") - rssAtStartKiB) / 1024.0);
        std::fflush(stdout);
    }

    const auto medianOf = [&](int row, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &s : samples[row])
            values.push_back(s.*field);
        return median(values);
    };
    const auto number = [](double value, int decimals) {
        return value < 0 ? QByteArray("n/a") : QByteArray::number(value, 'f', decimals);
    };

    std::printf("\n| %-26s | %7s | %7s | %8s | %8s | %8s | %9s | %9s |\n", "what", "seconds", "MB/s", "peak RSS",
                "RSS rise", "timer ms", "CPU s/GiB", "all s/GiB");
    std::printf("|----------------------------|---------|---------|----------|----------|----------|-----------|-----------|\n");
    const double gib = size / 1073741824.0;
    for (int row = 0; row < Rows; ++row) {
        if (samples[row].empty())
            continue;
        const double seconds = medianOf(row, &Sample::seconds);
        const double cpu = medianOf(row, &Sample::windowCpu);
        const double all = medianOf(row, &Sample::cpu);
        std::printf("| %-26s | %7s | %7s | %8s | %8s | %8s | %9s | %9s |\n", names[row], number(seconds, 2).constData(),
                    number(seconds > 0 ? size / 1e6 / seconds : -1, 0).constData(),
                    number(medianOf(row, &Sample::peakMiB), 1).constData(),
                    number(medianOf(row, &Sample::growthMiB), 1).constData(),
                    number(medianOf(row, &Sample::delayMs), 1).constData(),
                    number(cpu >= 0 ? cpu / gib : -1, 3).constData(), number(all >= 0 ? all / gib : -1, 3).constData());
    }
    std::printf("(CPU s/GiB: CPU of the window's thread per GiB of the file; all s/GiB: user + system of every\n"
                "thread of the engine's process, or of the tool, per GiB)\n");
    std::printf("RSS after the runs: %.1f MiB above the start, rows kept\n",
                (statusKiB("VmRSS:") - rssAtStartKiB) / 1024.0);

    // The ratios within each run, then their median: the machine's noise hits
    // both sides of a run alike.
    const auto ratio = [&](int row, int other) {
        std::vector<double> values;
        for (size_t i = 0; i < samples[row].size(); ++i)
            if (samples[row][i].seconds > 0 && samples[other][i].seconds > 0)
                values.push_back(samples[row][i].seconds / samples[other][i].seconds);
        return median(values);
    };
    std::printf("\n| %-34s | %6s | %6s |\n", "ratio (median of the runs)", "value", "target");
    std::printf("|------------------------------------|--------|--------|\n");
    if (throttled) {
        // The target holds against aria2c with as many connections as the engine's.
        std::printf("| %-34s | %6s | %6s |\n", "download / curl", number(ratio(Download, Curl), 2).constData(),
                    connections > 1 ? "" : "<= 1.1");
        std::printf("| %-34s | %6s | %6s |\n", "download / aria2c -x4 -s4", number(ratio(Download, Aria2x4), 2).constData(),
                    connections == 4 ? "<= 1.1" : "");
        std::printf("| %-34s | %6s | %6s |\n", "download / aria2c -x16 -s16",
                    number(ratio(Download, Aria2x16), 2).constData(), connections == 16 ? "<= 1.1" : "");
    } else {
        std::printf("| %-34s | %6s | %6s |\n", "download / curl", number(ratio(Download, Curl), 2).constData(), "<= 1.1");
        std::printf("| %-34s | %6s | %6s |\n", "download / aria2c", number(ratio(Download, Aria2), 2).constData(), "<= 0.5");
    }
    std::printf("| %-34s | %6s | %6s |\n", "check / openssl sha1", number(ratio(Check, OpenSsl), 2).constData(),
                "<= 0.6");
    const auto worstDelay = [&](int row) {
        double worst = -1;
        for (const Sample &s : samples[row])
            worst = qMax(worst, s.delayMs);
        return number(worst, 1);
    };
    std::printf("\nworst timer delay of all runs: download %s ms, check %s ms (target: none over 16 ms)\n",
                worstDelay(Download).constData(), worstDelay(Check).constData());
    return 0;
}
