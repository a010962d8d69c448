// What the window remembers of each product between runs.
#include "gui/downloadmanager.h"

#include "core/log/logging.h"
#include "gui/product.h"

#include <QCryptographicHash>

namespace {

// A product's group: its position in the order and a digest of its whole
// name, so two products never share one (names such as "游戏" and "ゲーム"
// both make the key "_"). The readable part is only for a reader of the file.
QString sessionGroup(qsizetype position, const QString &name)
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return XmlSettings::makeKey(name) + QStringLiteral(".%1.").arg(position) + QString::fromLatin1(digest);
}

} // namespace

void DownloadManager::saveSession()
{
    LOG_DEBUG << "Saving session";
    for (qsizetype i = 0; i < products.size(); ++i) {
        XmlSettings group = settingsStore.group(sessionGroup(i, products.at(i)->name()));
        products.at(i)->saveSession(group);
    }
    settingsStore.save();
}

void DownloadManager::loadSession()
{
    for (qsizetype i = 0; i < products.size(); ++i) {
        Product *product = products.at(i);
        const QString own = sessionGroup(i, product->name());
        // An earlier version kept the product under its name's key alone:
        // read until the product's own group has been written.
        const bool earlier = !settingsStore.contains(own) && settingsStore.contains(product->name());
        XmlSettings group = settingsStore.group(earlier ? product->name() : own);
        product->loadSession(group);
    }
}
