// The order as the list shows it: a two-level model, products at the top and
// their files below, over the widget-free OrderRun. Changed rows are gathered
// and announced about ten times a second, in ranges.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QTimer>

class OrderRun;
class Product;
class ProductFile;

class OrderModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // What the delegate paints besides the texts.
    enum Role {
        // The blocks a progress bar shows and its maximum; no value before
        // the row's first start (no bar).
        ProgressValueRole = Qt::UserRole + 1,
        ProgressMaximumRole,
        // Whether the action button of a finished product acts.
        ActionEnabledRole,
    };

    // Announces at most this often what changed.
    static constexpr int AnnounceIntervalMs = 100;

    explicit OrderModel(OrderRun *run, QObject *parent = nullptr);

    // The rows of the order's products, once they were read.
    void reset();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

    // The product of a product row, or the one a file row belongs to.
    Product *productAt(const QModelIndex &index) const;
    // The file of a file row; null for a product row.
    ProductFile *fileAt(const QModelIndex &index) const;
    QModelIndex indexOf(int product, int column = 0) const;
    QModelIndex indexOf(int product, int file, int column) const;

private:
    // What a product's state cell says: its own state, or that the run
    // comes to it later.
    QString stateText(int row, const Product *product) const;
    void productChanged(int product);
    void fileChanged(int product, int file);
    void allChanged();
    void announce();

    OrderRun *run;
    int products = 0;
    QStringList headers;
    // What changed since the last announcement: per product, whether its
    // row did and the range of its files that did.
    struct Dirty {
        bool row = false;
        int firstFile = -1;
        int lastFile = -1;
    };
    QList<Dirty> dirty;
    QList<int> dirtyProducts;
    QTimer announceTimer;
};
