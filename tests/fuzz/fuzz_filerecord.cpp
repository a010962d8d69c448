// One file record from its stream form, its digest list and the block
// geometry that list fixes. The same bytes are also read as digest list text.
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "fuzzsupport.h"

#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietMessages();
    return 0;
}

namespace {

void checkList(const DigestList &list)
{
    FUZZ_CHECK(list.rawSize >= 0);
    if (list.rawSize < DigestList::HeaderSize) {
        FUZZ_CHECK(list.blockCount() == 0);
        return;
    }
    FUZZ_CHECK(list.blockCount() == (list.rawSize - DigestList::HeaderSize) / DigestList::DigestSize);
    FUZZ_CHECK(list.packed.size() == qsizetype(list.blockCount()) * DigestList::DigestSize);
    QList<QByteArray> digests;
    for (int i = 0; i < list.blockCount(); ++i)
        digests << list.digest(i).toByteArray();
    // What decodes encodes back to the same list.
    const DigestList again = DigestList::decode(DigestList::encode(list.blockSize, digests));
    FUZZ_CHECK(again.blockSize == list.blockSize);
    FUZZ_CHECK(again.packed == list.packed);
    FUZZ_CHECK(again.listDigestMatches);
}

void checkGeometry(const FileRecord &record, const DigestList &list)
{
    if (!recordProblem(record, list).isEmpty())
        return;
    const qint64 blocks = blocksForSize(record.size, list.blockSize);
    FUZZ_CHECK(blocks == list.blockCount());
    if (blocks == 0)
        return;
    // The last block starts inside the file and reaches its end.
    const qint64 last = blockOffset(blocks - 1, list.blockSize);
    FUZZ_CHECK(last >= 0 && last < record.size);
    FUZZ_CHECK(record.size - last <= list.blockSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    QDataStream in(bytes);
    OrderReply::prepare(in);
    const FileRecord record = FileRecord::read(in);
    const DigestList list = DigestList::decode(record.checksums);
    checkList(list);
    checkGeometry(record, list);
    record.fileId();

    const DigestList raw = DigestList::decode(QString::fromLatin1(bytes));
    checkList(raw);
    return 0;
}
