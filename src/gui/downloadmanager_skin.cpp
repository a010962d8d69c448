// The skin the order server may give the window: a style sheet and its images.
#include "gui/downloadmanager.h"

#include "core/host/appidentity.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/qdownloader.h"
#include "core/skin/imagebudget.h"
#include "core/skin/skinstylesheet.h"
#include "gui/orderview.h"
#include "gui/rowcolumns.h"
#include "ui_downloadmanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QMetaProperty>
#include <QNetworkReply>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QToolBar>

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

// The budget on the largest screen: the window may be moved there.
ImageBudget imageBudget()
{
    QSize area;
    qreal scale = 1;
    qint64 largest = -1;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize available = screen->availableGeometry().size();
        const qreal ratio = screen->devicePixelRatio();
        const qint64 pixels = qint64(available.width() * ratio) * qint64(available.height() * ratio);
        if (pixels > largest) {
            largest = pixels;
            area = available;
            scale = ratio;
        }
    }
    return ImageBudget::forScreen(area, scale);
}

// The pixels the framework decodes for the image file at path, read from its
// header; -1 when that cannot be told without decoding.
qint64 imagePixels(const QString &path, QSize *size)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return -1;
    *size = reader.size();
    const int count = reader.imageCount();
    if (count <= 1)
        return ImageBudget::pixels(*size, 1);
    // An icon made from the file takes every image in it. Each frame of an
    // animation fills the whole picture; other files give each image's size.
    if (reader.format() == "gif")
        return ImageBudget::pixels(*size, count);
    QList<QSize> sizes;
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            return -1;
        sizes << reader.size();
    }
    return ImageBudget::pixels(sizes);
}

QString refusal(ImageBudget::Verdict verdict, const QSize &size, const ImageBudget &budget)
{
    const QString pixels = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    switch (verdict) {
    case ImageBudget::Unmeasured:
        return QStringLiteral("its size cannot be read from its header");
    case ImageBudget::TooLarge:
        return QStringLiteral("%1 pixels are more than the %2 one image may have").arg(pixels).arg(budget.perImage());
    case ImageBudget::OverTotal:
        return QStringLiteral("%1 pixels take the skin past its %2").arg(pixels).arg(budget.total());
    case ImageBudget::Fits:
        break;
    }
    return QString();
}

// A size the framework leaves as it is when the sheet that set it goes: the
// "...Size" properties a sheet may set, and a window's size, which a limit
// changes.
struct KeptSize
{
    QPointer<QWidget> widget;
    QByteArray property;
    QVariant value;
};

QList<KeptSize> keptSizes()
{
    QList<KeptSize> sizes;
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        const QMetaObject *meta = widget->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QByteArray name = property.name();
            if (property.isWritable() && name.endsWith("Size"))
                sizes << KeptSize{widget, name, property.read(widget)};
        }
        if (widget->isWindow())
            sizes << KeptSize{widget, "size", widget->size()};
    }
    return sizes;
}

void restore(const QList<KeptSize> &sizes)
{
    for (const KeptSize &size : sizes) {
        if (size.widget && size.widget->property(size.property.constData()) != size.value)
            size.widget->setProperty(size.property.constData(), size.value);
    }
}

// Whether size falls short of needs on either side.
bool smaller(const QSize &size, const QSize &needs)
{
    return size.width() < needs.width() || size.height() < needs.height();
}

// The skin's sizes tried on the application, each against what the controls
// need under the rest of the skin.
class SizeTrial
{
public:
    SizeTrial(const QList<QWidget *> &controls, QHeaderView *header, const QString &unsized, const QString &folder)
        : header(header), unsized(unsized), folder(folder)
    {
        qApp->setStyleSheet(skin::rewriteImages(unsized, folder));
        QSet<QWidget *> seen;
        for (QWidget *control : controls) {
            for (QWidget *widget = control; widget && !seen.contains(widget); widget = widget->parentWidget()) {
                seen.insert(widget);
                widget->ensurePolished();
                needs << Need{widget, widget->sizeHint(), widget == control};
            }
        }
        section = header->sectionSize(ActionColumn);
        for (int column : {SelectColumn, StateColumn, ProgressColumn, ActionColumn})
            section = qMax(section, header->sectionSizeHint(column));
        before = keptSizes();
    }

    // The first control sheet makes smaller than it needs, or none; the
    // application is left under the skin without its sizes.
    QWidget *shrinks(const QString &sheet)
    {
        qApp->setStyleSheet(skin::rewriteImages(sheet, folder));
        QWidget *shrunk = nullptr;
        for (const Need &need : std::as_const(needs)) {
            if (!need.widget)
                continue;
            need.widget->ensurePolished();
            if (smaller(need.widget->maximumSize(), need.hint) || (need.control && smaller(need.widget->sizeHint(), need.hint))) {
                shrunk = need.widget;
                break;
            }
        }
        if (!shrunk && header && header->maximumSectionSize() < section)
            shrunk = header;
        qApp->setStyleSheet(skin::rewriteImages(unsized, folder));
        restore(before);
        return shrunk;
    }

private:
    // A control, or what holds one, and what it needs.
    struct Need
    {
        QPointer<QWidget> widget;
        QSize hint;
        bool control; // a control itself: its own hint may not shrink either
    };
    QList<Need> needs;
    QPointer<QHeaderView> header;
    int section = 0; // the widest section the list needs
    QList<KeptSize> before;
    QString unsized;
    QString folder;
};

// Each size is tried alone up to this many; a skin with more that makes a
// control too small loses them all. Two restylings of the window a trial.
constexpr int SizeTrials = 8;

QString describe(const QWidget *widget)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName()).trimmed();
}

} // namespace

QList<QWidget *> DownloadManager::controlsTheSkinKeeps() const
{
    return {ui->toolBar->widgetForAction(ui->actionStart),
            ui->toolBar->widgetForAction(ui->actionPause),
            ui->downloadList,
            ui->downloadList->header(),
            ui->downloadFolderLabel,
            ui->downloadFolder,
            ui->downloadFolderButton,
            ui->quitButton};
}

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
    // Each image is judged by its header before the framework decodes it.
    const QString folder = cacheFolder();
    ImageBudget budget = imageBudget();
    QSet<QString> refused;
    for (const QString &name : skin::imageNames(cssText)) {
        if (!skin::isCacheableName(name))
            continue;
        QSize size;
        const qint64 pixels = folder.isEmpty() ? -1 : imagePixels(QDir(folder).filePath(name), &size);
        const ImageBudget::Verdict verdict = budget.admit(pixels);
        if (verdict == ImageBudget::Fits)
            continue;
        LOG_WARNING << QStringLiteral("Skin image refused: %1: %2").arg(name, refusal(verdict, size, budget));
        refused.insert(name);
    }
    const auto dropped = [](const QString &declaration) { LOG_WARNING << "Skin declaration dropped:" << declaration; };
    const QString sheet = skin::withoutImages(cssText, [&refused](const QString &name) { return refused.contains(name); },
                                              dropped);
    // An image that fits the pixmap cache is decoded once for every widget
    // its rule reaches; one that does not, once per widget.
    static const int baseCacheKiB = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(int(qMin<qint64>(INT_MAX, baseCacheKiB + budget.used() * 4 / 1024 + 1)));

    QStringList sizes;
    const QString unsized = skin::withoutSizes(sheet, [&sizes](const QString &declaration) { sizes << declaration; });
    cssText = sheet;
    if (unsized != sheet) {
        // A size of the skin may not make a control smaller than it needs
        // under the rest of the skin: those that do go.
        SizeTrial trial(controlsTheSkinKeeps(), ui->downloadList->header(), unsized, folder);
        if (QWidget *shrunk = trial.shrinks(sheet)) {
            QList<QPointer<QWidget>> culprits(sizes.size());
            if (sizes.size() <= SizeTrials) {
                for (int i = 0; i < sizes.size(); ++i) {
                    culprits[i] = trial.shrinks(skin::withSizes(sheet, [i](int index) { return index == i; }));
                    if (culprits.at(i))
                        shrunk = culprits.at(i);
                }
            }
            const auto fits = [&culprits](int index) { return index < culprits.size() && !culprits.at(index); };
            QString kept = skin::withSizes(sheet, fits);
            bool together = sizes.size() > SizeTrials;
            if (!together && kept != unsized && (shrunk = trial.shrinks(kept)))
                together = true;
            if (together) {
                kept = unsized;
                culprits.fill(nullptr);
            }
            for (int i = 0; i < sizes.size(); ++i) {
                if (!together && !culprits.at(i))
                    continue;
                const QWidget *widget = culprits.at(i) ? culprits.at(i).data() : shrunk;
                LOG_WARNING << "Skin declaration dropped:" << sizes.at(i)
                            << QStringLiteral("(%1 %2 smaller than it needs)")
                                   .arg(together ? QStringLiteral("the skin's sizes together make") : QStringLiteral("it makes"),
                                        widget ? describe(widget) : QStringLiteral("a control"));
            }
            cssText = kept;
        }
    }
    cssText = skin::rewriteImages(cssText, folder);
    if (qApp->styleSheet() != cssText)
        qApp->setStyleSheet(cssText);
}

void DownloadManager::skinRequestFailed(QNetworkReply *reply)
{
    LOG_WARNING << "Skin request failed:" << reply->url().toString() << reply->errorString();
    // The chain ends here and the window keeps the look it has.
    if (sender() == imageDownloader)
        releaseImageFile(imageDownloader, true);
}
