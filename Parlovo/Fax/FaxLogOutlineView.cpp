/*
 * Tells its owner by signals what the user asks for, a menu or the opening of a fax, and does
 * neither itself. Mouse and keyboard both end in contextMenuRequested(), with a row and a global
 * position. The owner is expected to mark the row with setContextRow() and clear it with an
 * invalid index; drawRow() then outlines it.
 */
#include "Parlovo/Fax/FaxLogOutlineView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

FaxLogOutlineView::FaxLogOutlineView(QWidget *parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Lets the view measure one row for all, which holds only while every row has the same height.
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setExpandsOnDoubleClick(false);
}

void FaxLogOutlineView::setContextRow(const QModelIndex &row)
{
    // Held as column 0 so that drawRow() can compare whole rows, whichever cell was clicked.
    m_contextRow = row.isValid() ? row.siblingAtColumn(0) : QModelIndex();
    // Repaints everything, as both the old and the new row change.
    viewport()->update();
}

void FaxLogOutlineView::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier; without the mask it would not count as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        emit openRequested(currentIndex());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        requestMenuAtCurrentRow();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FaxLogOutlineView::mousePressEvent(QMouseEvent *event)
{
    // The context menu names its row itself; the selection stays as it is.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void FaxLogOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu asked for by other means than the mouse has no useful pointer position, so the
    // current row decides.
    if (event->reason() != QContextMenuEvent::Mouse) {
        requestMenuAtCurrentRow();
        event->accept();
        return;
    }
    // The position is the viewport's, as for every mouse event of an item view.
    emit contextMenuRequested(indexAt(event->pos()), event->globalPos());
    event->accept();
}

void FaxLogOutlineView::requestMenuAtCurrentRow()
{
    const QModelIndex row = currentIndex();
    QRect place = row.isValid() ? visualRect(row) : QRect();
    // With no current row, or one inside a closed job, the menu opens at the top left of the
    // viewport.
    if (place.isEmpty())
        place = QRect(QPoint(0, 0), QSize(viewport()->width(), 0));
    emit contextMenuRequested(row, viewport()->mapToGlobal(QPoint(place.left() + 8, place.bottom())));
}

void FaxLogOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    if (!m_contextRow.isValid() || index.siblingAtColumn(0) != QModelIndex(m_contextRow))
        return;
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // The pen is two pixels wide, so the rectangle moves in by one to stay within the row.
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}
