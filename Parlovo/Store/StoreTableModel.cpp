/*
 * Keeps a copy of one entity's rows, sorted by row id, and serves it to Qt views. The constructor
 * connects the store's signals and loads the rows; from then on an insert or change re-reads the
 * one row concerned, a removal drops it, and a reset reloads the list. Finding a row is a binary
 * search, so everything that touches m_rows has to keep the ascending order. Handles given out
 * carry the store's generation and are matched only while that generation lasts.
 */
#include "Parlovo/Store/StoreTableModel.h"

#include "Parlovo/Store/DisplayName.h"

#include <algorithm>

namespace {

const QString displayNameHeader = QStringLiteral("displayName");

} // namespace

StoreTableModel::StoreTableModel(StoreContext &context, StoreEntity entity, QObject *parent)
    : QAbstractTableModel(parent)
    , m_context(&context)
    , m_entity(entity)
{
    connect(&context, &StoreContext::entryInserted, this, &StoreTableModel::onInserted);
    // The signal's string list is dropped, because onChanged reads the whole row again.
    connect(&context, &StoreContext::entryChanged, this,
            [this](StoreEntity changed, qint64 rowId, const QStringList &) { onChanged(changed, rowId); });
    connect(&context, &StoreContext::entryRemoved, this, &StoreTableModel::onRemoved);
    connect(&context, &StoreContext::storeReset, this, &StoreTableModel::onReset);
    // Needs no model reset around it: no view can be attached while the constructor runs.
    reload();
}

void StoreTableModel::reload()
{
    // Cleared first, so a vanished store or a failed read leaves an empty table instead of
    // outdated rows.
    m_rows.clear();
    if (!m_context)
        return;
    const Result<QList<StoreContext::Row>> rows = m_context->rows(m_entity);
    if (rows.ok())
        m_rows = *rows;
}

int StoreTableModel::column(const QString &key) const
{
    // The display name is no attribute, so it has to be caught before the attribute lookup.
    if (key == displayNameHeader)
        return displayNameColumn();
    return StoreEntities::attributeIndex(m_entity, key);
}

int StoreTableModel::displayNameColumn() const
{
    // Attributes take columns 0 to n-1 and the display name column n: with 12 attributes it is
    // column 12 of 13.
    return static_cast<int>(StoreEntities::attributes(m_entity).size());
}

int StoreTableModel::position(qint64 rowId) const
{
    // With row ids 2, 5 and 9, a search for 5 gives position 1; a search for 6 stops at 9, which
    // is not equal, and gives -1.
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), rowId,
                                        [](const StoreContext::Row &row, qint64 id) { return row.rowId < id; });
    return found != m_rows.cend() && found->rowId == rowId ? static_cast<int>(found - m_rows.cbegin()) : -1;
}

EntryHandle StoreTableModel::handleAt(int row) const
{
    if (!m_context || row < 0 || row >= m_rows.size())
        return {};
    return EntryHandle{m_entity, m_rows.at(row).rowId, m_context->generation()};
}

int StoreTableModel::rowOf(const EntryHandle &entry) const
{
    // Row ids are compared only within one entity and one generation; elsewhere the same number
    // does not stand for the same entry.
    if (!m_context || entry.entity != m_entity || entry.generation != m_context->generation())
        return -1;
    return position(entry.rowId);
}

int StoreTableModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent must report no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int StoreTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : displayNameColumn() + 1;
}

QVariant StoreTableModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of other models and those out of range, which the unchecked access to m_rows
    // below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const StoreContext::Row &row = m_rows.at(index.row());
    // An entity without the attribute yields an invalid QVariant here, which reads as empty text
    // or false.
    auto valueOf = [&](const QString &key) { return row.values.value(StoreEntities::attributeIndex(m_entity, key)); };
    auto displayName = [&] {
        return DisplayName::forEntry(valueOf(ListEntryKey::name).toString(),
                                     valueOf(ListEntryKey::addressbookLabel).toString(),
                                     valueOf(ListEntryKey::area).toString(), valueOf(ListEntryKey::unread).toBool());
    };
    switch (role) {
    case EntryHandleRole:
        return QVariant::fromValue(handleAt(index.row()));
    case DisplayNameRole:
        return QVariant::fromValue(displayName());
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Tested first, because this column lies one past the stored values.
        if (index.column() == displayNameColumn())
            return displayName().plainText();
        return row.values.value(index.column());
    default:
        return QVariant();
    }
}

QVariant StoreTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > displayNameColumn())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == displayNameColumn())
        return displayNameHeader;
    return StoreEntities::attributes(m_entity).at(section).name;
}

void StoreTableModel::onInserted(StoreEntity entity, qint64 rowId)
{
    if (entity != m_entity || !m_context)
        return;
    // The signal brings only the id. If the row can't be read, the table stays as it is.
    const std::optional<StoreContext::Row> row = m_context->row(EntryHandle{m_entity, rowId, m_context->generation()});
    if (!row)
        return;
    // Finds the place that keeps the order: with ids 2, 5 and 9, row 7 goes to position 2.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), rowId,
                                     [](const StoreContext::Row &existing, qint64 id) { return existing.rowId < id; });
    const int position = static_cast<int>(at - m_rows.begin());
    // Qt requires this announcement before the list changes, and endInsertRows() after it.
    beginInsertRows(QModelIndex(), position, position);
    m_rows.insert(position, *row);
    endInsertRows();
}

void StoreTableModel::onChanged(StoreEntity entity, qint64 rowId)
{
    if (entity != m_entity || !m_context)
        return;
    const int at = position(rowId);
    if (at < 0)
        return;
    const std::optional<StoreContext::Row> row = m_context->row(EntryHandle{m_entity, rowId, m_context->generation()});
    if (!row)
        return;
    m_rows[at] = *row;
    // The whole row is reported, since the display name depends on several attributes.
    emit dataChanged(index(at, 0), index(at, displayNameColumn()));
}

void StoreTableModel::onRemoved(StoreEntity entity, qint64 rowId)
{
    if (entity != m_entity)
        return;
    // Works on the copy alone, so unlike the other two handlers it needs no store.
    const int at = position(rowId);
    if (at < 0)
        return;
    beginRemoveRows(QModelIndex(), at, at);
    m_rows.removeAt(at);
    endRemoveRows();
}

void StoreTableModel::onReset()
{
    beginResetModel();
    reload();
    endResetModel();
}
