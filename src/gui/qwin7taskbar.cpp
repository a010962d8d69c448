/*
 * Forwards progress to the platform layer; the enum shares its values, so states pass through
 * without conversion.
 */
#include "gui/qwin7taskbar.h"

QWin7Taskbar::QWin7Taskbar(WId handle)
    : QObject(nullptr), progress(static_cast<std::uintptr_t>(handle))
{
}

void QWin7Taskbar::setProgressValue(quint32 completed, quint32 total)
{
    progress.setValue(completed, total);
}

bool QWin7Taskbar::setProgressState(ProgressState state)
{
    return progress.setState(state);
}
