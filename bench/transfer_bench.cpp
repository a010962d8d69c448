// Fetches a large file from nginx on loopback through the file transfer,
// then checks it again as a resume would, and puts curl and sha1sum on the
// same file beside it.
//
//   transfer_bench [--size MiB] [--block KiB] [--dir PATH]
#include "core/host/appidentity.h"
#include "core/order/filerecord.h"
#include "core/log/logging.h"
#include "gui/productfile.h"
#include "support/nginxserver.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>

namespace {

qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void row(const char *what, double seconds, qint64 bytes, qint64 rssKiB)
{
    std::printf("| %-28s | %8.2f | %8.1f | %s |\n", what, seconds, bytes / 1048576.0 / seconds,
                rssKiB >= 0 ? qPrintable(QString::number(rssKiB / 1024.0, 'f', 1)) : "n/a");
}

double timeCommand(const QString &program, const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 sizeMiB = 1024, blockKiB = 1024;
    QString base;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--size"))
            sizeMiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--block"))
            blockKiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--dir"))
            base = args.at(i + 1);
    }
    const qint64 size = sizeMiB * 1048576 + 12345;
    const qint64 blockSize = blockKiB * 1024;

    QTemporaryDir work(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/orvane-bench-XXXXXX")
                                      : base + QStringLiteral("/orvane-bench-XXXXXX"));
    QDir(work.path()).mkpath(QStringLiteral("www/files"));
    QDir(work.path()).mkpath(QStringLiteral("downloads"));
    logging::open(work.path()); // as the program does: every line to "log.txt"
    const QString source = work.filePath(QStringLiteral("www/files/big.bin"));

    // The file and its digests, one block at a time.
    QList<QByteArray> digests;
    {
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(blockSize, Qt::Uninitialized);
        quint64 x = 88172645463325252ull;
        for (qint64 pos = 0; pos < size; pos += blockSize) {
            const qint64 n = qMin(blockSize, size - pos);
            for (qint64 i = 0; i + 8 <= n; i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                memcpy(block.data() + i, &x, 8);
            }
            out.write(block.constData(), n);
            digests << QCryptographicHash::hash(QByteArrayView(block.constData(), n), QCryptographicHash::Sha1);
        }
    }

    NginxServer nginx;
    if (!nginx.start(work.filePath(QStringLiteral("www")))) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.error()));
        return 1;
    }
    setServerHosts(QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1"));

    FileRecord record;
    record.name = QStringLiteral("big.bin");
    record.urls = {nginx.url(QStringLiteral("/files/big.bin"))};
    record.checksums = DigestList::encode(int(blockSize), digests);
    record.size = size;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_6);
        record.write(stream);
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_6);
    QTreeWidget tree;
    tree.setColumnCount(7);
    QObject window;
    ProductFile file(in, new QTreeWidgetItem(new QTreeWidgetItem(&tree)), &window);
    QSignalSpy finished(&file, &ProductFile::finished);
    const QDir downloads(work.filePath(QStringLiteral("downloads")));

    std::printf("%lld MiB file, %lld KiB blocks, nginx on loopback\n\n", sizeMiB, blockKiB);
    std::printf("| %-28s | %8s | %8s | %s |\n", "what", "seconds", "MB/s", "peak RSS MiB");
    std::printf("|%s|%s|%s|%s|\n", "------------------------------", "----------", "----------", "------");

    resetPeakRss();
    QElapsedTimer clock;
    clock.start();
    file.startDownload(downloads);
    if (!QTest::qWaitFor([&]() { return !finished.isEmpty(); }, 3600000) || !finished.first().first().toBool()) {
        std::fprintf(stderr, "download failed\n");
        return 1;
    }
    row("engine: download", clock.elapsed() / 1000.0, size, peakRssKiB());

    finished.clear();
    resetPeakRss();
    clock.restart();
    file.startDownload(downloads);
    if (!QTest::qWaitFor([&]() { return !finished.isEmpty(); }, 3600000) || file.doneBlocks() != file.blocks()) {
        std::fprintf(stderr, "check failed\n");
        return 1;
    }
    row("engine: check on disk", clock.elapsed() / 1000.0, size, peakRssKiB());

    const QString target = downloads.filePath(QStringLiteral("big.bin"));
    const double curl = timeCommand(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                             target + QStringLiteral(".curl"),
                                                             nginx.url(QStringLiteral("/files/big.bin"))});
    if (curl > 0)
        row("curl -o (same server)", curl, size, -1);
    const double sha1 = timeCommand(QStringLiteral("sha1sum"), {target});
    if (sha1 > 0)
        row("sha1sum (same file)", sha1, size, -1);
    return 0;
}
