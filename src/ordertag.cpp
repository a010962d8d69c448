/*
 * Reads and writes the order tag, a run of length-prefixed Latin-1 fields. The first field, the
 * process, decides which fields follow, so parseOrderTag() and serializeOrderTag() must keep the
 * same order, stream version and byte order. readOrderTag() parses the platform's tag window and
 * logs the result when the process is a known one.
 */
#include "ordertag.h"

#include "logging.h"
#include "platform/platform.h"

#include <QDataStream>
#include <QIODevice>

namespace {

const QString orv = QStringLiteral("ORV");
const QString vema = QStringLiteral("VEMA");

// Cuts a field at its first zero byte: "abc" followed by two zeros gives "abc". A field without
// one is taken whole.
QString fieldText(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

OrderTag parseOrderTag(QByteArrayView window)
{
    // Read in place: fromRawData does not copy the window out of the image.
    const QByteArray bytes = QByteArray::fromRawData(window.data(), window.size());
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);

    // Once a read fails the stream keeps its error status, so this and every later field come back
    // empty.
    const auto next = [&stream]() -> QString {
        if (stream.status() != QDataStream::Ok)
            return QString();
        QByteArray field;
        stream >> field;
        return stream.status() == QDataStream::Ok ? fieldText(field) : QString();
    };

    OrderTag tag;
    tag.process = next();
    if (tag.process == orv) {
        tag.id = next();
        tag.code = next();
        tag.server = next();
    } else if (tag.process == vema) {
        // This kind carries no code; reading one here would take the server for it.
        tag.id = next();
        tag.server = next();
    }
    return tag;
}

QByteArray serializeOrderTag(const OrderTag &tag)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
    // "ORV" becomes the length 00 00 00 03 and then its three bytes. An unknown process is written
    // alone.
    stream << tag.process.toLatin1();
    if (tag.process == orv)
        stream << tag.id.toLatin1() << tag.code.toLatin1() << tag.server.toLatin1();
    else if (tag.process == vema)
        stream << tag.id.toLatin1() << tag.server.toLatin1();
    return bytes;
}

OrderTag readOrderTag(QByteArrayView window)
{
    const OrderTag tag = parseOrderTag(window);
    if (tag.process != orv && tag.process != vema)
        return tag;
    LOG_DEBUG << "Extracted tagging values";
    LOG_DEBUG << " * process: " << tag.process;
    LOG_DEBUG << " * id: " << tag.id;
    // The code appears in the log only as asterisks, one per character.
    if (tag.process == orv)
        LOG_DEBUG << " * code: " << QString(tag.code.size(), QLatin1Char('*'));
    LOG_DEBUG << " * server: " << tag.server;
    return tag;
}

OrderTag readOrderTag()
{
    const auto *window = reinterpret_cast<const char *>(platform::tagWindow());
    return readOrderTag(QByteArrayView(window, platform::TagWindowSize));
}
