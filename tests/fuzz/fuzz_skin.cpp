// The skin's style sheet as the window handles it: the reply body as text, the
// declarations it may keep, its image tokens, the names that may be cached, the rewrite to cached files.
#include "core/skin/skinstylesheet.h"
#include "fuzzsupport.h"

#include <QByteArray>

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
    const QString text = skin::styleSheetText(body);
    FUZZ_CHECK(!text.contains(QChar(0)));

    // What the skin may not do goes, and nothing comes in its place.
    const QString look = skin::lookOnly(text, [](const QString &dropped) { FUZZ_CHECK(!dropped.isEmpty()); });
    // Only the closing brace of a rule the sheet left open comes in.
    FUZZ_CHECK(look.size() <= text.size() + 1);
    // What the window takes away later (sizes, refused images) only goes.
    FUZZ_CHECK(skin::withoutSizes(look).size() <= look.size());
    FUZZ_CHECK(skin::withoutImages(look, [](const QString &) { return true; }).size() <= look.size());

    int tokens = 0;
    QStringList names = skin::imageNames(text, [&tokens](const QString &name) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(QLatin1Char('@')));
        ++tokens;
    });
    FUZZ_CHECK(names.size() <= tokens);

    // Every name requested stays inside the cache folder.
    for (QString name = skin::takeNextImage(names); !name.isEmpty(); name = skin::takeNextImage(names)) {
        FUZZ_CHECK(skin::isCacheableName(name));
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        FUZZ_CHECK(name != QLatin1String(".") && !name.contains(QLatin1String("..")));
    }

    // A folder that a replacement pattern would misread; only names that
    // may be cached become references.
    int cacheable = 0;
    skin::imageNames(text, [&cacheable](const QString &name) { cacheable += skin::isCacheableName(name) ? 1 : 0; });
    const QString folder = QStringLiteral("/cache/$1/\\1");
    const QString rewritten = skin::rewriteImages(text, folder);
    FUZZ_CHECK(rewritten.count(QStringLiteral("url(\"/cache/$1/\\1/")) >= cacheable);
    return 0;
}
