/*
 * Turns keys, context-menu requests and row drags on a table into work for its owner. Opening,
 * deleting and previewing are not done here: the key handler emits a signal and stops the event.
 * Focus and cursor handling belong together: focusInEvent keeps a table without a current row in
 * that state, and moveCursor then lets the first navigation key land on the first or last row.
 * Dragging is off until setDragData receives a function, which startDrag calls for the data.
 */
#include "Parlovo/UI/ListView/QVXQLTableView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

QVXQLTableView::QVXQLTableView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
}

void QVXQLTableView::setDragData(DragData data)
{
    // The lines below test m_dragData because data has just been moved from. Passing an empty
    // function switches dragging off again.
    m_dragData = std::move(data);
    setDragEnabled(bool(m_dragData));
    setDragDropMode(m_dragData ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// Gives the screen point at the bottom edge of the current cell, 4 pixels in from its left, so a
// menu leaves the row readable. A cell at left 100, top 40 and height 20 gives the viewport point
// (104, 59), as QRect::bottom() is top + height - 1. With no current cell, or one scrolled out of
// view, the viewport's top left corner serves.
QPoint QVXQLTableView::currentRowPosition() const
{
    const QModelIndex current = currentIndex();
    QRect row = current.isValid() ? visualRect(current) : QRect();
    if (!row.isValid() || !viewport()->rect().intersects(row))
        return viewport()->mapToGlobal(QPoint(0, 0));
    return viewport()->mapToGlobal(QPoint(row.left() + 4, row.bottom()));
}

int QVXQLTableView::firstShownColumn() const
{
    // Columns are walked in the order seen on screen, which differs from the model's order once
    // header sections have been moved. Column 0 is the fallback when every column is hidden.
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!isColumnHidden(logical))
            return logical;
    }
    return 0;
}

QModelIndex QVXQLTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Without a current row the arrows start at an end, in a column that is shown.
    if (!currentIndex().isValid() && model() && model()->rowCount(rootIndex()) > 0) {
        // With 10 rows, Up starts at row 9 and Down at row 0.
        const bool fromEnd = cursorAction == MoveUp || cursorAction == MoveEnd || cursorAction == MovePageUp
                             || cursorAction == MovePrevious;
        const int row = fromEnd ? model()->rowCount(rootIndex()) - 1 : 0;
        return model()->index(row, firstShownColumn(), rootIndex());
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void QVXQLTableView::focusInEvent(QFocusEvent *event)
{
    // Has to be read before the base call, which may set a current index itself.
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    // The table would make its first row current unselected, and the first
    // arrow key would then pass it over: it stays without, and Down selects it.
    if (!hadCurrent && !selectionModel()->hasSelection())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void QVXQLTableView::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier; masking it lets that key count as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        if (m_handlesPreview && modifiers == Qt::NoModifier) {
            emit previewRequested();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            emit openRequested();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier) {
            emit deleteRequested();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
        emit contextMenuRequested(currentRowPosition());
        event->accept();
        return;
    case Qt::Key_F10:
        if (modifiers == Qt::ShiftModifier) {
            emit contextMenuRequested(currentRowPosition());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void QVXQLTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A click on a row outside the selection selects that row, as in file managers.
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        // Selecting before the signal goes out means a receiver reading the selection finds the
        // clicked row. A click on empty space leaves the selection alone.
        if (index.isValid() && !selectionModel()->isSelected(index))
            setCurrentIndex(index);
        emit contextMenuRequested(event->globalPos());
    } else {
        emit contextMenuRequested(currentRowPosition());
    }
    event->accept();
}

void QVXQLTableView::startDrag(Qt::DropActions)
{
    if (!m_dragData)
        return;
    QMimeData *data = m_dragData();
    if (!data)
        return;
    // The base class is not called, since it would take the data from the model and remove rows
    // after a move. QDrag takes ownership of the data.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
