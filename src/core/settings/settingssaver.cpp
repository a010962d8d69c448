/*
 * Saves the store at once and, when the lock was busy, again from a single-shot timer, whose
 * running state is what pending() reports.
 */
#include "core/settings/settingssaver.h"

#include "core/log/logging.h"
#include "core/settings/xmlsettings.h"

SettingsSaver::SettingsSaver(XmlSettings &store, int retryMs, QObject *parent)
    : QObject(parent), store(store)
{
    retry.setSingleShot(true);
    retry.setInterval(retryMs);
    connect(&retry, &QTimer::timeout, this, [this]() { attempt(XmlSettings::ShortLockWaitMs); });
}

void SettingsSaver::save()
{
    attempt(XmlSettings::ShortLockWaitMs);
}

bool SettingsSaver::saveAtExit(int waitMs)
{
    retry.stop();
    if (store.save(waitMs))
        return true;
    if (store.lockWasBusy())
        LOG_WARNING << "Settings of this run not saved: another copy held the settings file for" << waitMs << "ms";
    return false;
}

void SettingsSaver::attempt(int lockWaitMs)
{
    retry.stop();
    // Each save resets lockWasBusy(), so it tells of this try; a read-only file or a failed write
    // starts no retry.
    if (!store.save(lockWaitMs) && store.lockWasBusy())
        retry.start();
}
