// The overall progress on the main window's taskbar button.
#pragma once

#include "platform/platform.h"

#include <QObject>
#include <qwindowdefs.h>

class QWin7Taskbar : public QObject
{
    Q_OBJECT

public:
    // The shell's progress flags; the program sets the normal, error and paused ones.
    enum ProgressState {
        TBPF_NOPROGRESS = platform::TaskbarProgress::NoProgress,
        TBPF_INDETERMINATE = platform::TaskbarProgress::Indeterminate,
        TBPF_NORMAL = platform::TaskbarProgress::Normal,
        TBPF_ERROR = platform::TaskbarProgress::Error,
        TBPF_PAUSED = platform::TaskbarProgress::Paused,
    };

    explicit QWin7Taskbar(WId handle);

    bool isUsable() const { return progress.usable(); }

    // Shown as completed / total; ignored when unusable.
    void setProgressValue(quint32 completed, quint32 total);
    // False when unusable or refused.
    bool setProgressState(ProgressState state);

private:
    platform::TaskbarProgress progress;
};
