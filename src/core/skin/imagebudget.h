// What a skin's images may cost once decoded. The framework decodes a style
// sheet's image at four bytes a pixel whatever the size of its file, and
// decodes it again for every widget a rule reaches once it no longer fits the
// pixmap cache: a 100 KB file of 5600 x 5600 pixels became gigabytes. So each
// image is judged by the size its header gives, before the sheet is applied.
//
// One image may have at most the pixels of the screen's available area at
// the screen's scale: the largest the window can be, so a background that
// fills the maximised window still fits, and nothing larger can ever be seen
// whole. The whole skin may have twice that: a background as large as the
// window and as much again for bars, buttons and icons. What cannot be
// measured from its header is refused.
#pragma once

#include <QList>
#include <QSize>
#include <QtGlobal>

class ImageBudget
{
public:
    enum Verdict {
        Fits,       // counted
        Unmeasured, // no size could be read from the file's header
        TooLarge,   // more pixels than one image may have
        OverTotal,  // would take the skin past its total
    };

    ImageBudget(qint64 perImage, qint64 total);
    // For a screen whose available area is available (device-independent
    // pixels) at devicePixelRatio.
    static ImageBudget forScreen(const QSize &available, qreal devicePixelRatio);

    // The pixels of images (every image a file holds), or -1 when one of
    // them has no valid size.
    static qint64 pixels(const QList<QSize> &images);
    // The pixels of count images of one size (the frames of an animation).
    static qint64 pixels(const QSize &size, qint64 count);

    // Judges a file whose images have pixels in all (-1: unknown); counts it
    // when it fits.
    Verdict admit(qint64 pixels);

    qint64 perImage() const { return imageLimit; }
    qint64 total() const { return totalLimit; }
    qint64 used() const { return counted; }

private:
    qint64 imageLimit;
    qint64 totalLimit;
    qint64 counted = 0;
};
