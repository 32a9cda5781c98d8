#pragma once

#include "Parlovo/Store/EntryHandle.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <functional>

class StoreTableModel;

// One entry of a list as its filters see it: its values by attribute name.
class QVXListRow
{
public:
    QVXListRow(const StoreTableModel &model, int sourceRow) : m_model(model), m_row(sourceRow) {}
    QVariant value(const QString &key) const;

private:
    const StoreTableModel &m_model;
    int m_row;
};

// Which entries a list shows.
using QVXListPredicate = std::function<bool(const QVXListRow &row)>;

// One key of a list's order.
struct QVXSortDescriptor
{
    QString key; // an attribute name, or "displayName"
    bool ascending = true;
};

// The entries of a list as its table shows them: those of the list-type filter
// (the source-list item chosen) that contain every search word in one of the
// search keys' values, ignoring case and accents, in the order of the sort
// descriptors. Columns are the store model's; each may have a presenter that
// turns its value into what the cell shows.
class QVXListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QVXListProxyModel(StoreTableModel &source, QObject *parent = nullptr);

    StoreTableModel &store() const { return m_store; }

    // None (a null predicate): every entry.
    void setListTypeFilter(QVXListPredicate filter);
    bool hasListTypeFilter() const { return bool(m_listTypeFilter); }
    // The attributes the search looks in.
    void setSearchKeys(const QStringList &keys);
    // Each word must occur in one of the search keys' values; none: no search.
    void setSearchWords(const QStringList &words);
    QStringList searchWords() const { return m_searchWords; }

    // The order; header clicks put their column first.
    void setSortDescriptors(const QList<QVXSortDescriptor> &descriptors);
    QList<QVXSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }

    // What a column's cells show, from the store's value (source index) by role.
    using Presenter = std::function<QVariant(const QModelIndex &sourceIndex, int role)>;
    void setPresenter(int column, Presenter presenter);
    void setHeaderTitle(int column, const QString &title);
    // Rows can be dragged (their files).
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }

    EntryHandle handleAt(int row) const;
    int rowOf(const EntryHandle &entry) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // The search keys' values of a row, folded; kept until the row changes.
    const QStringList &foldedValues(int sourceRow) const;
    void forgetRows(int first, int last);
    void applyOrder(int column);
    int compare(int leftRow, int rightRow, const QVXSortDescriptor &descriptor) const;

    StoreTableModel &m_store;
    QVXListPredicate m_listTypeFilter;
    QStringList m_searchKeys;
    QList<int> m_searchColumns;
    QStringList m_searchWords;
    QList<QVXSortDescriptor> m_sortDescriptors;
    QHash<int, Presenter> m_presenters;
    QHash<int, QString> m_headerTitles;
    bool m_dragEnabled = false;
    mutable QHash<qint64, QStringList> m_folded;
};
