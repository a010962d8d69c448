// The system stays awake while any file of the program downloads or checks:
// the first transfer that runs asks it not to sleep for idleness, and once
// none has run for a moment (the hand-over from one file to the next is no
// end) it may sleep again. Used on the transfers' thread.
#pragma once

namespace stayawake {

// Whether who (a transfer) downloads or checks now.
void setRunning(const void *who, bool running);

// Whether the system was asked to stay awake and not yet let go (tests).
bool isHeld();

} // namespace stayawake
