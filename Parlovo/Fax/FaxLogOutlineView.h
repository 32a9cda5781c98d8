#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

// The fax log's tree of jobs and messages. A right-click leaves the selection
// alone: the menu it opens is about the row under the mouse (outlined while
// the menu is open), or about the selection when that row is selected. The
// Menu key and Shift+F10 open the menu at the current row; Return asks to
// open the fax of the current row.
class FaxLogOutlineView final : public QTreeView
{
    Q_OBJECT

public:
    explicit FaxLogOutlineView(QWidget *parent = nullptr);

    // The row a menu was opened on, outlined until cleared; invalid for none.
    QModelIndex contextRow() const { return m_contextRow; }
    void setContextRow(const QModelIndex &row);

signals:
    // `row` is the row under the mouse or the current row (invalid where there is none).
    void contextMenuRequested(const QModelIndex &row, const QPoint &globalPosition);
    void openRequested(const QModelIndex &row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void requestMenuAtCurrentRow();

    QPersistentModelIndex m_contextRow;
};
