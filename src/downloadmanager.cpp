/*
 * Builds the window, logs the host's system and reads the order tag.
 */
#include "downloadmanager.h"

#include "hostinfo.h"
#include "logging.h"

DownloadManager::DownloadManager(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("DownloadManager"));
    resize(700, 400);

    LOG_DEBUG << "Operating system: " << osName(windowsVersion());
    LOG_DEBUG << "CPU Supports 64bits:" << hasCpu64();
    // Later calls of tag() and orderId() answer from this one reading.
    orderTag = readOrderTag();
}

DownloadManager::~DownloadManager() = default;

void DownloadManager::queryServers()
{
}
