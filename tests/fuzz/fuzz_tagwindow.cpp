// The order tag window of the executable, as bytes; what parses writes back
// to a window that parses to the same tag.
#include "core/order/ordertag.h"
#include "core/order/ordertagwindow.h"
#include "fuzzsupport.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // This parser takes the raw pointer and length; the one further down takes a view of the same
    // bytes.
    const OrderTagFields fields = parseOrderTagWindow(data, size);
    // No field may carry a NUL or be longer than the window it was read from.
    for (const std::string *field : {&fields.process, &fields.id, &fields.code, &fields.server})
        FUZZ_CHECK(field->find('\0') == std::string::npos && field->size() <= size);
    // An unknown process name must leave the other three fields empty.
    if (fields.process != "ORV" && fields.process != "VEMA")
        FUZZ_CHECK(fields.id.empty() && fields.code.empty() && fields.server.empty());
    if (fields.process == "VEMA")
        FUZZ_CHECK(fields.code.empty());

    const OrderTag tag = parseOrderTag(QByteArrayView(data, qsizetype(size)));
    const QByteArray written = serializeOrderTag(tag);
    const OrderTag again = parseOrderTag(written);
    FUZZ_CHECK(again.process == tag.process);
    // Only these two names promise that id, code and server survive the round trip; for other tags
    // just the process is compared.
    if (tag.process == QLatin1String("ORV") || tag.process == QLatin1String("VEMA")) {
        FUZZ_CHECK(again.id == tag.id);
        FUZZ_CHECK(again.code == tag.code);
        FUZZ_CHECK(again.server == tag.server);
    }
    return 0;
}
