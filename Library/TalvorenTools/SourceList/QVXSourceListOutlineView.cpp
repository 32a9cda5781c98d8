/*
 * Overrides a QTreeView's painting, cursor movement, key and mouse handling so that row flags from
 * the model decide what the user can open and select. Two queries on the index, isNoDisclosure and
 * isSelectable, steer nearly every override, and what they don't claim goes on to QTreeView.
 * Keyboard moves pass through moveCursor, which uses selectableFrom to step over rows that can't
 * be selected. Mouse presses are sorted by onBranch into the triangle's strip and the rest. A
 * press handled here sets m_pressIgnored, which makes the matching release stop here too.
 */
#include "Library/TalvorenTools/SourceList/QVXSourceListOutlineView.h"

#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QVXSourceListOutlineView::QVXSourceListOutlineView(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setFocusPolicy(Qt::TabFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setAnimated(false);
    setFrameShape(QFrame::NoFrame);
    // The expansion of noDisclosure rows is the outline's own business.
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        // The signal comes after the row has closed, so this reopens it however it was closed,
        // including by a direct call to collapse().
        if (isNoDisclosure(index))
            expand(index);
    });
}

bool QVXSourceListOutlineView::isNoDisclosure(const QModelIndex &index) const
{
    // An invalid index yields an empty QVariant and so false, which is why moveCursor and
    // keyPressEvent can pass currentIndex() unchecked.
    return index.data(QVXSourceListModel::NoDisclosureRole).toBool();
}

bool QVXSourceListOutlineView::isSelectable(const QModelIndex &index) const
{
    // The validity test also covers the parent of a top-level row, which moveCursor passes in as
    // an invalid index.
    return index.isValid() && (index.flags() & Qt::ItemIsSelectable);
}

void QVXSourceListOutlineView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The selected row going away leaves no selection (rather than the view's
    // choice of a neighbour, which may not be selectable); the source list
    // then chooses its first selectable row.
    for (QModelIndex at = currentIndex(); at.isValid(); at = at.parent()) {
        // The walk up the ancestors also catches a current row deep inside a removed one. With the
        // current row at {2, 0} and top-level row 2 going, the first pass finds another parent,
        // and the second matches row 2 under the root.
        if (at.parent() == parent && at.row() >= start && at.row() <= end) {
            // clear() drops the current index as well as the selection. It must run before the
            // base call, which would otherwise move a current index in the removed range to a
            // neighbour.
            selectionModel()->clear();
            break;
        }
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void QVXSourceListOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (!isNoDisclosure(index)) {
        QTreeView::drawBranches(painter, rect, index);
        return;
    }
    // The row's ground only: no triangle.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    // Without the selected state, the strip left of a selected row would be painted as if the row
    // were not selected.
    if (selectionModel() && selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, painter, this);
}

QModelIndex QVXSourceListOutlineView::selectableFrom(const QModelIndex &from, bool forwards) const
{
    // `from` itself is tested first, so callers that want to leave the current row pass its
    // neighbour. indexBelow and indexAbove follow the rows on display, so children of closed rows
    // are never reached.
    for (QModelIndex at = from; at.isValid(); at = forwards ? indexBelow(at) : indexAbove(at)) {
        if (isSelectable(at))
            return at;
    }
    return QModelIndex();
}

QModelIndex QVXSourceListOutlineView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    QModelIndex next;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        // With no current row there is nothing to move up from, so `next` stays invalid and the
        // selection is left as it is.
        next = current.isValid() ? selectableFrom(indexAbove(current), false) : QModelIndex();
        break;
    case MoveDown:
    case MoveNext:
        next = selectableFrom(current.isValid() ? indexBelow(current) : model()->index(0, 0, rootIndex()), true);
        break;
    case MoveHome:
        next = selectableFrom(model()->index(0, 0, rootIndex()), true);
        break;
    case MoveEnd:
        // The base class finds the last row on display; from there the search runs upwards to one
        // that can be selected.
        next = selectableFrom(QTreeView::moveCursor(MoveEnd, modifiers), false);
        break;
    case MoveLeft:
        // An expanded noDisclosure row is not collapsed: Left goes up to its parent.
        if (isNoDisclosure(current) && isExpanded(current)) {
            next = isSelectable(current.parent()) ? current.parent() : current;
            break;
        }
        // The base class may close the row or move to the parent. A parent that can't be selected
        // is refused, and the cursor stays.
        next = QTreeView::moveCursor(cursorAction, modifiers);
        if (!isSelectable(next))
            next = current;
        break;
    default: {
        const QModelIndex moved = QTreeView::moveCursor(cursorAction, modifiers);
        // Page moves and Right search on in the direction of travel first. If that side has no
        // selectable row left, as near the end of the tree, the second search turns back from the
        // same landing place.
        next = selectableFrom(moved, cursorAction != MovePageUp);
        if (!next.isValid())
            next = selectableFrom(moved, cursorAction == MovePageUp);
        break;
    }
    }
    // A move that finds no target keeps the current row rather than clearing it.
    return next.isValid() ? next : current;
}

void QVXSourceListOutlineView::keyPressEvent(QKeyEvent *event)
{
    // Minus closes the current row in QTreeView. Stopping it here avoids closing the row and
    // reopening it through the collapsed handler.
    if (event->key() == Qt::Key_Minus && isNoDisclosure(currentIndex())) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool QVXSourceListOutlineView::onBranch(const QModelIndex &index, const QPoint &position) const
{
    const QRect row = visualRect(index);
    // The triangle's strip is one indentation wide and ends just before the item. With an
    // indentation of 20 and an item starting at x = 40, it covers 20 to 39.
    return position.x() < row.left() && position.x() >= row.left() - indentation();
}

void QVXSourceListOutlineView::mousePressEvent(QMouseEvent *event)
{
    // Cleared on each press, so a flag whose release never arrived can't swallow a later one.
    m_pressIgnored = false;
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // Only the strip is dead on such a row; a press on its content still selects it if it can be
    // selected.
    if (index.isValid() && onBranch(index, position) && isNoDisclosure(index)) {
        m_pressIgnored = true;
        event->accept();
        return;
    }
    if (index.isValid() && !isSelectable(index)) {
        // The click may open or close the row, but it selects nothing and keeps the selection.
        m_pressIgnored = true;
        if (onBranch(index, position) && model()->hasChildren(index))
            setExpanded(index, !isExpanded(index));
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void QVXSourceListOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads and clears the flag in one step, so one ignored press swallows one release. The base
    // class never saw that press and must not act on its release.
    if (std::exchange(m_pressIgnored, false)) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void QVXSourceListOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click would toggle the expansion in the base class, which neither kind of row may
    // do.
    if (index.isValid() && (isNoDisclosure(index) || !isSelectable(index))) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}
