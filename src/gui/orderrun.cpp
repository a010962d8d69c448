/*
 * Downloads the products of an order one after another and owns their objects. start picks the
 * first product and productEnded each following one; the run is over when productEnded finds no
 * more, or through pause or stopAfterFailure, which all clear running, stop the timer and make
 * products selectable again. m_currentProduct is the position in the list, with productCount()
 * meaning none. Products asked for again during a run wait in again. What products signal is
 * passed on with their index, which is how a model can follow them.
 */
#include "gui/orderrun.h"

#include "core/host/diskspace.h"
#include "core/log/logging.h"
#include "core/order/orderreply.h"
#include "core/settings/xmlsettings.h"
#include "gui/product.h"

#include <QCryptographicHash>
#include <QDataStream>

OrderRun::OrderRun(QObject *parent)
    : QObject(parent)
{
    refreshTimer.setInterval(1000);
    connect(&refreshTimer, &QTimer::timeout, this, [this]() {
        // m_currentProduct may lie past the end, where value() gives null. refreshed goes out on
        // each tick, even if nothing is downloading.
        if (Product *product = m_products.value(m_currentProduct); product && product->isDownloading())
            product->refresh();
        emit refreshed();
    });
}

OrderRun::~OrderRun()
{
    // Disconnected first, so that nothing a product signals while it is deleted reaches this
    // half-destroyed object. Deleting them here also happens while the members still exist.
    for (Product *product : std::as_const(m_products))
        product->disconnect(this);
    qDeleteAll(m_products);
}

void OrderRun::readProducts(QDataStream &in, quint64 count)
{
    // May end with fewer products than count, if the stream cannot give more.
    for (quint64 i = 0; i < count && OrderReply::canReadMore(in); ++i) {
        // The handlers below keep this number, so a product must never change its place in
        // m_products; products are only appended.
        const int index = int(m_products.size());
        auto *product = new Product(in, this);
        // Products read after setFileSettings get the stored settings here; those read before it
        // get them from that call.
        product->setFileSettings(m_fileSettings);
        connect(product, &Product::changed, this, [this, index]() { emit productChanged(index); });
        connect(product, &Product::fileChanged, this, [this, index](int file) { emit fileChanged(index, file); });
        connect(product, &Product::downloadFinished, this, [this, index](bool success) { productEnded(index, success); });
        connect(product, &Product::downloadStarted, this, &OrderRun::downloadStarted);
        connect(product, &Product::selectionChanged, this, &OrderRun::selectionChanged);
        connect(product, &Product::startFailed, this, &OrderRun::stopAfterFailure);
        connect(product, &Product::allocationFailed, this, &OrderRun::allocationFailed);
        connect(product, &Product::checkAgain, this, [this, product]() {
            // The request is passed on only between runs; during one it is dropped, and the run
            // counts as having had failures.
            if (running) {
                runHadFailures = true; // Start stays available after this run
                product->dropOpenRequest();
            } else {
                emit checkAgainRequested();
            }
        });
        m_products.append(product);
    }
}

int OrderRun::indexOf(const Product *product) const
{
    // The list holds non-const pointers, hence the cast; the product is only compared. An unknown
    // one gives -1.
    return int(m_products.indexOf(const_cast<Product *>(product)));
}

void OrderRun::setFileSettings(const FileStartSettings &settings)
{
    m_fileSettings = settings;
    for (Product *product : std::as_const(m_products))
        product->setFileSettings(settings);
}

qint64 OrderRun::spaceNeeded(const QDir &base) const
{
    qint64 needed = 0;
    for (const Product *product : m_products) {
        if (!product->isSelected())
            continue;
        const QDir folder(base.filePath(product->folderName()));
        // The leading :: is needed: the plain name would find this method instead of the free
        // function.
        for (const ProductFile *file : product->files())
            needed += ::spaceNeeded(file->isChecked(), file->diskName(), file->fileSize(), folder);
    }
    return needed;
}

OrderRun::StartResult OrderRun::start(const QDir &folder, int only)
{
    // A second start changes nothing: the folder and queue of the current run stay.
    if (running)
        return StartResult::Started;
    base = folder;
    again.clear();
    singleProduct = only >= 0;
    // nextStartableProduct moves on to later products, so its answer is compared with only. If
    // product 2 is wanted but finished, it may answer 3, and the result is none rather than
    // starting product 3.
    m_currentProduct = singleProduct ? (nextStartableProduct(only) == only ? only : productCount())
                                     : nextStartableProduct(0);
    if (m_currentProduct == productCount())
        return StartResult::NothingToStart;

    // Cleared only once there is something to start, so a start with nothing to do keeps the last
    // run's result.
    runHadFailures = false;
    bool started = false;
    try {
        started = startNextProduct(base);
    } catch (StartError error) {
        // running is not set yet, so there is no run to undo.
        emit startFailed(int(error));
        return StartResult::Failed;
    }
    if (!started)
        return StartResult::NoneStarted;
    running = true;
    setSelectable(false);
    refreshTimer.start();
    return StartResult::Started;
}

// The first selected, unfinished product at or after from, or productCount() if there is none. It
// is more than a lookup, since checkFinished can change what the passed products show.
int OrderRun::nextStartableProduct(int from)
{
    const int count = productCount();
    for (int index = from; index < count; ++index) {
        Product *product = m_products.at(index);
        if (!product->isSelected())
            continue;
        // Complete ones show "Finished" on the way.
        if (product->checkFinished())
            continue;
        return index;
    }
    return count;
}

// Starts the first product from the current one on that starts, passing
// over those that cannot; false when none did.
bool OrderRun::startNextProduct(const QDir &folder)
{
    const int count = productCount();
    // A run for a single product never moves on to its neighbours, only to what was queued during
    // it. A full run takes the queue once no product further on is left.
    const auto next = [this, count](int from) {
        if (singleProduct)
            return takeQueuedAgain();
        const int forward = nextStartableProduct(from);
        return forward < count ? forward : takeQueuedAgain();
    };
    // The current product was chosen by the caller and is checked again here, because productEnded
    // emits a signal between choosing and starting.
    if (m_currentProduct >= count || !m_products.at(m_currentProduct)->isSelected())
        m_currentProduct = next(m_currentProduct);
    for (; m_currentProduct < count; m_currentProduct = next(m_currentProduct + 1)) {
        Product *product = m_products.at(m_currentProduct);
        // False only passes over this product. A StartError leaves the loop for the catch in start
        // or productEnded.
        if (product->startDownload(folder))
            return true;
        // None of its files could start; Start stays available to try again.
        if (product->failedFiles() > 0)
            runHadFailures = true;
    }
    return false;
}

void OrderRun::startAgainLater(int product)
{
    // Outside a run this does nothing, and a product already queued keeps its place. The signal
    // lets its row show that it waits.
    if (running && !again.contains(product)) {
        again.append(product);
        emit productChanged(product);
    }
}

bool OrderRun::waitsForItsTurn(int index) const
{
    const Product *product = m_products.value(index);
    if (!running || !product || index == m_currentProduct || !product->isSelected() || product->mayOpen())
        return false;
    // With product 2 of a full run current, product 4 waits by its position, but product 1 only if
    // it was queued again. In a run for one product, position does not count.
    return again.contains(index) || (!singleProduct && index > m_currentProduct);
}

int OrderRun::takeQueuedAgain()
{
    while (!again.isEmpty()) {
        const int product = again.takeFirst();
        // Between queueing and now the product may have been finished or deselected.
        // nextStartableProduct then answers with a later one, and the entry is dropped.
        if (nextStartableProduct(product) == product)
            return product;
    }
    return productCount();
}

void OrderRun::pause()
{
    // Pausing between downloads is fine: the product is left alone, and the run still ends below.
    // runEnded is not emitted.
    if (Product *product = m_products.value(m_currentProduct); product && product->isDownloading())
        product->pauseDownload();
    // What was asked for during the run is the next Start's anyway.
    again.clear();
    running = false;
    refreshTimer.stop();
    setSelectable(true);
}

void OrderRun::productEnded(int index, bool success)
{
    LOG_DEBUG << "Download of product" << index << "is finished";
    // Once set it stays set, so one failed product marks the whole run.
    runHadFailures = runHadFailures || !success;
    m_currentProduct = singleProduct ? takeQueuedAgain() : nextStartableProduct(index + 1);
    // The queue comes after all products further on. In a run for one product it has just been
    // found empty, and asking again changes nothing.
    if (m_currentProduct == productCount())
        m_currentProduct = takeQueuedAgain();
    const bool more = m_currentProduct < productCount();
    // Sent before the next product starts, while more already says whether there is one to try.
    emit productFinished(index, success, more);
    if (more) {
        LOG_DEBUG << "Starting next download";
        try {
            // If none of the remaining products starts, control falls through to the end of the
            // run.
            if (startNextProduct(base))
                return;
        } catch (StartError error) {
            stopAfterFailure(int(error));
            return;
        }
    }
    LOG_DEBUG << "All product finished downloading";
    again.clear();
    m_currentProduct = 0;
    running = false;
    refreshTimer.stop();
    // The state is settled before runEnded goes out, so a receiver can call start straight away.
    setSelectable(true);
    emit runEnded();
}

void OrderRun::stopAfterFailure(int error)
{
    again.clear();
    running = false;
    refreshTimer.stop();
    setSelectable(true);
    // Last, so a receiver finds the run already over. A run that stops here does not emit runEnded
    // as well.
    emit startFailed(error);
}

int OrderRun::failedProducts() const
{
    int failed = 0;
    for (const Product *product : m_products)
        if (product->isSelected() && product->failedFiles() > 0)
            ++failed;
    return failed;
}

void OrderRun::setSelectable(bool on)
{
    // Ending a run that is already over must not signal again: OrderModel marks every row on
    // selectableChanged.
    if (selectable == on)
        return;
    selectable = on;
    for (Product *product : std::as_const(m_products))
        product->setSelectable(on);
    emit selectableChanged();
}

int OrderRun::totalBlocks() const
{
    int total = 0;
    // Selection is not tested: what an unselected product adds is up to its own totalBlocks.
    // doneBlocks goes over the same products, so the two sums can be compared.
    for (const Product *product : m_products)
        total += product->totalBlocks();
    return total;
}

int OrderRun::doneBlocks() const
{
    int done = 0;
    for (const Product *product : m_products)
        done += product->doneBlocks();
    return done;
}

// A product's group: its position in the order and a digest of its whole
// name, so two products never share one (names such as "游戏" and "ゲーム"
// both make the key "_"). The readable part is only for a reader of the file.
QString OrderRun::sessionGroup(qsizetype position, const QString &name)
{
    // Eight hex digits keep 32 bits of the digest, which is enough beside the position.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    // Product "Setup" at position 2 gets its key, ".2." and the eight digits. As the position is
    // part of the name, a product that moves within the order no longer finds its group.
    return XmlSettings::makeKey(name) + QStringLiteral(".%1.").arg(position) + QString::fromLatin1(digest);
}

void OrderRun::saveSession(XmlSettings &store) const
{
    XmlSettings::Index groups = store.index();
    // Unselected products are written too.
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        XmlSettings group = store.group(sessionGroup(i, m_products.at(i)->name()), groups);
        m_products.at(i)->saveSession(group);
    }
}

void OrderRun::loadSession(XmlSettings &store)
{
    // Found by key: a search through every group per product grows with
    // the square of the order.
    XmlSettings::Index groups = store.index();
    // Products must have been read before this, as each group's name is built from a product's
    // position and name.
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        Product *product = m_products.at(i);
        const QString own = sessionGroup(i, product->name());
        // An earlier version kept the product under its name's key alone:
        // read until the product's own group has been written.
        const bool earlier = !XmlSettings::contains(own, groups) && XmlSettings::contains(product->name(), groups);
        // If neither group exists, the product's own is opened.
        XmlSettings group = store.group(earlier ? product->name() : own, groups);
        product->loadSession(group);
    }
}
