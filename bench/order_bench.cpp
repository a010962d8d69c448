// Time to a responsive window for an order of N products: builds the order
// reply with ordertool's encoding (one small file per product), serves it on
// a loopback port, opens the window offscreen and measures from the query
// until the list holds every product and the event loop answers again.
//   order_bench 100 1000 5000
#include "core/order/ordertag.h"
#include "gui/downloadmanager.h"
#include "gui/product.h"
#include "orderbuilder.h"
#include "support/scriptedserver.h"
#include "support/windowtestenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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

// Milliseconds from the query to a list of every product with the event loop
// answering; -1 when the list never became whole.
qint64 timeToResponsiveWindow(int products)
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

    QElapsedTimer clock;
    clock.start();
    window.queryServers();
    if (!QTest::qWaitFor([&]() { return window.productList().size() == products; }, 3600 * 1000))
        return -1;
    // Two turns of the loop: whatever the list's build left queued (layout,
    // paint) has run once the second one fires.
    for (int turn = 0; turn < 2; ++turn) {
        bool answered = false;
        QTimer::singleShot(0, &window, [&answered]() { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return clock.elapsed();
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
    for (int i = 1; i < argc; ++i)
        counts << QByteArray(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {100, 1000, 5000};
    std::printf("%10s %12s\n", "products", "window ms");
    for (int n : counts) {
        std::printf("%10d %12lld\n", n, static_cast<long long>(timeToResponsiveWindow(n)));
        std::fflush(stdout);
    }
    return 0;
}
