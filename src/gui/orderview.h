// The download list: a tree view over the order's model. Its delegate paints
// the check boxes, progress bars and action buttons through the style, with a
// hidden progress bar and push button as the style's widgets, so that style
// sheets (and skins) reach them as they reached real ones.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

class QProgressBar;
class QPushButton;

class RowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit RowDelegate(QWidget *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a row's action button is within its cell, and the check box
    // within its first cell.
    QRect buttonRect(const QRect &cell) const;
    QRect checkRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The width an action button with text needs.
    int buttonWidth(const QString &text) const;

    QProgressBar *progressBarWidget() const { return bar; }
    QPushButton *buttonWidget() const { return button; }
    // The release that ends a double click on a button is no click.
    void swallowNextRelease() { swallowRelease = true; }

signals:
    // The action button of the row at index was clicked.
    void actionClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QPointer<QWidget> view;
    QProgressBar *bar = nullptr;
    QPushButton *button = nullptr;
    // The button pressed down, until its release.
    QPersistentModelIndex pressed;
    // The second press of a double click on a button: its release is no click.
    bool swallowRelease = false;
};

class OrderView : public QTreeView
{
    Q_OBJECT

public:
    explicit OrderView(QWidget *parent = nullptr);

    RowDelegate *rowDelegate() const { return delegate; }
    // The name and the status share the width the other columns leave, one
    // part to two: the list never scrolls sideways, and a status's sentence
    // (a wait's or a failure's reason) gets the larger part.
    void shareWidth();

signals:
    // A double click on a row, Enter on it, or a click on its action button:
    // the product should open. Once per gesture.
    void launchRequested(const QModelIndex &index);
    // A row's menu is asked for: by the pointer on its row, or by the
    // keyboard for the current row; at is where it opens, on the screen.
    void rowMenuRequested(const QModelIndex &index, const QPoint &at);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A skin written for the former list addresses it as a QTreeWidget: the
    // application's sheet is read for the view with that type mapped.
    void mapStyleSheet();

    RowDelegate *delegate = nullptr;
    QString mappedFrom;
    bool mapping = false;
    bool sharing = false;
};
