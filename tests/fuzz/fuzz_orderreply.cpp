// The order reply as the window reads it: the head, then either the error
// answer and its message, or the order and every product and file record, for
// as long as the stream holds more.
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QDataStream in(body);
    OrderReply::prepare(in);
    const OrderReply::Head head = OrderReply::Head::read(in);

    if (head.magic == OrderReply::ErrorMagic) {
        const OrderReply::ErrorAnswer answer = OrderReply::ErrorAnswer::read(in);
        const OrderReply::Message message = OrderReply::messageFor(answer);
        FUZZ_CHECK(!message.informativeText.isEmpty());
        return 0;
    }
    if (head.magic != OrderReply::OrderMagic)
        return 0;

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
    return 0;
}
