// Keeping the system awake where there is no D-Bus: nothing to ask.
#include "platform.h"

namespace platform {

struct SleepInhibitor::Hold {
};

SleepInhibitor::SleepInhibitor(const std::string &, const std::string &)
{
}

SleepInhibitor::~SleepInhibitor() = default;

} // namespace platform
