// The skin the order server may give the window: a style sheet and its images.
#include "gui/downloadmanager.h"

#include "core/host/appidentity.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/qdownloader.h"
#include "core/skin/skinstylesheet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkReply>

namespace {

constexpr qint64 ImageBlockSize = 65536;

QString cacheFolder()
{
    return skin::imageFolder();
}

// The file an image is written to belongs to its downloader while it writes.
QFile *imageFile(QDownloader *downloader)
{
    return downloader ? downloader->findChild<QFile *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// A file that did not arrive whole is removed: nothing half-written stays.
void releaseImageFile(QDownloader *downloader, bool remove = false)
{
    if (QFile *file = imageFile(downloader)) {
        file->close();
        if (remove)
            file->remove();
        delete file;
    }
}

// False, and nothing requested, when the image's file cannot be opened.
bool startImage(QDownloader *downloader, const QString &name, const QString &url)
{
    const QString folder = cacheFolder();
    // An unknown folder must not turn into the working folder; a fresh account
    // may not have the cache folder yet.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    auto *file = new QFile(QDir(folder).absoluteFilePath(name), downloader);
    if (!file->open(QIODevice::WriteOnly)) {
        delete file;
        return false;
    }
    downloader->setFile(file, ImageBlockSize);
    downloader->get(url);
    return true;
}

} // namespace

void DownloadManager::updateCss()
{
    if (!cssDownloader) {
        // "Debug CSS" may come before any order turned the skin on.
        cssDownloader = new QDownloader(this);
        connect(cssDownloader, &QDownloader::finished, this, &DownloadManager::parseCssStyle);
    }
    connect(cssDownloader, &QDownloader::failed, this, &DownloadManager::skinRequestFailed, Qt::UniqueConnection);
    // A new chain replaces one that is still fetching images.
    if (imageDownloader) {
        imageDownloader->abort();
        releaseImageFile(imageDownloader);
    }
    imageNames.clear();

    const QString url = skin::styleSheetUrl(orderServerBase(), orderTag.server);
    LOG_DEBUG << QStringLiteral("Retrieving CSS style from %1").arg(url);
    cssDownloader->setSizeLimit(answerlimits::StyleSheet);
    cssDownloader->get(url);
}

void DownloadManager::parseCssStyle(QNetworkReply *reply)
{
    LOG_DEBUG << "Retrieved CSS from server";
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    // The skin may change how the window looks, never what it says or
    // which local files it shows.
    cssText = skin::lookOnly(skin::styleSheetText(reply->readAll()),
                             [](const QString &dropped) { LOG_WARNING << "Skin declaration dropped:" << dropped; });
    imageNames = skin::imageNames(cssText, [](const QString &name) { LOG_DEBUG << "found img:" << name; });
    if (imageNames.size() > answerlimits::SkinImages) {
        // Refused as a missing skin is: the window keeps its look.
        LOG_WARNING << QStringLiteral("Skin refused: it names %1 images, more than the limit of %2")
                           .arg(imageNames.size())
                           .arg(answerlimits::SkinImages);
        imageNames.clear();
        return;
    }

    bool started = false;
    const QString name = skin::takeNextImage(imageNames);
    if (!name.isEmpty()) {
        LOG_DEBUG << "Processing image" << name;
        if (!imageDownloader) {
            imageDownloader = new QDownloader(this);
            connect(imageDownloader, &QDownloader::finished, this, &DownloadManager::cacheImage);
            connect(imageDownloader, &QDownloader::failed, this, &DownloadManager::skinRequestFailed);
            imageDownloader->setSizeLimit(answerlimits::SkinImage);
        }
        const QString url = skin::imageUrl(orderServerBase(), name);
        LOG_DEBUG << "Caching image" << url;
        started = startImage(imageDownloader, name, url);
    }
    // Also when the first file cannot be opened: a reference to a missing
    // file shows no image, the rest of the style still applies.
    if (!started)
        applyCssStyle();
}

void DownloadManager::cacheImage(QNetworkReply *)
{
    if (QFile *file = imageFile(imageDownloader)) {
        LOG_DEBUG << "Saved image as" << file->fileName();
        file->close();
        delete file;
    }
    const QString name = skin::takeNextImage(imageNames);
    if (!name.isEmpty()) {
        const QString url = skin::imageUrl(orderServerBase(), name);
        LOG_DEBUG << "Caching image" << url;
        if (startImage(imageDownloader, name, url))
            return;
    }
    // The end of the chain; a file that cannot be opened ends it as at the
    // first image.
    applyCssStyle();
}

void DownloadManager::applyCssStyle()
{
    cssText = skin::rewriteImages(cssText, cacheFolder());
    qApp->setStyleSheet(cssText);
}

void DownloadManager::skinRequestFailed(QNetworkReply *reply)
{
    LOG_WARNING << "Skin request failed:" << reply->url().toString() << reply->errorString();
    // The chain ends here and the window keeps the look it has.
    if (sender() == imageDownloader)
        releaseImageFile(imageDownloader, true);
}
