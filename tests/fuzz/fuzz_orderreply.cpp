// The order reply as the window reads it: the head, then either the error
// answer and its message, or the order and every product and file record, for
// as long as the stream holds more. A build with a signing key first checks
// the signature trailer and reads only the signed body; the seeds
// "signed-*" are signed with the key below (its private half is not kept)
// for the query ORV/12345678/AB12CD34/0001 until 2099.
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "core/order/replysignature.h"
#include "fuzzsupport.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietMessages();
    return 0;
}

namespace {

const QByteArray signingKey = "-----BEGIN PUBLIC KEY-----\n"
                              "MCowBQYDK2VwAyEA3582oj+VvFymGbX4v1jstKfAYiJuKYZfnZmjAHS52wQ=\n"
                              "-----END PUBLIC KEY-----\n";

void decode(const QByteArray &body)
{
    QDataStream in(body);
    OrderReply::prepare(in);
    const OrderReply::Head head = OrderReply::Head::read(in);

    if (head.magic == OrderReply::ErrorMagic) {
        const OrderReply::ErrorAnswer answer = OrderReply::ErrorAnswer::read(in);
        const OrderReply::Message message = OrderReply::messageFor(answer);
        FUZZ_CHECK(!message.informativeText.isEmpty());
        return;
    }
    if (head.magic != OrderReply::OrderMagic)
        return;

    const OrderReply::OrderHead order = OrderReply::OrderHead::read(in);
    for (quint64 p = 0; p < order.productCount && OrderReply::canReadMore(in); ++p) {
        const qint64 before = in.device()->pos();
        const OrderReply::ProductRecord product = OrderReply::ProductRecord::read(in);
        for (quint64 f = 0; f < product.fileCount && OrderReply::canReadMore(in); ++f) {
            const FileRecord record = FileRecord::read(in);
            const DigestList list = DigestList::decode(record.checksums);
            const QString problem = recordProblem(record, list);
            record.fileId();
            if (problem.isEmpty())
                FUZZ_CHECK(blocksForSize(record.size, list.blockSize) == list.blockCount());
        }
        // Every record takes bytes or ends the stream: the loops always end.
        FUZZ_CHECK(in.device()->pos() > before || in.status() != QDataStream::Ok);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    decode(reply); // a build without a key

    static const QString query = QStringLiteral("ORV/12345678/AB12CD34/0001");
    static const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    const ReplySignature::Checked checked = ReplySignature::check(reply, signingKey, query, now);
    if (!checked.accepted()) {
        FUZZ_CHECK(checked.body.isEmpty());
        return 0;
    }
    // Only the seeds' own bytes carry a good signature: the body is all but the trailer.
    FUZZ_CHECK(reply.size() == checked.body.size() + query.size() + ReplySignature::FixedTrailerSize);
    FUZZ_CHECK(reply.startsWith(checked.body));
    decode(checked.body);
    return 0;
}
