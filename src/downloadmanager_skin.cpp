// The skin the order server may give the window: a style sheet and its images.
#include "downloadmanager.h"

#include <QNetworkReply>

void DownloadManager::updateCss()
{
}

void DownloadManager::parseCssStyle(QNetworkReply *)
{
}

void DownloadManager::cacheImage(QNetworkReply *)
{
}

void DownloadManager::applyCssStyle()
{
}
