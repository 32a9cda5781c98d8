#pragma once

#include "Parlovo/Store/StoreContext.h"

#include <QAbstractTableModel>
#include <QPointer>

// The entries of one entity as a read-only table, following the store's
// inserts, changes, removals and switches. Rows are in row-id order; the list
// views sort and filter through proxies. One column per attribute
// (StoreEntities::attributes), then the display name.
class StoreTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        // The entry's EntryHandle.
        EntryHandleRole = Qt::UserRole + 1,
        // The entry's DisplayName, in every column.
        DisplayNameRole,
    };

    StoreTableModel(StoreContext &context, StoreEntity entity, QObject *parent = nullptr);

    StoreEntity entity() const { return m_entity; }
    // The column of an attribute, or -1; displayNameColumn() for the display name.
    int column(const QString &key) const;
    int displayNameColumn() const;
    EntryHandle handleAt(int row) const;
    // The row of an entry, or -1.
    int rowOf(const EntryHandle &entry) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void reload();
    int position(qint64 rowId) const;
    void onInserted(StoreEntity entity, qint64 rowId);
    void onChanged(StoreEntity entity, qint64 rowId);
    void onRemoved(StoreEntity entity, qint64 rowId);
    void onReset();

    QPointer<StoreContext> m_context;
    const StoreEntity m_entity;
    QList<StoreContext::Row> m_rows;
};
