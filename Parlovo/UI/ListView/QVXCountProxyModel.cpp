/*
 * Filters the store's table by a predicate, so the number of rows left is the number of new
 * entries. The filter follows changes in the source, and the row, reset and layout signals that
 * result are passed on as newItemsChanged.
 */
#include "Parlovo/UI/ListView/QVXCountProxyModel.h"

#include "Parlovo/Store/StoreEntity.h"
#include "Parlovo/Store/StoreTableModel.h"

QVXCountProxyModel::QVXCountProxyModel(StoreTableModel &source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_store(source)
    , m_predicate([](const QVXListRow &row) { return row.value(ListEntryKey::unread).toBool(); })
{
    // Filtering uses m_store and m_predicate, so both are initialised before the source is
    // attached.
    setSourceModel(&source);
    setDynamicSortFilter(true);
    const auto changed = [this] { emit newItemsChanged(newItems()); };
    connect(this, &QAbstractItemModel::rowsInserted, this, changed);
    connect(this, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(this, &QAbstractItemModel::modelReset, this, changed);
    connect(this, &QAbstractItemModel::layoutChanged, this, changed);
}

void QVXCountProxyModel::setPredicate(QVXListPredicate predicate)
{
    m_predicate = std::move(predicate);
    invalidateFilter();
    emit newItemsChanged(newItems());
}

int QVXCountProxyModel::count(const QVXListPredicate &predicate) const
{
    int found = 0;
    for (int row = 0; row < rowCount(); ++row) {
        // Predicates read rows of the source table, hence the mapping from the filtered row.
        if (predicate(QVXListRow(m_store, mapToSource(index(row, 0)).row())))
            ++found;
    }
    return found;
}

bool QVXCountProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Without a predicate no row is accepted and the count is 0.
    return !sourceParent.isValid() && m_predicate && m_predicate(QVXListRow(m_store, sourceRow));
}
