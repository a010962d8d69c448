// What the window remembers of each product between runs.
#include "gui/downloadmanager.h"

#include "core/log/logging.h"
#include "gui/orderrun.h"

void DownloadManager::saveSession()
{
    LOG_DEBUG << "Saving session";
    order->saveSession(settingsStore);
    settingsSaver.save();
}

void DownloadManager::loadSession()
{
    order->loadSession(settingsStore);
}
