/*
 * Turns image dimensions into pixel counts and checks them against a per-image limit and a running
 * total. The pixels overloads give a count or -1, which admit takes as it is; only a Fits verdict
 * changes the total.
 */
#include "core/skin/imagebudget.h"

#include <QList>

#include <cmath>
#include <limits>

ImageBudget::ImageBudget(qint64 perImage, qint64 total)
    : imageLimit(qMax<qint64>(0, perImage)), totalLimit(qMax<qint64>(0, total))
{
}

ImageBudget ImageBudget::forScreen(const QSize &available, qreal devicePixelRatio)
{
    const qreal scale = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up so a fractional scale loses no pixel: 1366 wide at 1.25 is 1707.5, giving 1708.
    const qint64 width = qint64(std::ceil(qMax(0, available.width()) * scale));
    const qint64 height = qint64(std::ceil(qMax(0, available.height()) * scale));
    const qint64 screen = width * height;
    return ImageBudget(screen, 2 * screen);
}

qint64 ImageBudget::pixels(const QList<QSize> &images)
{
    // An empty list is unknown, not zero pixels, which admit would let through.
    if (images.isEmpty())
        return -1;
    qint64 sum = 0;
    for (const QSize &size : images) {
        const qint64 one = pixels(size, 1);
        if (one < 0)
            return -1;
        // Both sides are ints: one image is below 2^62, and the sum stops
        // at the largest value.
        sum = one > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max() : sum + one;
    }
    return sum;
}

qint64 ImageBudget::pixels(const QSize &size, qint64 count)
{
    if (!size.isValid() || size.isEmpty() || count < 1)
        return -1;
    const qint64 one = qint64(size.width()) * size.height();
    // Dividing first avoids overflow; one is at least 1 here.
    return count > std::numeric_limits<qint64>::max() / one ? std::numeric_limits<qint64>::max() : one * count;
}

ImageBudget::Verdict ImageBudget::admit(qint64 pixels)
{
    if (pixels < 0)
        return Unmeasured;
    if (pixels > imageLimit)
        return TooLarge;
    // Subtracting cannot go negative, as counted never passes totalLimit, while counted + pixels
    // might overflow.
    if (pixels > totalLimit - counted)
        return OverTotal;
    counted += pixels;
    return Fits;
}
