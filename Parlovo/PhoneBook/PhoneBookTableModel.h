#pragma once

#include "Parlovo/PhoneBook/PhoneBookContent.h"

#include <QAbstractTableModel>

// The editor's table over the rows of its content: name, the "important"
// mark, the numbers (one line per number), vanity, speed dial, and the phone
// book that holds the entry.
class PhoneBookTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, ImportantColumn, NumbersColumn, VanityColumn, SpeedDialColumn, PhonebookColumn, ColumnCount };
    enum Role {
        EntryRole = Qt::UserRole + 1, // the entry's QVariantMap
        UIDRole,                      // its identity (quint64)
        BookIdValueRole,              // its TR-064 phone book's id value; invalid for the classic one
    };

    explicit PhoneBookTableModel(QObject *parent = nullptr);

    void setRows(QList<PhoneBookRow> rows);
    const QList<PhoneBookRow> &rows() const { return m_rows; }
    const PhoneBookRow &rowAt(int row) const { return m_rows.at(row); }
    // The row of the entry with this identity, or -1.
    int rowOfUID(quint64 uid) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<PhoneBookRow> m_rows;
};
