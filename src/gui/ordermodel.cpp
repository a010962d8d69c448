/*
 * Answers a view's questions straight from the run's Product and ProductFile objects; what it
 * stores itself is a product count, the header texts and marks for changed rows. An index carries
 * its product in its internal id, and data, flags and setData resolve it through productAt and
 * fileAt. Signals from the run only set marks and start a timer, and announce later turns the
 * marks into dataChanged. reset has to follow the reading of the products, because until then the
 * count is 0 and changes are discarded.
 */
#include "gui/ordermodel.h"

#include "core/host/hostinfo.h"
#include "gui/orderrun.h"
#include "gui/plaintext.h"
#include "gui/product.h"
#include "gui/productfile.h"
#include "gui/rowcolumns.h"

#include <QIcon>

#include <algorithm>

namespace {

// A product row's internal id is 0; a file row's is its product's row + 1.
constexpr quintptr ProductRow = 0;

QString actionIcon(ProductAction action)
{
    switch (action) {
    case ProductAction::Launch: return QStringLiteral(":/res/install.png");
    case ProductAction::Burn: return QStringLiteral(":/res/burn.png");
    case ProductAction::OpenFolder: break;
    }
    // OpenFolder leaves the switch to end here. Without a default case, a compiler that checks
    // switches can point out an action added later.
    return QStringLiteral(":/res/folder.png");
}

QString percentText(int value, int maximum)
{
    // Widened before multiplying, as value * 100 overflows an int above 21,474,836. The division
    // rounds down: 199 of 200 gives 99%, so a full bar is needed for 100%. A maximum of 0 gives
    // 0%.
    return QStringLiteral("%1%").arg(maximum > 0 ? qint64(value) * 100 / maximum : 0);
}

} // namespace

OrderModel::OrderModel(OrderRun *run, QObject *parent)
    : QAbstractItemModel(parent), run(run), headers(ColumnCount)
{
    // One shot per batch: the first change starts the wait, and announce sends whatever has
    // gathered by its end.
    announceTimer.setSingleShot(true);
    announceTimer.setInterval(AnnounceIntervalMs);
    connect(&announceTimer, &QTimer::timeout, this, &OrderModel::announce);
    connect(run, &OrderRun::productChanged, this, &OrderModel::productChanged);
    connect(run, &OrderRun::fileChanged, this, &OrderModel::fileChanged);
    // Check boxes depend on whether products are selectable, and the "Queued" text on whether a
    // run goes on, so this touches every row.
    connect(run, &OrderRun::selectableChanged, this, &OrderModel::allChanged);
}

void OrderModel::reset()
{
    beginResetModel();
    // A snapshot of the count: products the run reads later stay out of the model until the next
    // reset.
    products = run->productCount();
    // One entry per product, in row order. Older marks can go, since a reset makes views read
    // everything again.
    dirty = QList<Dirty>(products);
    dirtyProducts.clear();
    announceTimer.stop();
    endResetModel();
}

QModelIndex OrderModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return QModelIndex();
    if (!parent.isValid())
        return row < products ? createIndex(row, column, ProductRow) : QModelIndex();
    // A file row has no children, so it is refused as a parent.
    if (parent.internalId() != ProductRow || parent.row() >= products)
        return QModelIndex();
    if (row >= run->products().at(parent.row())->files().size())
        return QModelIndex();
    // File 3 of product 2 gets row 3 and id 3; parent() takes 1 off the id and is back at product
    // 2.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex OrderModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == ProductRow)
        return QModelIndex();
    // Column 0 whatever the child's column, because rowCount gives children to that column alone.
    return createIndex(int(child.internalId() - 1), 0, ProductRow);
}

int OrderModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return products;
    if (parent.internalId() != ProductRow || parent.column() != 0)
        return 0;
    return int(run->products().at(parent.row())->files().size());
}

int OrderModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

Product *OrderModel::productAt(const QModelIndex &index) const
{
    // An index of another model, such as a proxy, has an internal id with a different meaning and
    // must not be decoded here.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const int row = index.internalId() == ProductRow ? index.row() : int(index.internalId() - 1);
    // value() gives null for a row past the end, where at() would assert.
    return run->products().value(row);
}

ProductFile *OrderModel::fileAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == ProductRow)
        return nullptr;
    // productAt also turns away indexes of other models, which the test above lets through.
    const Product *product = productAt(index);
    return product ? product->files().value(index.row()) : nullptr;
}

QModelIndex OrderModel::indexOf(int product, int column) const
{
    return index(product, column);
}

QModelIndex OrderModel::indexOf(int product, int file, int column) const
{
    // product has to be an existing row: index() takes an invalid parent for the top level, where
    // file would count as a product row.
    return index(file, column, index(product, 0));
}

QString OrderModel::stateText(int row, const Product *product) const
{
    // Waiting overrides the product's own text, so the run is asked first.
    return run->waitsForItsTurn(row) ? tr("Queued") : product->stateText();
}

QVariant OrderModel::data(const QModelIndex &index, int role) const
{
    Product *product = productAt(index);
    if (!product)
        return QVariant();
    // Null here means a product row; the cases below choose between file and product by it.
    const ProductFile *file = fileAt(index);
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case SelectColumn: return file ? file->label() : product->name();
        case SizeColumn: return sizeText(file ? file->fileSize() : product->size());
        case StateColumn: return file ? file->statusText() : stateText(index.row(), product);
        case SpeedColumn: return file ? file->speedText() : product->speedText();
        case TimeColumn: return file ? file->timeLeftText() : product->timeLeftText();
        case ActionColumn: return file ? QString() : product->actionText();
        // The progress column ends up here too: it has no display text, and its values come from
        // the two progress roles.
        default: return QVariant();
        }
    case Qt::CheckStateRole:
        if (column != SelectColumn)
            return QVariant();
        return (file ? file->isChecked() : product->isChecked()) ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        switch (column) {
        case SelectColumn: return plainToolTip(file ? file->label() : product->name());
        case StateColumn: {
            // The whole sentence, also where the cell shows only its start.
            const QString tip = file ? file->statusToolTip() : product->statusToolTip();
            // Without a sentence of its own the tip repeats the cell, which for a waiting product
            // is "Queued".
            return plainToolTip(tip.isEmpty() ? data(index, Qt::DisplayRole).toString() : tip);
        }
        default: return QVariant();
        }
    case Qt::DecorationRole:
        // A product may have no action, so it is tested before it is dereferenced.
        if (column == ActionColumn && !file && product->action())
            return QIcon(actionIcon(*product->action()));
        return QVariant();
    case ProgressValueRole:
        if (column != ProgressColumn)
            return QVariant();
        if (file)
            return file->progressShown() ? QVariant(file->progressValue()) : QVariant();
        return product->progressShown() ? QVariant(product->progressValue()) : QVariant();
    case ProgressMaximumRole:
        if (column != ProgressColumn)
            return QVariant();
        return file ? file->blocks() : product->totalBlocks();
    case ActionEnabledRole:
        return column == ActionColumn && !file && product->action() && product->actionEnabled();
    case Qt::AccessibleTextRole:
        if (column == ProgressColumn) {
            // A bar has no text to read out, so one is made from the two progress roles: 50 of 200
            // blocks reads "25%". A row without a bar gives an empty string.
            const QVariant value = data(index, ProgressValueRole);
            return value.isValid() ? percentText(value.toInt(), data(index, ProgressMaximumRole).toInt()) : QString();
        }
        return data(index, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole:
        if (column == StateColumn)
            return file ? file->statusToolTip() : product->statusToolTip();
        return QVariant();
    default:
        return QVariant();
    }
}

bool OrderModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // flags() offers the check box only while the product is selectable, so this test also keeps
    // ticks from changing when it is not.
    if (role != Qt::CheckStateRole || index.column() != SelectColumn || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // The file is tried first because productAt answers for file rows as well, and would tick the
    // whole product.
    if (ProductFile *file = fileAt(index))
        file->setChecked(checked);
    else if (Product *product = productAt(index))
        product->setChecked(checked);
    else
        return false;
    // dataChanged is not emitted here; it comes from announce, once the run has signalled a
    // change.
    return true;
}

Qt::ItemFlags OrderModel::flags(const QModelIndex &index) const
{
    const Product *product = productAt(index);
    if (!product)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Has to agree with rowCount: only the first column of a product row can have children.
    if (!fileAt(index) && index.column() == 0)
        flags &= ~Qt::ItemNeverHasChildren;
    if (index.column() == SelectColumn) {
        // A box shows disabled while a run goes on.
        if (product->isSelectable())
            flags |= Qt::ItemIsUserCheckable;
        else
            flags &= ~Qt::ItemIsEnabled;
    }
    return flags;
}

QVariant OrderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return headers.at(section);
    return QVariant();
}

bool OrderModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Both roles write the one text kept per column; EditRole is the default of this call.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void OrderModel::productChanged(int product)
{
    // Signals can arrive before reset has counted the products; dirty has no entry for them yet.
    if (product < 0 || product >= products)
        return;
    Dirty &d = dirty[product];
    // An entry without marks is not in dirtyProducts yet. Testing this before the mark is set
    // keeps each product in the list once.
    if (!d.row && d.firstFile < 0)
        dirtyProducts.append(product);
    d.row = true;
    // A running timer is left alone: restarting it at each change would put the announcement off
    // for as long as changes keep coming.
    if (!announceTimer.isActive())
        announceTimer.start();
}

void OrderModel::fileChanged(int product, int file)
{
    if (product < 0 || product >= products)
        return;
    Dirty &d = dirty[product];
    if (!d.row && d.firstFile < 0)
        dirtyProducts.append(product);
    // One range per product: changes to files 2 and 7 announce 2 to 7, unchanged ones between
    // included. firstFile needs the test for -1, which qMin would otherwise keep; lastFile grows
    // from -1 by itself.
    d.firstFile = d.firstFile < 0 ? file : qMin(d.firstFile, file);
    d.lastFile = qMax(d.lastFile, file);
    if (!announceTimer.isActive())
        announceTimer.start();
}

void OrderModel::allChanged()
{
    for (int p = 0; p < products; ++p) {
        productChanged(p);
        // Marking the first and last file stretches the range over all of them. A product without
        // files is passed over, as it has no row 0 to announce.
        if (const int files = int(run->products().at(p)->files().size()); files > 0) {
            fileChanged(p, 0);
            fileChanged(p, files - 1);
        }
    }
}

void OrderModel::announce()
{
    // Products were listed in the order they changed; the search for neighbours below needs them
    // ascending.
    std::sort(dirtyProducts.begin(), dirtyProducts.end());
    const QList<int> changed = std::exchange(dirtyProducts, {});
    // Product rows in runs of neighbours, then each product's files.
    for (qsizetype i = 0; i < changed.size();) {
        // Listed for its files only, so its own row is not announced.
        if (!dirty.at(changed.at(i)).row) {
            ++i;
            continue;
        }
        qsizetype last = i;
        // With rows 1, 2, 3 and 6 marked, this yields the ranges 1 to 3 and 6. A product listed
        // only for its files breaks a range.
        while (last + 1 < changed.size() && changed.at(last + 1) == changed.at(last) + 1 && dirty.at(changed.at(last + 1)).row)
            ++last;
        emit dataChanged(index(changed.at(i), 0), index(changed.at(last), ColumnCount - 1));
        i = last + 1;
    }
    for (int product : changed) {
        // Marks are cleared in this second loop because the first still reads the row flags of
        // products further on.
        const Dirty d = std::exchange(dirty[product], Dirty());
        if (d.firstFile < 0)
            continue;
        const QModelIndex parent = index(product, 0);
        emit dataChanged(index(d.firstFile, 0, parent), index(d.lastFile, ColumnCount - 1, parent));
    }
}
