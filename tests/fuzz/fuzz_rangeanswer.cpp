// The server's answer to a block request: its status and Content-Range
// against the run the request asked for. Input: two bytes of status, one of
// whether a range was asked, eight of the first byte asked, then the header.
#include "core/transfer/rangeanswer.h"
#include "fuzzsupport.h"

#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 11)
        return 0;
    // The statuses that matter most often, the rest as they come.
    static const int common[] = {200, 206, 0, 416, 503};
    const int rawStatus = qFromBigEndian<quint16>(data);
    const int status = rawStatus < 0xf000 ? common[rawStatus % 5] : rawStatus & 0x3ff;
    const bool rangeRequested = data[2] & 1;
    const qint64 from = qFromBigEndian<qint64>(data + 3) & 0x7fffffffffffffffLL;
    const QByteArray contentRange(reinterpret_cast<const char *>(data + 11), qsizetype(size - 11));

    const RangeAnswer answer = RangeAnswer::judge(status, contentRange, rangeRequested, from);
    FUZZ_CHECK(answer.skip >= 0);
    FUZZ_CHECK((answer.verdict == RangeAnswer::Refuse) == !answer.reason.isEmpty());
    if (answer.verdict == RangeAnswer::Accept) {
        FUZZ_CHECK(status == 200 || status == 206 || status == 0);
        FUZZ_CHECK(answer.skip == (status == 200 && rangeRequested ? from : 0));
    }
    if (status != 206)
        FUZZ_CHECK(answer.verdict != RangeAnswer::Refuse);
    // A partial answer is only taken when it starts where the request did.
    if (status == 206 && answer.verdict == RangeAnswer::Accept)
        FUZZ_CHECK(contentRange.contains(QByteArray::number(from)));
    return 0;
}
