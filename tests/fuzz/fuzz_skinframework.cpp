// The skin filter against the framework's own reading: a sheet goes through
// the filter and the image rewrite, then is set for the whole application
// over widgets named as the window's; the framework may change nothing but
// the look, and may be pointed to no file outside the cache.
#include "core/skin/skinstylesheet.h"
#include "fuzzsupport.h"
#include "support/skinoracle.h"

#include <QApplication>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::quietMessages();
    static int count = 1;
    static char *arguments[] = {(*argv)[0], nullptr};
    Q_UNUSED(argc);
    new QApplication(count, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString folder = QStringLiteral("/cache/orvane");
    const QString kept = skin::rewriteImages(skin::lookOnly(skin::styleSheetText(body)), folder);
    FUZZ_CHECK(skinoracle::foreignReferences(kept, folder).isEmpty());
    const QStringList written = skinoracle::writtenProperties(kept);
    if (!written.isEmpty()) {
        std::fprintf(stderr, "sheet: %s\nwritten: %s\n", qPrintable(kept), qPrintable(written.join(QLatin1Char('\n'))));
        fuzz::fail("the framework wrote a property");
    }
    return 0;
}
