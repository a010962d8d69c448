/*
 * Reads and writes the parts of an order reply, words its error answers and builds the address to
 * query. A stream goes through prepare first; then comes Head, whose magic tells an error answer
 * from an order. OrderHead and ProductRecord carry the counts of the records that follow, and
 * canReadMore is the brake for loops over those counts.
 */
#include "core/order/orderreply.h"

#include <QCoreApplication>

namespace OrderReply {

void prepare(QDataStream &stream)
{
    // The version decides how QDataStream encodes Qt types such as QString, so reader and writer
    // must agree on it before the first field.
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
}

Head Head::read(QDataStream &in)
{
    Head head;
    in >> head.magic >> head.reserved;
    return head;
}

void Head::write(QDataStream &out) const
{
    out << magic << reserved;
}

ErrorAnswer ErrorAnswer::read(QDataStream &in)
{
    ErrorAnswer answer;
    in >> answer.code;
    // Only a custom error has these fields on the wire; reading them after another code would run
    // into bytes that are not there and fail the stream.
    if (answer.code == CustomError)
        in >> answer.shownCode >> answer.title >> answer.text;
    return answer;
}

void ErrorAnswer::write(QDataStream &out) const
{
    out << code;
    // Mirrors the condition in read, so an answer written here can be read back.
    if (code == CustomError)
        out << shownCode << title << text;
}

Message messageFor(const ErrorAnswer &answer)
{
    // The window shows these texts, so they are looked up in its context.
    switch (answer.code) {
    case 1:
        return {QCoreApplication::translate("DownloadManager", "Invalid order Id"),
                QCoreApplication::translate("DownloadManager",
                                            "The order id provided by your download manager is invalid, try to "
                                            "download your download manager again."),
                QCoreApplication::translate("DownloadManager", "Error code: 0001")};
    case 2:
        return {QCoreApplication::translate("DownloadManager", "Download expired"),
                QCoreApplication::translate("DownloadManager",
                                            "Your download time has expired, please contact customer support."),
                QCoreApplication::translate("DownloadManager", "Error code: 0002")};
    case 3:
        return {QCoreApplication::translate("DownloadManager", "Canceled order"),
                QCoreApplication::translate("DownloadManager",
                                            "Your order has been canceled and you can't download anymore."),
                QCoreApplication::translate("DownloadManager", "Error code: 0003")};
    case 4:
        return {QCoreApplication::translate("DownloadManager", "Blocked download manager"),
                QCoreApplication::translate("DownloadManager",
                                            "This download manager has been blocked for security reasons. Please "
                                            "redownload your download manager."),
                QCoreApplication::translate("DownloadManager", "Error code: 0004")};
    // Title and text come from the server and are shown untranslated, with shownCode as the number
    // instead of 65535.
    case CustomError:
        return {answer.title, answer.text,
                QCoreApplication::translate("DownloadManager", "Error code: %1").arg(answer.shownCode)};
    // Takes every code without a text of its own: 7 is shown as "Error code: 7", without the zeros
    // of the fixed ones. A code that could not be read is 0 and lands here too.
    default:
        return {QCoreApplication::translate("DownloadManager", "Unknown error"),
                QCoreApplication::translate("DownloadManager",
                                            "An error has occurred while querying the server, please try again "
                                            "later."),
                QCoreApplication::translate("DownloadManager", "Error code: %1").arg(answer.code)};
    }
}

OrderHead OrderHead::read(QDataStream &in)
{
    OrderHead head;
    // The count travels as a signed 64-bit number and is kept unsigned, so -1 becomes 2^64 - 1. A
    // loop must therefore ask canReadMore as well as compare with the count.
    qint64 count = 0;
    in >> head.skinEnabled >> head.unused >> count;
    head.productCount = quint64(count);
    return head;
}

void OrderHead::write(QDataStream &out) const
{
    out << skinEnabled << unused << qint64(productCount);
}

ProductRecord ProductRecord::read(QDataStream &in)
{
    ProductRecord record;
    // Converted like the product count; if the stream ends before it, the count is 0.
    qint64 count = 0;
    in >> record.name >> record.size >> record.extraText >> count;
    record.fileCount = quint64(count);
    return record;
}

void ProductRecord::write(QDataStream &out) const
{
    out << name << size << extraText << qint64(fileCount);
}

bool canReadMore(const QDataStream &in)
{
    // The status catches a record cut in the middle, atEnd a reply that stops right after a whole
    // one. With a count of 1000 and two records present, a loop ends after the second.
    return in.status() == QDataStream::Ok && !in.atEnd();
}

QString queryAddress(const OrderTag &tag, const QString &base, bool maskCode)
{
    if (tag.process == QLatin1String("ORV")) {
        const QString code = maskCode ? QString(tag.code.size(), QLatin1Char('*')) : tag.code;
        // One arg call fills all places in a single pass, so a "%1" inside a field is not replaced
        // in turn.
        return QStringLiteral("%1/pakto.php/%2/%3/%4/%5").arg(base, tag.process, tag.id, code, tag.server);
    }
    // This kind has no code in its address, so maskCode changes nothing here.
    if (tag.process == QLatin1String("VEMA"))
        return QStringLiteral("%1/pakto.php/%2/%3/%4").arg(base, tag.process, tag.id, tag.server);
    return QString();
}

} // namespace OrderReply
