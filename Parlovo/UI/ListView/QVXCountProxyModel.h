#pragma once

#include "Parlovo/UI/ListView/QVXListProxyModel.h"

#include <QSortFilterProxyModel>

// The entries of a list that count as new (by default: unread), for the
// window's badges. newItems() is their number; newItemsChanged is signalled
// on every change of these entries, also when only which ones they are changed.
class QVXCountProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QVXCountProxyModel(StoreTableModel &source, QObject *parent = nullptr);

    void setPredicate(QVXListPredicate predicate);
    int newItems() const { return rowCount(); }
    // Those of the new entries that also pass `predicate`.
    int count(const QVXListPredicate &predicate) const;

signals:
    void newItemsChanged(int newItems);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    StoreTableModel &m_store;
    QVXListPredicate m_predicate;
};
