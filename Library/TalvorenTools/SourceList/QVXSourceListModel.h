#pragma once

#include "Library/TalvorenTools/SourceList/QVXSourceListItem.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// The rows of a source list: a tree of items (QVXSourceListItem.h), one column.
// Each row keeps its item without "children"; the children are its rows.
// Changing an item's values keeps its row, its selection and its expansion.
class QVXSourceListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        // The row's item (QVariantMap) without its children.
        ItemRole = Qt::UserRole + 1,
        // The badge text, or nothing.
        BadgeRole,
        // Whether the row is a group row / shows no disclosure.
        IsGroupHeaderRole,
        NoDisclosureRole,
    };

    explicit QVXSourceListModel(QObject *parent = nullptr);
    ~QVXSourceListModel() override;

    // The whole tree, each item with its "children".
    QVariantList sourceTree() const;
    void setSourceTree(const QVariantList &items);

    // The top-level items, as the window builds them.
    int countOfSourceTree() const { return rowCount(); }
    QVariantMap objectInSourceTreeAtIndex(int index) const;
    void insertObjectInSourceTreeAtIndex(const QVariantMap &item, int index);
    void removeObjectFromSourceTreeAtIndex(int index);
    void replaceObjectInSourceTreeAtIndex(int index, const QVariantMap &item);

    // Any row: an item (with its children) inserted below `parent`; the values
    // of a row changed in place (its children stay unless `item` names new ones).
    void insertItem(const QModelIndex &parent, int row, const QVariantMap &item);
    void replaceItem(const QModelIndex &index, const QVariantMap &item);
    // One value; an invalid value removes the key.
    void setItemValue(const QModelIndex &index, const QString &key, const QVariant &value);
    QVariantMap item(const QModelIndex &index) const;

    // Group rows cannot be selected either.
    bool groupHeaderNonSelectable() const { return m_groupHeaderNonSelectable; }
    void setGroupHeaderNonSelectable(bool nonSelectable);
    bool isSelectable(const QVariantMap &item) const;

    // Turns a "nodeIcon" that is no QIcon (a name) into one; by default a theme icon of that name.
    using IconProvider = std::function<QIcon(const QVariant &nodeIcon)>;
    void setIconProvider(IconProvider provider);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    static std::unique_ptr<Node> makeNode(const QVariantMap &item, Node *parent);
    static QVariantMap withChildren(const Node &node);
    void replaceChildren(const QModelIndex &index, const QVariantList &children);

    std::unique_ptr<Node> m_root;
    bool m_groupHeaderNonSelectable = false;
    IconProvider m_iconProvider;
};
