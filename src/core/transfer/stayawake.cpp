/*
 * Holds one sleep inhibitor for the process as long as at least one transfer is marked as running.
 * When the last one stops, a single-shot timer delays the release, and a transfer starting
 * meanwhile stops that timer, so the inhibitor survives the gap. The Keeper is created at first
 * use and gives everything up when the application ends.
 */
#include "core/transfer/stayawake.h"

#include "core/log/logging.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <memory>

namespace {

// Long enough for the next file of a run to start, short enough that a
// pause lets the system sleep as it would.
constexpr int LetGoAfterMs = 1500;

class Keeper;
Keeper &keeper();

class Keeper
{
public:
    Keeper()
    {
        letGo.setSingleShot(true);
        letGo.setInterval(LetGoAfterMs);
        QObject::connect(&letGo, &QTimer::timeout, [this]() { release(); });
        // Ended with the application, on its thread, not after it.
        qAddPostRoutine([]() { keeper().end(); });
    }

    void end()
    {
        letGo.stop();
        running_.clear();
        release();
    }

    // Transfers are kept as a set of pointers used as mere identities, so repeated reports of the
    // same state do no harm.
    void setRunning(const void *who, bool running)
    {
        if (running)
            running_.insert(who);
        else
            running_.remove(who);
        if (!running_.isEmpty()) {
            letGo.stop();
            // Does nothing while an inhibitor exists, even one that no service backs, so the
            // system is not asked again for each file.
            hold();
        } else if (inhibitor && !letGo.isActive()) {
            // A timer already counting is left alone; further stops would otherwise keep pushing
            // the release back.
            letGo.start();
        }
    }

    bool isHeld() const { return inhibitor != nullptr; }

private:
    void hold()
    {
        if (inhibitor)
            return;
        inhibitor = std::make_unique<platform::SleepInhibitor>(QCoreApplication::applicationName().toStdString(),
                                                               "Downloading files");
        if (!inhibitor->heldBy().empty()) {
            LOG_DEBUG << "The system stays awake while files download (asked"
                      << QString::fromStdString(inhibitor->heldBy()) << ")";
        } else if (!toldNone) {
            toldNone = true;
            LOG_DEBUG << "No service keeps the system awake during downloads here";
        }
    }

    void release()
    {
        if (!running_.isEmpty() || !inhibitor)
            return;
        // Read before reset() destroys the inhibitor, so that the log speaks of a release just
        // where something was held.
        const bool held = !inhibitor->heldBy().empty();
        inhibitor.reset();
        if (held)
            LOG_DEBUG << "The system may sleep again: no file downloads";
    }

    QSet<const void *> running_;
    QTimer letGo;
    std::unique_ptr<platform::SleepInhibitor> inhibitor;
    bool toldNone = false;
};

Keeper &keeper()
{
    static Keeper one;
    return one;
}

} // namespace

namespace stayawake {

void setRunning(const void *who, bool running)
{
    keeper().setRunning(who, running);
}

bool isHeld()
{
    return keeper().isHeld();
}

} // namespace stayawake
