// Time to a responsive window for an order of N products: builds the order
// reply with ordertool's encoding (one small file per product), serves it on
// a loopback port, opens the window offscreen and measures from the query
// until the list holds every product and the event loop answers again.
//   order_bench 100 1000 5000
// With --run: the whole run of one product of N files of 64 KiB served by
// nginx, Start to the end, beside curl -K and aria2c -i fetching the same
// addresses; connections opened, peak threads, descriptors and memory, and
// the worst delay of the window's thread.
//   order_bench --run 1000 5000
#include "core/order/ordertag.h"
#include "gui/downloadmanager.h"
#include "gui/product.h"
#include "orderbuilder.h"
#include "support/nginxserver.h"
#include "support/scriptedserver.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray orderOf(int products, const QString &baseUrl)
{
    QTemporaryDir dir;
    for (int p = 0; p < products; ++p) {
        const QString folder = dir.filePath(QStringLiteral("Product %1").arg(p, 5, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/setup.bin"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(QByteArray(1024, char('a' + p % 26)));
    }
    OrderOptions options;
    options.baseUrl = baseUrl;
    options.blockSize = 65536;
    QByteArray reply;
    QString error;
    if (!buildOrderReply(dir.path(), options, &reply, &error))
        qFatal("order not built: %s", qPrintable(error));
    return reply;
}

// How long from the query until a list of every product with the event loop
// answering; the worst lateness of a 10 ms timer on the window's thread until
// then (the list's build holds the thread once) and in the second after it.
struct StartFigures {
    qint64 windowMs = -1;
    double buildDelayMs = 0;
    double afterDelayMs = 0;
};

StartFigures timeToResponsiveWindow(int products)
{
    QByteArray reply;
    ScriptedServer server([&reply](const HttpRequest &r) {
        return ScriptedServer::response(200, r.path.startsWith("/pakto.php/") ? reply : QByteArray("OK"));
    });
    reply = orderOf(products, server.url(QStringLiteral("/files")));
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:%1").arg(server.port()));

    const auto home = windowtest::freshHome();
    const OrderTag tag{QStringLiteral("ORV"), QStringLiteral("12345678"), QStringLiteral("AB12CD34"),
                       QStringLiteral("0001")};
    DownloadManager window(serializeOrderTag(tag));
    window.show();
    QTest::qWait(50);

    qint64 worstUs = 0;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        worstUs = std::max(worstUs, tick.nsecsElapsed() / 1000 - 10000);
        tick.start();
    });
    StartFigures figures;
    QElapsedTimer clock;
    clock.start();
    tick.start();
    ticker.start();
    window.queryServers();
    if (!QTest::qWaitFor([&]() { return window.productList().size() == products; }, 3600 * 1000))
        return figures;
    // Two turns of the loop: whatever the list's build left queued (layout,
    // paint) has run once the second one fires.
    for (int turn = 0; turn < 2; ++turn) {
        bool answered = false;
        QTimer::singleShot(0, &window, [&answered]() { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    figures.windowMs = clock.elapsed();
    figures.buildDelayMs = worstUs / 1000.0;
    worstUs = 0;
    // An event loop, not a polling wait, whose naps would count as delays.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    figures.afterDelayMs = worstUs / 1000.0;
    return figures;
}

// Threads, open descriptors and the high-water mark of memory (KiB) of this process.
struct ProcessFigures {
    int threads = 0;
    int fds = 0;
    qint64 peakKiB = 0;
};

ProcessFigures processFigures()
{
    ProcessFigures now;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                now.threads = line.mid(8).trimmed().toInt();
            else if (line.startsWith("VmHWM:"))
                now.peakKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    now.fds = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
    return now;
}

// Connections nginx accepted so far (its status page; the look itself is one).
qint64 acceptedConnections(const NginxServer &nginx)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), nginx.url(QStringLiteral("/status"))});
    curl.waitForFinished(10000);
    // "Active connections: 1 \nserver accepts handled requests\n 5 5 9 \n..."
    const QList<QByteArray> lines = curl.readAllStandardOutput().split('\n');
    return lines.value(2).trimmed().split(' ').value(0).toLongLong();
}

// Seconds a tool took, -1 when it failed.
double timedTool(const QString &program, const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    if (!tool.waitForFinished(3600 * 1000) || tool.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

bool sameTree(const QString &from, const QString &to, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("/f%1.bin").arg(i, 5, 10, QLatin1Char('0'));
        QFile a(from + name), b(to + name);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            return false;
    }
    return true;
}

void wholeRun(int count)
{
    QTemporaryDir www;
    const QString source = www.filePath(QStringLiteral("files/Many"));
    QDir().mkpath(source);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        for (qsizetype at = 0; at < bytes.size(); ++at)
            bytes[at] = char((i * 131 + at * 7 + at / 251) & 0xff);
        QFile file(source + QStringLiteral("/f%1.bin").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(bytes);
    }
    NginxServer nginx;
    if (!nginx.start(www.path(), QStringLiteral("location = /status { stub_status; }")))
        qFatal("nginx: %s", qPrintable(nginx.error()));

    OrderOptions options;
    options.baseUrl = nginx.url(QStringLiteral("/files"));
    options.blockSize = 65536;
    QByteArray reply;
    QString error;
    if (!buildOrderReply(www.filePath(QStringLiteral("files")), options, &reply, &error))
        qFatal("order not built: %s", qPrintable(error));
    ScriptedServer server([&reply](const HttpRequest &r) {
        return ScriptedServer::response(200, r.path.startsWith("/pakto.php/") ? reply : QByteArray("OK"));
    });
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("127.0.0.1:%1").arg(server.port()));

    const auto home = windowtest::freshHome();
    const OrderTag tag{QStringLiteral("ORV"), QStringLiteral("12345678"), QStringLiteral("AB12CD34"),
                       QStringLiteral("0001")};
    DownloadManager window(serializeOrderTag(tag));
    window.show();
    window.queryServers();
    if (!QTest::qWaitFor([&]() { return window.productList().size() == 1; }, 600 * 1000))
        qFatal("the order did not load");
    QTest::qWait(200);
    auto *start = window.findChild<QAction *>(QStringLiteral("actionStart"));
    auto *pause = window.findChild<QAction *>(QStringLiteral("actionPause"));

    // A 10 ms tick on the window's thread: how late it fires is what a
    // repaint or a click waits for. Process figures are sampled on it too.
    ProcessFigures peak;
    qint64 worstDelayUs = 0;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        const qint64 late = tick.nsecsElapsed() / 1000 - 10000;
        worstDelayUs = std::max(worstDelayUs, late);
        const ProcessFigures now = processFigures();
        peak.threads = std::max(peak.threads, now.threads);
        peak.fds = std::max(peak.fds, now.fds);
        tick.start();
    });

    const qint64 acceptsBefore = acceptedConnections(nginx);
    QElapsedTimer clock;
    clock.start();
    tick.start();
    ticker.start();
    start->trigger();
    // An event loop, not QTest::qWaitFor, whose sleeps between its looks
    // would hold the window's thread.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&]() {
        const Product *p = window.productList().value(0);
        if (p && !p->isDownloading() && !pause->isEnabled())
            loop.quit();
    });
    look.start(20);
    QTimer::singleShot(3600 * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const Product *product = window.productList().value(0);
    const bool ended = product && !product->isDownloading();
    const double seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    const qint64 programAccepts = acceptedConnections(nginx) - acceptsBefore - 1;
    peak.peakKiB = processFigures().peakKiB;
    const QString target = QDir::homePath() + QStringLiteral("/Downloads/Many");
    const bool same = ended && sameTree(source, target, count);

    // The same addresses from one list in one process.
    QTemporaryDir out;
    QFile curlList(out.filePath(QStringLiteral("curl.cfg"))), ariaList(out.filePath(QStringLiteral("aria.txt")));
    curlList.open(QIODevice::WriteOnly);
    ariaList.open(QIODevice::WriteOnly);
    QDir().mkpath(out.filePath(QStringLiteral("curl")));
    QDir().mkpath(out.filePath(QStringLiteral("aria")));
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 5, 10, QLatin1Char('0'));
        const QString url = nginx.url(QStringLiteral("/files/Many/") + name);
        curlList.write(QStringLiteral("url = \"%1\"\noutput = \"%2\"\n").arg(url, out.filePath(QStringLiteral("curl/") + name)).toUtf8());
        ariaList.write(QStringLiteral("%1\n  out=%2\n").arg(url, name).toUtf8());
    }
    curlList.close();
    ariaList.close();
    qint64 before = acceptedConnections(nginx);
    const double curlSeconds = timedTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-K"), curlList.fileName()});
    const qint64 curlAccepts = acceptedConnections(nginx) - before - 1;
    before = acceptedConnections(nginx);
    const double ariaSeconds = timedTool(QStringLiteral("aria2c"), {QStringLiteral("-q"), QStringLiteral("-i"), ariaList.fileName(),
                                                                    QStringLiteral("-d"), out.filePath(QStringLiteral("aria"))});
    const qint64 ariaAccepts = acceptedConnections(nginx) - before - 1;

    std::printf("%6d files: program %.2f s (%s), %.3f connections/file, peak threads %d, fds %d, memory %.1f MiB, "
                "window worst delay %.1f ms | curl -K %.2f s (%.3f connections/file) | aria2c -i %.2f s (%.3f connections/file) "
                "| program/curl %.1fx\n",
                count, seconds, same ? "byte-identical" : "NOT COMPLETE", double(programAccepts) / count, peak.threads,
                peak.fds, peak.peakKiB / 1024.0, worstDelayUs / 1000.0, curlSeconds, double(curlAccepts) / count,
                ariaSeconds, double(ariaAccepts) / count, seconds / curlSeconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir logDir;
    if (!windowtest::setUpProcess(logDir))
        return 1;
    QList<int> counts;
    bool run = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--run")
            run = true;
        else
            counts << QByteArray(argv[i]).toInt();
    }
    if (run) {
        for (int n : counts.isEmpty() ? QList<int>{1000, 5000} : counts)
            wholeRun(n);
        return 0;
    }
    if (counts.isEmpty())
        counts = {100, 1000, 5000};
    // Memory is the process's high-water mark: one count per run says it alone.
    std::printf("%10s %12s %22s %20s %14s\n", "products", "window ms", "worst delay, build ms",
                "worst delay, after", "peak MiB");
    for (int n : counts) {
        const StartFigures figures = timeToResponsiveWindow(n);
        std::printf("%10d %12lld %22.1f %20.1f %14.1f\n", n, static_cast<long long>(figures.windowMs),
                    figures.buildDelayMs, figures.afterDelayMs, processFigures().peakKiB / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
