/*
 * Turns a folder tree into the bytes of an order reply, and an error answer into the bytes of an
 * error reply. The optional side file has to be read first: it fills the options with texts and
 * properties that the builder then looks up by product and by "product/file". The builder hashes
 * each file block by block and writes a head, then each product followed by its files, into one
 * stream. Sizes and counts stand before the items they cover, so a product's files are gathered
 * before its record is written.
 */
#include "orderbuilder.h"

#include "core/order/filerecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

bool readOrderSideFile(const QString &dir, OrderOptions *options, QString *error)
{
    QFile file(QDir(dir).filePath(QStringLiteral("order.json")));
    // The side file is optional: without it the options stay as they are and the call succeeds.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Catches both broken JSON and valid JSON with something else, such as an array, at the top.
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(file.fileName(), parseError.errorString());
        return false;
    }
    // toObject() gives an empty object for a missing value or one of another type, here and below,
    // so the loops then have nothing to do.
    const QJsonObject products = document.object().value(QStringLiteral("products")).toObject();
    for (auto product = products.begin(); product != products.end(); ++product) {
        const QJsonObject entry = product.value().toObject();
        if (entry.contains(QStringLiteral("extra")))
            options->extraTexts.insert(product.key(), entry.value(QStringLiteral("extra")).toString());
        const QJsonObject files = entry.value(QStringLiteral("files")).toObject();
        for (auto f = files.begin(); f != files.end(); ++f) {
            QMap<QString, QString> props;
            const QJsonObject values = f.value().toObject();
            // toString() gives an empty string for a value that is not text, so an id has to be
            // quoted: "101", not 101.
            for (auto v = values.begin(); v != values.end(); ++v)
                props.insert(v.key(), v.value().toString());
            // The key, such as "Game/setup.exe", must be joined just as buildOrderReply joins it
            // for its lookup. An entry for a file that is not in the folder is never looked up.
            options->properties.insert(product.key() + QLatin1Char('/') + f.key(), props);
        }
    }
    return true;
}

namespace {

bool digestFile(const QString &path, int blockSize, QList<QByteArray> *digests, qint64 *size, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *size = file.size();
    // Needs no initial content, since only the bytes that read() has filled are hashed.
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), blockSize);
        if (got < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        if (got == 0)
            break;
        // The view is cut to the bytes read, so the last block may be short: 2500000 bytes in
        // blocks of 1048576 give two full digests and one over 402848 bytes. An empty file gives
        // no digests.
        digests->append(QCryptographicHash::hash(QByteArrayView(block.constData(), got), QCryptographicHash::Sha1));
    }
    return true;
}

} // namespace

bool buildOrderReply(const QString &dir, const OrderOptions &options, QByteArray *reply, QString *error)
{
    if (options.blockSize <= 0) {
        *error = QStringLiteral("the block size must be above 0");
        return false;
    }
    const QDir root(dir);
    if (!root.exists()) {
        *error = QStringLiteral("%1 is not a folder").arg(dir);
        return false;
    }
    // Sorted by name, as the files are below, so the order of the records does not depend on the
    // file system.
    const QStringList products = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);

    // Writes straight into reply, so after a later failure it holds whatever was written so far.
    // Use it only when the result is true.
    QDataStream out(reply, QIODevice::WriteOnly);
    OrderReply::prepare(out);
    OrderReply::Head{OrderReply::OrderMagic, 0}.write(out);
    // The count comes from the list the loop below walks. Skipping a product there would make the
    // head announce more products than follow.
    OrderReply::OrderHead{options.skinEnabled, QString(), quint64(products.size())}.write(out);

    for (const QString &productName : products) {
        // Joined by hand: QDir::filePath takes a name that starts with ":" for
        // a resource path and drops the folder.
        const QDir productDir(root.path() + QLatin1Char('/') + productName);
        const QStringList files = productDir.entryList(QDir::Files, QDir::Name);
        // Collected first, because the product record holds their total size and number and goes
        // out before them.
        QList<FileRecord> records;
        qint64 productSize = 0;
        for (const QString &fileName : files) {
            FileRecord record;
            record.name = fileName;
            QList<QByteArray> digests;
            if (!digestFile(productDir.path() + QLatin1Char('/') + fileName, options.blockSize, &digests, &record.size, error))
                return false;
            record.checksums = DigestList::encode(options.blockSize, digests);
            // Each name is encoded by itself, so "My Game" becomes "My%20Game" while the slashes
            // between the parts stay.
            record.urls = {options.baseUrl + QLatin1Char('/')
                           + QString::fromLatin1(QUrl::toPercentEncoding(productName)) + QLatin1Char('/')
                           + QString::fromLatin1(QUrl::toPercentEncoding(fileName))};
            // A file without an entry in the side file gets an empty map.
            record.properties = options.properties.value(productName + QLatin1Char('/') + fileName);
            productSize += record.size;
            records << record;
        }
        OrderReply::ProductRecord{productName, productSize, options.extraTexts.value(productName),
                                  quint64(records.size())}
            .write(out);
        for (const FileRecord &record : std::as_const(records))
            record.write(out);
    }
    // The stream keeps its first error, so one check here covers the writes above.
    return out.status() == QDataStream::Ok;
}

// Starts like an order reply, with the same prepare() and head, but with ErrorMagic in the head
// and the answer right after it.
QByteArray buildErrorReply(const OrderReply::ErrorAnswer &answer)
{
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    OrderReply::prepare(out);
    OrderReply::Head{OrderReply::ErrorMagic, 0}.write(out);
    answer.write(out);
    return reply;
}
