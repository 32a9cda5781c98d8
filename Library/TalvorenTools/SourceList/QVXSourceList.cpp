/*
 * Ties a tree model, its view and a row delegate into one widget and keeps a row selected. Callers
 * pass items as maps; these are looked up in the model to get an index, and the view does the
 * selecting and expanding. Changes come back through the selection model and the model's own
 * signals. Two flags steer this: m_revealed holds corrections back until the tree has first been
 * revealed, and m_correctionDue lets one correction wait at a time.
 */
#include "Library/TalvorenTools/SourceList/QVXSourceList.h"

#include "Library/TalvorenTools/SourceList/QVXSourceListDelegate.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListOutlineView.h"

#include <QTimer>
#include <QVBoxLayout>

QVXSourceList::QVXSourceList(QWidget *parent)
    : QWidget(parent)
    , m_model(new QVXSourceListModel(this))
    , m_view(new QVXSourceListOutlineView(this))
    , m_delegate(new QVXSourceListDelegate(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    m_view->setItemDelegate(m_delegate);
    // Must precede the connections below: setModel gives the view a new selection model, and a
    // connection to an earlier one would hear nothing.
    m_view->setModel(m_model);

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QVXSourceList::selectionChanged);
    // Rows removed or the tree replaced may take the selection with them.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &QVXSourceList::keepSomethingSelected);
    // A reset clears the selection without a selectionChanged signal, so a replaced tree is
    // noticed through this connection.
    connect(m_model, &QAbstractItemModel::modelReset, this, &QVXSourceList::keepSomethingSelected);
    connect(m_view, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { emit objectDidExpand(m_model->item(index)); });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_view->isNoDisclosure(index))
            emit objectDidCollapse(m_model->item(index));
    });
}

QVXSourceList::~QVXSourceList() = default;

QVariantList QVXSourceList::sourceTree() const
{
    return m_model->sourceTree();
}

void QVXSourceList::setSourceTree(const QVariantList &items)
{
    m_model->setSourceTree(items);
    // The view forgets its expanded rows on a reset. Before the first reveal this can wait, since
    // revealFirstSelectable expands everything.
    if (m_revealed)
        m_view->expandAll();
}

QVariantMap QVXSourceList::selectedObject() const
{
    return QVXTreeModel::selectedObject(*m_view->selectionModel(), QVXSourceListModel::ItemRole).toMap();
}

QModelIndex QVXSourceList::indexOfObject(const QVariantMap &item) const
{
    QVariantMap bare = item;
    // The model's ItemRole holds maps without this key, so a map that still had it would equal no
    // row.
    bare.remove(QVXSourceListChildrenKey);
    const std::optional<QVXTreeModel::IndexPath> path =
        QVXTreeModel::indexPathToObject(*m_model, bare, QVXSourceListModel::ItemRole);
    return path ? QVXTreeModel::indexAtPath(*m_model, *path) : QModelIndex();
}

bool QVXSourceList::selectObject(const QVariantMap &item)
{
    const QModelIndex index = indexOfObject(item);
    if (!m_view->isSelectable(index))
        return false;
    m_view->setCurrentIndex(index);
    return true;
}

bool QVXSourceList::isObjectExpanded(const QVariantMap &item) const
{
    return m_view->isExpanded(indexOfObject(item));
}

void QVXSourceList::expandObject(const QVariantMap &item)
{
    m_view->expand(indexOfObject(item));
}

void QVXSourceList::collapseObject(const QVariantMap &item)
{
    const QModelIndex index = indexOfObject(item);
    if (!m_view->isNoDisclosure(index))
        m_view->collapse(index);
}

bool QVXSourceList::isSelectable(const QVariantMap &item) const
{
    return m_model->isSelectable(item);
}

bool QVXSourceList::groupHeaderNonSelectable() const
{
    return m_model->groupHeaderNonSelectable();
}

void QVXSourceList::setGroupHeaderNonSelectable(bool nonSelectable)
{
    m_model->setGroupHeaderNonSelectable(nonSelectable);
}

bool QVXSourceList::noBadges() const
{
    return m_delegate->noBadges();
}

void QVXSourceList::setNoBadges(bool noBadges)
{
    if (m_delegate->noBadges() == noBadges)
        return;
    m_delegate->setNoBadges(noBadges);
    m_view->viewport()->update();
}

QModelIndex QVXSourceList::firstSelectable(const QModelIndex &parent) const
{
    const int rows = m_model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (m_view->isSelectable(index))
            return index;
        // Descends before trying the next sibling: if row 0 and everything below it are refused,
        // the search goes on with row 1.
        const QModelIndex child = firstSelectable(index);
        if (child.isValid())
            return child;
    }
    return QModelIndex();
}

std::optional<QVXTreeModel::IndexPath> QVXSourceList::pathToFirstSelectableItem() const
{
    const QModelIndex index = firstSelectable(QModelIndex());
    if (!index.isValid())
        return std::nullopt;
    return QVXTreeModel::indexPathOf(index);
}

void QVXSourceList::revealFirstSelectable()
{
    // Also set here, so that a direct call before the first show keeps showEvent from queuing a
    // second reveal.
    m_revealed = true;
    m_view->expandAll();
    const QModelIndex first = firstSelectable(QModelIndex());
    if (first.isValid())
        m_view->setCurrentIndex(first);
}

void QVXSourceList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_revealed) {
        // Set before the timer fires, so a hide and show in between queues nothing more.
        m_revealed = true;
        QTimer::singleShot(0, this, &QVXSourceList::revealFirstSelectable);
    }
}

void QVXSourceList::selectionChanged()
{
    const QVariantMap selected = selectedObject();
    if (selected.isEmpty() && firstSelectable(QModelIndex()).isValid()) {
        // Only the row's going away empties the selection; its successor is reported instead.
        keepSomethingSelected();
        return;
    }
    emit selectionDidChange(selected.isEmpty() ? QVariantList() : QVariantList{selected});
}

void QVXSourceList::keepSomethingSelected()
{
    // Several removals in a row lead here each time, but only the first queues a correction.
    if (!m_revealed || m_correctionDue || m_view->selectionModel()->hasSelection())
        return;
    m_correctionDue = true;
    // Put off to the event loop because the selection can empty while the row is still being
    // removed, when a search could find that very row.
    QTimer::singleShot(0, this, [this] {
        m_correctionDue = false;
        // A caller may have chosen a row meanwhile, as with setSourceTree followed by
        // selectObject; that choice stands.
        if (m_view->selectionModel()->hasSelection())
            return;
        const QModelIndex first = firstSelectable(QModelIndex());
        // This reaches selectionChanged, which reports the new row; without a selectable row
        // nothing would change, so the empty list is sent directly.
        if (first.isValid())
            m_view->setCurrentIndex(first);
        else
            emit selectionDidChange(QVariantList());
    });
}
