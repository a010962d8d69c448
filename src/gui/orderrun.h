// The order's state without any widget: its products and their files, the
// sequence of products in a run (the current one, the next startable one,
// whether the run had failures), the selection and the one refresh timer of
// the whole order. The window shows it through a model and listens to it.
#pragma once

#include "gui/productfile.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QTimer>

class Product;
class QDataStream;
class XmlSettings;

class OrderRun : public QObject
{
    Q_OBJECT

public:
    explicit OrderRun(QObject *parent = nullptr);
    ~OrderRun() override;

    // Reads up to count product records (and their files) from the reply; a
    // cut or hostile reply may name more than it holds.
    void readProducts(QDataStream &in, quint64 count);
    const QList<Product *> &products() const { return m_products; }
    int productCount() const { return int(m_products.size()); }
    // The row of a product in the order; -1 when it is not one of ours.
    int indexOf(const Product *product) const;

    // What every file takes when it starts; a change reaches the next file.
    void setFileSettings(const FileStartSettings &settings);
    const FileStartSettings &fileSettings() const { return m_fileSettings; }

    // Bytes the selected files still need on disk under base.
    qint64 spaceNeeded(const QDir &base) const;

    enum class StartResult {
        Started,
        NothingToStart, // every selected product is finished
        NoneStarted,    // none of the selected products could start
        Failed,         // a file could not be made (startFailed() said which error)
    };
    // Starts the first selected, unfinished product under base; with only,
    // that product alone.
    StartResult start(const QDir &base, int only = -1);
    // The product is started again once the running run has done the rest.
    void startAgainLater(int product);
    bool isQueuedAgain(int product) const { return again.contains(product); }
    // Whether the running run will start the product later.
    bool waitsForItsTurn(int product) const;
    void pause();
    bool isRunning() const { return running; }
    bool hadFailures() const { return runHadFailures; }
    int currentProduct() const { return m_currentProduct; }
    // Selected products with a failed file.
    int failedProducts() const;

    // Whether the user may change the selection (not while a run goes on).
    void setSelectable(bool selectable);
    bool isSelectable() const { return selectable; }

    // Verified and total blocks of every selected file: sums over the
    // products' running sums.
    int totalBlocks() const;
    int doneBlocks() const;

    // The session: a group per product, found by its key.
    void saveSession(XmlSettings &store) const;
    void loadSession(XmlSettings &store);
    // The group a product keeps its session in.
    static QString sessionGroup(qsizetype position, const QString &name);

signals:
    // What the row of a product, or of one of its files, shows changed.
    void productChanged(int product);
    void fileChanged(int product, int file);
    void selectableChanged();
    // A selected product's run ended; more: the run goes on with another.
    void productFinished(int product, bool success, bool more);
    // The last product of the run ended (or the run stopped at a failed
    // start); failedProducts() tells how it went.
    void runEnded();
    // A file could not be started (a StartError); the run stopped.
    void startFailed(int error);
    // A file cannot take its size; the run stops right after.
    void allocationFailed(const ProductFile *file);
    // A product about to be opened found a verified file changed on disk:
    // its files are to be checked again, through a run.
    void checkAgainRequested();
    // A file's check is over and its requests begin.
    void downloadStarted();
    void selectionChanged();
    // Once a second while the run goes on.
    void refreshed();

private:
    int nextStartableProduct(int from);
    // The first product queued to start again that still needs it.
    int takeQueuedAgain();
    bool startNextProduct(const QDir &base);
    void productEnded(int index, bool success);
    void stopAfterFailure(int error);

    QList<Product *> m_products;
    FileStartSettings m_fileSettings;
    QDir base;
    QTimer refreshTimer;
    bool running = false;
    bool selectable = true;
    bool runHadFailures = false;
    bool singleProduct = false;
    // Products asked to start again while the run went on.
    QList<int> again;
    int m_currentProduct = 0;
};
