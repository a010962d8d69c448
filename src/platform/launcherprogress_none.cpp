// Taskbar progress where neither the shell's taskbar list nor D-Bus exists.
#include "platform.h"

namespace platform {

TaskbarProgress::TaskbarProgress(std::uintptr_t)
{
}

void TaskbarProgress::setValue(std::uint64_t, std::uint64_t)
{
}

bool TaskbarProgress::setState(int)
{
    return false;
}

} // namespace platform
