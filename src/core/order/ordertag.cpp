/*
 * Converts the order tag between the bytes of a tag window and OrderTag, and derives the instance
 * lock's key from it. readOrderTag without arguments passes the executable's own window to the
 * overload that logs, which relies on parseOrderTag and, through it, on parseOrderTagWindow.
 * serializeOrderTag is the way back and has to keep to the same field order.
 */
#include "core/order/ordertag.h"

#include "core/log/logging.h"
#include "core/order/ordertagwindow.h"
#include "platform/platform.h"

#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>

namespace {

const QString orv = QStringLiteral("ORV");
const QString vema = QStringLiteral("VEMA");

QString fieldText(const std::string &bytes)
{
    // Latin-1 maps each byte to one character, so no input fails to decode and toLatin1 in
    // serializeOrderTag restores the same bytes.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

OrderTag parseOrderTag(QByteArrayView window)
{
    // Parsed in place, without copying the window out of the image.
    const OrderTagFields fields = parseOrderTagWindow(reinterpret_cast<const unsigned char *>(window.data()),
                                                      static_cast<std::size_t>(window.size()));
    return OrderTag{fieldText(fields.process), fieldText(fields.id), fieldText(fields.code),
                    fieldText(fields.server)};
}

QByteArray serializeOrderTag(const OrderTag &tag)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
    // A QByteArray is streamed as a 32-bit length and its bytes, just what the window parser
    // expects: "ORV" becomes 0, 0, 0, 3 and the three letters. For an unknown kind nothing
    // follows.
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
    // An untagged window or an unknown kind is returned without a log entry.
    if (tag.process != orv && tag.process != vema)
        return tag;
    LOG_DEBUG << "Extracted tagging values";
    LOG_DEBUG << " * process: " << tag.process;
    LOG_DEBUG << " * id: " << tag.id;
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

QByteArray instanceLockKey(const OrderTag &tag, const QString &applicationFilePath)
{
    // The first word keeps an order's key from equalling a path's, and the line breaks keep
    // process and id apart. Code and server stay out, so copies that differ only there share the
    // lock.
    if (!tag.id.isEmpty())
        return "order\n" + tag.process.toUtf8() + '\n' + tag.id.toUtf8();
    return "path\n" + QFileInfo(applicationFilePath).absoluteFilePath().toUtf8();
}
