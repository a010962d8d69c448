/*
 * Paints the rows of a tree view and turns mouse and keyboard input on them into signals. The
 * delegate reads values, texts and enabled states from the model's roles and draws them through
 * the style, with two hidden widgets lending their look. A press and its release on an action cell
 * are paired in the delegate, whose signal the view passes on as a launch request, like a double
 * click or Enter. The view also divides spare width between two columns and adapts the
 * application's style sheet; either job could set itself off again, so each runs under a flag.
 */
#include "gui/orderview.h"

#include "gui/ordermodel.h"
#include "gui/rowcolumns.h"

#include <QApplication>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

RowDelegate::RowDelegate(QWidget *view)
    : QStyledItemDelegate(view), view(view)
{
    // Children of the view, never shown: the style sheet's rules for a
    // progress bar or a push button inside the list apply to them.
    bar = new QProgressBar(view);
    bar->hide();
    button = new QPushButton(view);
    button->hide();
}

// Painting, clicks and the view's double click test share this rectangle, so what is drawn is what
// reacts. A cell of 100 by 24 gives a button of 96 by 22.
QRect RowDelegate::buttonRect(const QRect &cell) const
{
    return cell.adjusted(2, 1, -2, -1);
}

int RowDelegate::buttonWidth(const QString &text) const
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = QIcon(QStringLiteral(":/res/folder.png"));
    option.iconSize = QSize(16, 16);
    const QFontMetrics metrics(button->font());
    // A text 60 pixels wide asks for 80: the text, 16 for the icon and 4 between them.
    const QSize content(metrics.horizontalAdvance(text) + option.iconSize.width() + 4,
                        qMax(metrics.height(), option.iconSize.height()));
    // The style adds its frame and padding; the last 4 make up for the 2 pixels buttonRect takes
    // off at either side.
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button).width() + 4;
}

QRect RowDelegate::checkRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // The style gives the indicator a place only when the option carries the model's check state,
    // which this call fills in.
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int column = index.column();
    if (column != ProgressColumn && column != ActionColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background (alternating colours, the current row) first.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Without text and icon the style draws only the background; otherwise they would show behind
    // the bar or the button.
    cell.text.clear();
    cell.icon = QIcon();
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    if (column == ProgressColumn) {
        const QVariant value = index.data(OrderModel::ProgressValueRole);
        if (!value.isValid())
            return;
        QStyleOptionProgressBar opt;
        opt.initFrom(bar);
        // initFrom has set the hidden bar's own rectangle, so the cell's has to come after it.
        opt.rect = option.rect.adjusted(1, 1, -1, -1);
        opt.minimum = 0;
        // No blocks: a full bar, never the busy one.
        const int maximum = index.data(OrderModel::ProgressMaximumRole).toInt();
        opt.maximum = qMax(1, maximum);
        // With blocks, the value is held in range: 130 of 120 counts as 120. Without any, 1 of 1
        // fills the bar.
        opt.progress = maximum > 0 ? qBound(0, value.toInt(), maximum) : 1;
        opt.textVisible = true;
        opt.textAlignment = Qt::AlignCenter;
        // The product is taken in 64 bits, as an int would overflow above some 21 million blocks.
        // The division rounds down: 45 of 120 shows 37%, and 100% appears only when the last block
        // is done.
        opt.text = QStringLiteral("%1%").arg(qint64(opt.progress) * 100 / opt.maximum);
        opt.state |= QStyle::State_Horizontal;
        // The state so far is the hidden bar's, so a disabled row has to clear the flag itself.
        if (!(option.state & QStyle::State_Enabled))
            opt.state &= ~QStyle::State_Enabled;
        bar->style()->drawControl(QStyle::CE_ProgressBar, &opt, painter, bar);
        return;
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.rect = buttonRect(option.rect);
    opt.text = text;
    opt.icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    opt.iconSize = QSize(16, 16);
    // Focus and hover copied from the hidden button say nothing about this row; hover is worked
    // out again below.
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (index.data(OrderModel::ActionEnabledRole).toBool() && (option.state & QStyle::State_Enabled))
        opt.state |= QStyle::State_Enabled;
    else
        opt.state &= ~QStyle::State_Enabled;
    // editorEvent remembers a press only on an enabled action, so a disabled button is never drawn
    // sunken by it.
    opt.state |= pressed == index ? QStyle::State_Sunken : QStyle::State_Raised;
    if (option.state & QStyle::State_MouseOver && opt.rect.contains(option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint()))
        opt.state |= QStyle::State_MouseOver;
    button->style()->drawControl(QStyle::CE_PushButton, &opt, painter, button);
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row as high as a bar or a button needs: the list keeps one
    // height for all rows.
    const QFontMetrics metrics(option.font);
    // A font 13 high gives way to the 16 of the icon, and the row is at least 24 high; a font 20
    // high gives at least 28.
    size.setHeight(qMax(size.height(), qMax(metrics.height(), 16) + 8));
    if (index.column() == ActionColumn)
        size.setWidth(buttonWidth(index.data(Qt::DisplayRole).toString()));
    return size;
}

bool RowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    if (index.column() != ActionColumn)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const bool hasButton = !index.data(Qt::DisplayRole).toString().isEmpty();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!hasButton || mouse->button() != Qt::LeftButton || !buttonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        // A disabled button still takes the press, but it is not remembered, so its release emits
        // nothing.
        if (index.data(OrderModel::ActionEnabledRole).toBool())
            pressed = index;
        if (view)
            view->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Compared before the next line forgets the press. Any release ends it, so no button stays
        // sunken; if the row was removed meanwhile, the persistent index is invalid and nothing
        // counts as pressed.
        const bool wasPressed = pressed.isValid() && pressed == index;
        pressed = QPersistentModelIndex();
        if (view)
            view->update();
        // The exchange stands first so that every release reaching this point clears the flag.
        // Behind the other tests it could be skipped, and would then swallow a later, real click.
        if (std::exchange(swallowRelease, false) || !wasPressed || mouse->button() != Qt::LeftButton)
            return hasButton;
        // Letting go outside the button cancels the click. The enabled state is asked again
        // because it may have changed since the press.
        if (buttonRect(option.rect).contains(mouse->position().toPoint()) && index.data(OrderModel::ActionEnabledRole).toBool())
            emit actionClicked(index);
        return true;
    }
    default:
        return false;
    }
}

OrderView::OrderView(QWidget *parent)
    : QTreeView(parent), delegate(new RowDelegate(this))
{
    setItemDelegate(delegate);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // A double click already asks for a launch; it must not open or close the branch as well.
    setExpandsOnDoubleClick(false);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QAbstractItemView::doubleClicked, this, &OrderView::launchRequested);
    // A figure's column made wider or narrower gives or takes from the two.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section) {
        // shareWidth sets these two itself, so their own changes start no sharing.
        if (section != SelectColumn && section != StateColumn)
            shareWidth();
    });
    connect(delegate, &RowDelegate::actionClicked, this, &OrderView::launchRequested);
    // A sheet set before the view was made sends it no change.
    mapStyleSheet();
}

void OrderView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // On a button, a double click is its first click only: the view would
    // take the second for a double click on the row.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (index.column() == ActionColumn && !index.data(Qt::DisplayRole).toString().isEmpty()
        && delegate->buttonRect(visualRect(index)).contains(at)) {
        // Events come as press, release, double click, release. The first release was already the
        // click, so the last one is marked before the delegate gets it.
        delegate->swallowNextRelease();
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void OrderView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (current.isValid() && event->modifiers() == Qt::NoModifier) {
            // The row's box, whichever cell is current, by the rules of a click.
            const QModelIndex box = current.siblingAtColumn(SelectColumn);
            // Calling setData directly goes round the delegate, which tests this flag for a click,
            // so it is tested here.
            if (model()->flags(box) & Qt::ItemIsUserCheckable) {
                const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // Anything but fully checked, a partial state included, becomes checked.
                model()->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            // Taken even when the box cannot be changed, so the tree view does not give the key a
            // meaning of its own.
            event->accept();
            return;
        }
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (current.isValid()) {
            emit launchRequested(current);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void OrderView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key names no place: the current row, and its menu beside it.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    // visualRect is in the viewport's coordinates, so the viewport does the mapping to the screen.
    const QPoint at = keyboard ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos();
    emit rowMenuRequested(index, at);
    event->accept();
}

void OrderView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    shareWidth();
}

void OrderView::shareWidth()
{
    QHeaderView *columns = header();
    // Until a model gives the header these columns there is nothing to divide.
    if (sharing || columns->count() <= StateColumn)
        return;
    int taken = 0;
    for (int section = 0; section < columns->count(); ++section)
        if (section != SelectColumn && section != StateColumn && !columns->isSectionHidden(section))
            taken += columns->sectionSize(section);
    // With a viewport of 901 and 300 taken, 601 are left: 200 for the name and 401 for the state,
    // which gets the remainder so that the sum is exact. Other columns wider than the viewport
    // leave 0, never a negative width.
    const int left = qMax(0, viewport()->width() - taken);
    const int name = left / 3;
    sharing = true;
    columns->resizeSection(SelectColumn, name);
    columns->resizeSection(StateColumn, left - name);
    sharing = false;
}

void OrderView::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    // setStyleSheet sends this same event to the view while it runs; the flag keeps mapStyleSheet
    // from being entered again.
    if (event->type() == QEvent::StyleChange && !mapping)
        mapStyleSheet();
}

void OrderView::mapStyleSheet()
{
    const QString sheet = qApp->styleSheet();
    if (sheet == mappedFrom)
        return;
    mappedFrom = sheet;
    static const QRegularExpression formerType(QStringLiteral("\\bQTreeWidget\\b"));
    // The whole sheet is copied with the type replaced, and the word boundaries leave longer names
    // such as QTreeWidgetItem alone. A sheet that does not name the type needs no copy, as the
    // application's own rules reach the view anyway.
    const QString mapped = sheet.contains(formerType) ? QString(sheet).replace(formerType, QStringLiteral("QTreeView"))
                                                      : QString();
    // Setting an equal sheet would only make the style work through the view again.
    if (mapped == styleSheet())
        return;
    mapping = true;
    setStyleSheet(mapped);
    mapping = false;
}
