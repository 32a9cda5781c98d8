/*
 * Filters, searches and sorts the rows of the store model for a list's table and dresses their
 * cells and headers. A row passes filterAcceptsRow() when the list-type predicate takes it and
 * every search word occurs in its folded texts, which are kept in m_folded by row id. Order comes
 * from the descriptors: lessThan() walks them through compare(), while applyOrder() keeps the base
 * class at ascending. Row numbers of the proxy and the store differ, so handleAt() and rowOf()
 * translate between them.
 */
#include "Parlovo/UI/ListView/QVXListProxyModel.h"

#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"
#include "Parlovo/Store/DisplayName.h"
#include "Parlovo/Store/StoreTableModel.h"

#include <QDateTime>

// Reads the raw EditRole value from the store, not the text a presenter would show.
QVariant QVXListRow::value(const QString &key) const
{
    return m_model.data(m_model.index(m_row, m_model.column(key)), Qt::EditRole);
}

QVXListProxyModel::QVXListProxyModel(StoreTableModel &source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_store(source)
{
    // Before the proxy's own reactions to the same signals, so it filters with fresh texts.
    connect(&source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) { forgetRows(topLeft.row(), bottomRight.row()); });
    // While the rows are still there, since forgetRows() needs handleAt() to learn their row ids.
    connect(&source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { forgetRows(first, last); });
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_folded.clear(); });
    setSourceModel(&source);
    setDynamicSortFilter(true);
}

void QVXListProxyModel::forgetRows(int first, int last)
{
    if (m_folded.isEmpty())
        return;
    for (int row = first; row <= last; ++row)
        m_folded.remove(m_store.handleAt(row).rowId);
}

void QVXListProxyModel::setListTypeFilter(QVXListPredicate filter)
{
    m_listTypeFilter = std::move(filter);
    invalidateFilter();
}

void QVXListProxyModel::setSearchKeys(const QStringList &keys)
{
    m_searchKeys = keys;
    m_searchColumns.clear();
    for (const QString &key : keys)
        m_searchColumns.append(m_store.column(key));
    // The kept texts follow the order of the old columns, so they are useless for new keys.
    m_folded.clear();
    invalidateFilter();
}

// Words are folded like the values they are compared with. Those that fold to nothing are dropped,
// and a list that folds the same as before leaves the filter alone, so retyping a word in other
// case costs no new filtering.
void QVXListProxyModel::setSearchWords(const QStringList &words)
{
    QStringList folded;
    for (const QString &word : words) {
        const QString foldedWord = QVXStringAdditions::stringByFoldingForSearch(word);
        if (!foldedWord.isEmpty())
            folded.append(foldedWord);
    }
    if (folded == m_searchWords)
        return;
    m_searchWords = folded;
    invalidateFilter();
}

// Keyed by row id rather than row number, so inserting or removing other rows leaves the kept
// texts right. The reference points into m_folded and holds only until that hash changes.
const QStringList &QVXListProxyModel::foldedValues(int sourceRow) const
{
    const qint64 rowId = m_store.handleAt(sourceRow).rowId;
    auto found = m_folded.find(rowId);
    if (found == m_folded.end()) {
        QStringList values;
        values.reserve(m_searchColumns.size());
        for (const int column : m_searchColumns)
            values.append(QVXStringAdditions::stringByFoldingForSearch(
                m_store.data(m_store.index(sourceRow, column), Qt::EditRole).toString()));
        found = m_folded.insert(rowId, values);
    }
    return *found;
}

bool QVXListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    if (m_listTypeFilter && !m_listTypeFilter(QVXListRow(m_store, sourceRow)))
        return false;
    if (m_searchWords.isEmpty())
        return true;
    const QStringList &values = foldedValues(sourceRow);
    for (const QString &word : m_searchWords) {
        const bool found = std::any_of(values.cbegin(), values.cend(), [&](const QString &value) { return value.contains(word); });
        if (!found)
            return false;
    }
    return true;
}

void QVXListProxyModel::setSortDescriptors(const QList<QVXSortDescriptor> &descriptors)
{
    m_sortDescriptors = descriptors;
    applyOrder(descriptors.isEmpty() ? -1 : m_store.column(descriptors.first().key));
}

// The base sort() does nothing when column and order stay the same under dynamic sorting, so a
// change further down the descriptors needs invalidate() to take effect. Column -1 returns to the
// store's own order.
void QVXListProxyModel::applyOrder(int column)
{
    // The descriptors carry the direction.
    if (sortColumn() != column || sortOrder() != Qt::AscendingOrder)
        QSortFilterProxyModel::sort(column, Qt::AscendingOrder);
    else
        invalidate();
}

// Puts the column first and keeps the other keys behind it as tie-breakers. With (a, descending),
// (b, ascending), a descending click on b gives (b, descending), (a, descending).
void QVXListProxyModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_store.columnCount()) {
        QSortFilterProxyModel::sort(column, order);
        return;
    }
    // The store's own header gives the attribute name; this class's headerData() may give a title
    // instead.
    const QString key = m_store.headerData(column, Qt::Horizontal).toString();
    QList<QVXSortDescriptor> descriptors{{key, order == Qt::AscendingOrder}};
    for (const QVXSortDescriptor &descriptor : std::as_const(m_sortDescriptors)) {
        if (descriptor.key != key)
            descriptors.append(descriptor);
    }
    m_sortDescriptors = descriptors;
    applyOrder(column);
}

int QVXListProxyModel::compare(int leftRow, int rightRow, const QVXSortDescriptor &descriptor) const
{
    const int column = m_store.column(descriptor.key);
    if (column == m_store.displayNameColumn()) {
        const auto name = [&](int row) {
            return qvariant_cast<DisplayName>(m_store.data(m_store.index(row, column), StoreTableModel::DisplayNameRole));
        };
        return name(leftRow).compare(name(rightRow));
    }
    const QVariant left = m_store.data(m_store.index(leftRow, column), Qt::EditRole);
    const QVariant right = m_store.data(m_store.index(rightRow, column), Qt::EditRole);
    // No value comes first.
    if (left.isValid() != right.isValid())
        return left.isValid() ? 1 : -1;
    if (!left.isValid())
        return 0;
    if (left.metaType().id() == QMetaType::QString && right.metaType().id() == QMetaType::QString)
        return left.toString().localeAwareCompare(right.toString());
    // False before true: false against true gives 0 - 1 = -1.
    if (left.metaType().id() == QMetaType::Bool || right.metaType().id() == QMetaType::Bool)
        return int(left.toBool()) - int(right.toBool());
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    // Values that cannot be ordered count as equal, which leaves the decision to the next
    // descriptor.
    return 0;
}

bool QVXListProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    for (const QVXSortDescriptor &descriptor : m_sortDescriptors) {
        const int order = compare(left.row(), right.row(), descriptor);
        // compare() knows no direction; descending turns its answer round, so entries without a
        // value then come last.
        if (order != 0)
            return descriptor.ascending ? order < 0 : order > 0;
    }
    // The same in every key: the older entry first, so the order is stable.
    return m_store.handleAt(left.row()).rowId < m_store.handleAt(right.row()).rowId;
}

void QVXListProxyModel::setPresenter(int column, Presenter presenter)
{
    m_presenters.insert(column, std::move(presenter));
}

void QVXListProxyModel::setHeaderTitle(int column, const QString &title)
{
    m_headerTitles.insert(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

EntryHandle QVXListProxyModel::handleAt(int row) const
{
    return m_store.handleAt(mapToSource(index(row, 0)).row());
}

// Answers -1 both for an entry the store does not have and for one filtered out, whose mapped
// index is invalid.
int QVXListProxyModel::rowOf(const EntryHandle &entry) const
{
    const int sourceRow = m_store.rowOf(entry);
    return sourceRow < 0 ? -1 : mapFromSource(m_store.index(sourceRow, 0)).row();
}

// A presenter answers for every role of its column, so it must pass on those it does not change.
QVariant QVXListProxyModel::data(const QModelIndex &index, int role) const
{
    const auto presenter = m_presenters.constFind(index.column());
    if (index.isValid() && presenter != m_presenters.constEnd())
        return (*presenter)(mapToSource(index), role);
    return QSortFilterProxyModel::data(index, role);
}

QVariant QVXListProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        const auto title = m_headerTitles.constFind(section);
        if (title != m_headerTitles.constEnd())
            return *title;
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags QVXListProxyModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    if (m_dragEnabled && index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}
