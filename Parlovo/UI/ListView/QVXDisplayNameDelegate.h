#pragma once

#include <QStyledItemDelegate>

// Draws an entry's display name (StoreTableModel::DisplayNameRole): the name,
// in bold while the entry is unread, its label and the unknown-name text in
// the palette's placeholder colour.
class QVXDisplayNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
