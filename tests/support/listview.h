// The download list as a user reaches it: rows found by what they show,
// the delegate's check box and button clicked where they are painted (so
// hit-testing is part of the test), keys pressed on the view.
#pragma once

#include "gui/ordermodel.h"
#include "gui/orderview.h"
#include "gui/rowcolumns.h"

#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextDocument>

namespace listtest {

inline OrderView *view(QWidget *window)
{
    return window->findChild<OrderView *>(QStringLiteral("downloadList"));
}

// The row of a product, or of one of its files.
inline QModelIndex productRow(OrderView *list, int product, int column = SelectColumn)
{
    return list->model()->index(product, column);
}

inline QModelIndex fileRow(OrderView *list, int product, int file, int column = SelectColumn)
{
    return list->model()->index(file, column, productRow(list, product));
}

// The first row, product or file, whose name cell shows text.
inline QModelIndex findRow(OrderView *list, const QString &text)
{
    QAbstractItemModel *model = list->model();
    for (int p = 0; p < model->rowCount(); ++p) {
        const QModelIndex product = model->index(p, SelectColumn);
        if (product.data().toString() == text)
            return product;
        for (int f = 0; f < model->rowCount(product); ++f)
            if (model->index(f, SelectColumn, product).data().toString() == text)
                return model->index(f, SelectColumn, product);
    }
    return QModelIndex();
}

inline QModelIndex cell(const QModelIndex &row, int column)
{
    return row.siblingAtColumn(column);
}

// What a cell shows, and its tool tip as the characters a user reads.
inline QString text(const QModelIndex &row, int column)
{
    return cell(row, column).data().toString();
}

inline QString toolTip(const QModelIndex &row, int column)
{
    QTextDocument document;
    document.setHtml(cell(row, column).data(Qt::ToolTipRole).toString());
    return document.toPlainText();
}

// The window shown and the row on screen.
inline bool reveal(OrderView *list, const QModelIndex &index)
{
    QWidget *window = list->window();
    if (!window->isVisible()) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
    }
    if (index.parent().isValid())
        list->expand(index.parent());
    list->scrollTo(index);
    return list->visualRect(index).isValid() && list->viewport()->rect().intersects(list->visualRect(index));
}

inline QPoint checkBoxCentre(OrderView *list, const QModelIndex &row)
{
    const QModelIndex box = cell(row, SelectColumn);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.rect = list->visualRect(box);
    option.state |= QStyle::State_Enabled;
    return list->rowDelegate()->checkRect(option, box).center();
}

inline bool clickCheckBox(OrderView *list, const QModelIndex &row)
{
    if (!reveal(list, cell(row, SelectColumn)))
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxCentre(list, row));
    return true;
}

inline bool clickButton(OrderView *list, const QModelIndex &row)
{
    const QModelIndex action = cell(row, ActionColumn);
    if (!reveal(list, action))
        return false;
    const QPoint at = list->rowDelegate()->buttonRect(list->visualRect(action)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// On the cell's centre, or on its action button for the action column.
inline bool doubleClick(OrderView *list, const QModelIndex &index)
{
    if (!reveal(list, index))
        return false;
    const QRect rect = list->visualRect(index);
    const QPoint at = index.column() == ActionColumn ? list->rowDelegate()->buttonRect(rect).center() : rect.center();
    // As the system delivers one: press, release, double click, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// The key pressed on the view with the row current.
inline bool pressKey(OrderView *list, const QModelIndex &row, Qt::Key key)
{
    if (!reveal(list, row))
        return false;
    list->setFocus();
    list->setCurrentIndex(row);
    QTest::keyClick(list, key);
    return true;
}

} // namespace listtest
