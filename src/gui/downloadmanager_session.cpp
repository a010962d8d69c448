// What the window remembers of each product between runs.
#include "gui/downloadmanager.h"

#include "core/log/logging.h"
#include "gui/product.h"

void DownloadManager::saveSession()
{
    LOG_DEBUG << "Saving session";
    for (Product *product : std::as_const(products))
        product->saveSession(settingsStore);
    settingsStore.save();
}

void DownloadManager::loadSession()
{
    for (Product *product : std::as_const(products))
        product->loadSession(settingsStore);
}
