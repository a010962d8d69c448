// What the window remembers of each product between runs.
#include "downloadmanager.h"

#include "logging.h"
#include "product.h"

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
