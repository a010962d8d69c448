#include "platform.h"

namespace platform {

struct TagArea {
    unsigned char marker[TagMarkerSize];
    unsigned char window[TagWindowSize];
};

// Reserved in read-only data of every binary; the order system overwrites the
// window behind the marker in a delivered copy. A zero first length reads as
// "no tag".
extern const TagArea orvaneTagArea;
#if defined(__GNUC__)
__attribute__((used))
#endif
const TagArea orvaneTagArea = {
    {'O', 'R', 'V', '-', 'T', 'A', 'G', '-', 'W', 'I', 'N', 'D', 'O', 'W', 0x9a, 0x3c},
    {0},
};

const unsigned char *tagMarker()
{
    return orvaneTagArea.marker;
}

// The compiler sees a constant here; hide where the pointer comes from so that
// reads of the window always go to the bytes in the image, which the tag
// writer changed after linking.
const unsigned char *reservedTagWindow()
{
    const unsigned char *window = orvaneTagArea.window;
#if defined(__GNUC__)
    asm volatile("" : "+r"(window));
#else
    window = *static_cast<const unsigned char *const volatile *>(&window);
#endif
    return window;
}

} // namespace platform
