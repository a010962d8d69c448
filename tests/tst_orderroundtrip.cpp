// Random orders written by "ordertool order" and read back the way the window
// reads the reply: the same products, files, sizes, texts, properties and
// block digests. The seed is printed; ORVANE_SEED=<n> replays a run.
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "support/testseed.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct ExpectedFile {
    QByteArray bytes;
    QMap<QString, QString> properties;
};

// Files are held by name, so the comparison looks them up and does not depend on the order in
// which the reply lists them.
struct ExpectedProduct {
    QString extra;
    QMap<QString, ExpectedFile> files;
};

// What the reply says, read as DownloadManager, Product and ProductFile read it.
struct ReadFile {
    FileRecord record;
    DigestList list;
};
struct ReadProduct {
    OrderReply::ProductRecord record;
    QList<ReadFile> files;
};

class OrderGenerator
{
public:
    // One seeded generator feeds every name, size, byte and option, so a replay holds as long as
    // the draws come in the same order. An extra draw anywhere shifts all that follow it.
    explicit OrderGenerator(quint32 seed) : m_random(seed) {}

    int below(int n) { return int(m_random.bounded(n)); }

    // Names a file system takes: no "/", no zero, no leading dot (the tool,
    // like a file manager, passes over hidden files), at most 255 bytes.
    QString name()
    {
        // Pieces that a path, a URL or a text conversion could change: "#" and "?" end the path of
        // a URL, "%20" must come back as three characters and not as a space, and the emoji takes
        // two UTF-16 units but four UTF-8 bytes.
        static const QStringList pieces = {
            QStringLiteral("setup"), QStringLiteral(" "), QStringLiteral("."), QStringLiteral(","),
            QStringLiteral(";"), QStringLiteral("\\"), QStringLiteral(":"), QStringLiteral("%20"),
            QStringLiteral("#"), QStringLiteral("?"), QStringLiteral("&"), QStringLiteral("+"),
            QStringLiteral("'\""), QStringLiteral("Été"), QStringLiteral("日本語"), QStringLiteral("Ωμέγα"),
            QStringLiteral("😀"), QStringLiteral("\u202e"), QStringLiteral("CON"), QStringLiteral("a b"),
            QStringLiteral("-"), QStringLiteral("_"), QStringLiteral("~"), QStringLiteral("[1]")};
        QString text;
        // One name in eight, on average. The longest piece has 10 bytes, so the loop ends at 240
        // to 249 bytes and the "n" that may be put in front still fits.
        if (below(8) == 0) {
            // Very long: as many bytes as a name may hold.
            while (text.toUtf8().size() < 240)
                text += pieces.at(below(int(pieces.size())));
        } else {
            const int count = 1 + below(5);
            for (int i = 0; i < count; ++i)
                text += pieces.at(below(int(pieces.size())));
        }
        while (text.toUtf8().size() > 255)
            text.chop(1);
        // "." and ".." would name folders, and a name of blanks is trimmed to nothing; the prefix
        // turns them into "n.", "n.." and "n ".
        if (text.startsWith(QLatin1Char('.')) || text.trimmed().isEmpty())
            text.prepend(QLatin1Char('n'));
        return text;
    }

    // Texts that only travel in the reply may also be empty.
    QString text() { return below(4) == 0 ? QString() : name(); }

    QByteArray bytes(qint64 size)
    {
        QByteArray data(size, Qt::Uninitialized);
        // One draw per byte, of which the low eight bits are kept. The file's size therefore
        // decides where the generator stands afterwards.
        for (qint64 i = 0; i < size; ++i)
            data[i] = char(m_random.generate());
        return data;
    }

    qint64 size()
    {
        // One in five is empty, one in five has 1 to 64 bytes, the rest have up to 299999. With
        // blocks of 1000 bytes that makes up to 300 blocks, with blocks of 1 MiB at most one.
        switch (below(5)) {
        case 0: return 0;
        case 1: return 1 + below(64);
        default: return below(300000);
        }
    }

    int blockSize()
    {
        // 1000 and 4099 are no powers of two, so code that counts on one shows up. The 7 in the
        // draw must match the length of this list.
        static const int sizes[] = {1 << 10, 4096, 16384, 65536, 1 << 20, 1000, 4099};
        return sizes[below(7)];
    }

private:
    QRandomGenerator m_random;
};

QList<ReadProduct> readReply(const QByteArray &reply, bool *orderMagic)
{
    QDataStream in(reply);
    OrderReply::prepare(in);
    *orderMagic = OrderReply::Head::read(in).magic == OrderReply::OrderMagic;
    // Read even after a wrong magic; the caller checks orderMagic before it looks at the products.
    const OrderReply::OrderHead head = OrderReply::OrderHead::read(in);
    QList<ReadProduct> products;
    // The counts come from the reply itself, so canReadMore() is asked before each record. A loop
    // that ends early leaves fewer products, which the caller's count comparison reports.
    for (quint64 i = 0; i < head.productCount && OrderReply::canReadMore(in); ++i) {
        ReadProduct product{OrderReply::ProductRecord::read(in), {}};
        for (quint64 f = 0; f < product.record.fileCount && OrderReply::canReadMore(in); ++f) {
            const FileRecord record = FileRecord::read(in);
            product.files.append({record, DigestList::decode(record.checksums)});
        }
        products.append(product);
    }
    return products;
}

} // namespace

class TestOrderRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void randomOrders();
};

// Each round draws an order, writes it to disk while noting what is expected, runs the tool on it
// as a separate process and compares the reply with the notes.
void TestOrderRoundTrip::randomOrders()
{
    const quint32 seed = testSeed();
    qInfo("round trip seed %u (ORVANE_SEED=%u replays it)", seed, seed);
    OrderGenerator random(seed);
    const QString replay = QStringLiteral(" [seed %1]").arg(seed);

    for (int round = 0; round < 12; ++round) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("order"));
        QMap<QString, ExpectedProduct> expected;
        QJsonObject jsonProducts;
        // The first round has 1 to 5 products, since it needs one for the ":" name; the others
        // have 0 to 4, so an empty order can occur.
        const int productCount = (round == 0) + random.below(5);
        for (int p = 0; p < productCount; ++p) {
            // A leading ":" once per run: Qt reads such a path as a resource.
            const QString productName = (round == 0 && p == 0 ? QStringLiteral(":") : QString()) + random.name();
            // A name drawn twice would be the same folder and the same entry of
            // the order's JSON, which keeps only the second product's files.
            if (expected.contains(productName))
                continue;
            ExpectedProduct &product = expected[productName];
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + productName));
            QJsonObject jsonProduct;
            if (random.below(2)) {
                // May be empty, which has to read back like a product without the key: both
                // compare equal to a default QString.
                product.extra = random.text();
                jsonProduct.insert(QStringLiteral("extra"), product.extra);
            }
            QJsonObject jsonFiles;
            const int fileCount = random.below(4);
            for (int f = 0; f < fileCount; ++f) {
                const QString fileName = random.name();
                // A name drawn twice reuses its entry: the new bytes replace the old here and,
                // through WriteOnly, on disk, while the properties of both draws are merged and
                // written to the JSON together.
                ExpectedFile &file = product.files[fileName];
                file.bytes = random.bytes(random.size());
                QFile out(root + QLatin1Char('/') + productName + QLatin1Char('/') + fileName);
                QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(out.fileName() + replay));
                QCOMPARE(out.write(file.bytes), qint64(file.bytes.size()));
                const int propertyCount = random.below(4);
                for (int k = 0; k < propertyCount; ++k) {
                    static const QStringList keys = {QStringLiteral("file_id"), QStringLiteral("desc")};
                    const QString key = random.below(2) ? keys.at(random.below(2)) : random.name();
                    file.properties.insert(key, key == keys.first() ? QString::number(random.below(1 << 30))
                                                                     : random.text());
                }
                // A file without properties has no entry in the JSON, yet the reply must still
                // list it, from the folder.
                if (!file.properties.isEmpty()) {
                    QJsonObject jsonProperties;
                    for (auto it = file.properties.cbegin(); it != file.properties.cend(); ++it)
                        jsonProperties.insert(it.key(), it.value());
                    jsonFiles.insert(fileName, jsonProperties);
                }
            }
            jsonProduct.insert(QStringLiteral("files"), jsonFiles);
            jsonProducts.insert(productName, jsonProduct);
        }
        // With no products nothing has made the folder yet, and opening order.json in it would
        // fail.
        QDir().mkpath(root);
        QFile side(root + QStringLiteral("/order.json"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write(QJsonDocument(QJsonObject{{QStringLiteral("products"), jsonProducts}}).toJson());
        side.close();

        const int blockSize = random.blockSize();
        const QString baseUrl = QStringLiteral("http://127.0.0.1:8080/files");
        const QString out = dir.filePath(QStringLiteral("reply.bin"));
        QProcess tool;
        tool.start(QStringLiteral(ORDERTOOL_PATH),
                   {QStringLiteral("order"), root, out, QStringLiteral("--base-url"), baseUrl,
                    QStringLiteral("--block-size"), QString::number(blockSize)});
        QVERIFY2(tool.waitForFinished(60000), qPrintable(replay));
        QVERIFY2(tool.exitCode() == 0, qPrintable(QString::fromLocal8Bit(tool.readAllStandardError()) + replay));
        QFile replyFile(out);
        QVERIFY(replyFile.open(QIODevice::ReadOnly));

        bool orderMagic = false;
        const QList<ReadProduct> products = readReply(replyFile.readAll(), &orderMagic);
        QVERIFY2(orderMagic, qPrintable(replay));
        QCOMPARE(products.size(), expected.size());
        for (const ReadProduct &product : products) {
            const QString where = product.record.name + replay;
            QVERIFY2(expected.contains(product.record.name), qPrintable(where));
            const ExpectedProduct &want = expected.value(product.record.name);
            QVERIFY2(product.record.extraText == want.extra, qPrintable(where));
            QVERIFY2(product.files.size() == want.files.size(),
                     qPrintable(where + QStringLiteral(" %1 files, %2 expected: ").arg(product.files.size()).arg(want.files.size()) + QStringList(want.files.keys()).join(QLatin1Char('|'))));
            qint64 productSize = 0;
            for (const ReadFile &file : product.files) {
                const QString fileWhere = product.record.name + QLatin1Char('/') + file.record.name + replay;
                QVERIFY2(want.files.contains(file.record.name), qPrintable(fileWhere));
                const ExpectedFile &wantFile = want.files.value(file.record.name);
                QVERIFY2(file.record.size == wantFile.bytes.size(), qPrintable(fileWhere));
                QVERIFY2(file.record.properties == wantFile.properties, qPrintable(fileWhere));
                QVERIFY2(file.record.urls.size() == 1, qPrintable(fileWhere));
                const QUrl url(file.record.urls.first());
                // Decoding must give back the plain name, so a "%20" in it has to travel as
                // "%2520". The two-argument arg() fills both places in one pass and does not take
                // a "%20" from a name for a place marker.
                QVERIFY2(url.isValid() && url.path(QUrl::FullyDecoded)
                             == QStringLiteral("/files/%1/%2").arg(product.record.name, file.record.name),
                         qPrintable(fileWhere));
                QVERIFY2(recordProblem(file.record, file.list).isEmpty(), qPrintable(fileWhere));
                QVERIFY2(file.list.listDigestMatches && file.list.blockSize == blockSize, qPrintable(fileWhere));
                for (int b = 0; b < file.list.blockCount(); ++b) {
                    // mid() stops at the end of the data, so the last block may be short and is
                    // hashed without padding: 10000 bytes in blocks of 4096 give 4096, 4096 and
                    // 1808.
                    const QByteArray block = wantFile.bytes.mid(blockOffset(b, blockSize), blockSize);
                    QVERIFY2(file.list.digest(b) == QCryptographicHash::hash(block, QCryptographicHash::Sha1),
                             qPrintable(fileWhere + QStringLiteral(" block %1").arg(b)));
                }
                productSize += file.record.size;
            }
            // A product's size is the sum of its files, 0 when it has none.
            QVERIFY2(product.record.size == productSize, qPrintable(where));
        }
    }
}

QTEST_GUILESS_MAIN(TestOrderRoundTrip)
#include "tst_orderroundtrip.moc"
