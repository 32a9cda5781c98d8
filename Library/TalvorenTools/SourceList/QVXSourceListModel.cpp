/*
 * Turns nested maps into a tree of nodes and serves it to Qt views. An invalid index stands for
 * m_root, which holds no item of its own; every other index carries a pointer to its node, from
 * which data, flags and parent are answered. Reading the tree back rebuilds the nested maps. Each
 * change of structure is bracketed by the matching begin and end calls, so that views and
 * persistent indexes follow it, and changed values are announced with dataChanged.
 */
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"

// A node owns its children and points back to its parent without owning it. Children are held by
// pointer, so a node's address, which the indexes carry, stays the same when siblings are inserted
// or removed around it.
struct QVXSourceListModel::Node
{
    QVariantMap item;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Searched for on each call, so no stored number has to be corrected when siblings move; the
    // cost grows with the number of siblings.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i) {
            if (parent->children[i].get() == this)
                return int(i);
        }
        return 0;
    }
};

QVXSourceListModel::QVXSourceListModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{
}

QVXSourceListModel::~QVXSourceListModel() = default;

std::unique_ptr<QVXSourceListModel::Node> QVXSourceListModel::makeNode(const QVariantMap &item, Node *parent)
{
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->item = item;
    node->item.remove(QVXSourceListChildrenKey);
    // Read from the argument, since the node's own copy has already lost its children. The
    // recursion passes this node as their parent.
    for (const QVariant &child : item.value(QVXSourceListChildrenKey).toList())
        node->children.push_back(makeNode(child.toMap(), node.get()));
    return node;
}

QVariantMap QVXSourceListModel::withChildren(const Node &node)
{
    QVariantMap item = node.item;
    // A leaf gets no "children" key, so an item set with an empty list comes back without it.
    if (!node.children.empty()) {
        QVariantList children;
        for (const std::unique_ptr<Node> &child : node.children)
            children.append(withChildren(*child));
        item.insert(QVXSourceListChildrenKey, children);
    }
    return item;
}

QVariantList QVXSourceListModel::sourceTree() const
{
    QVariantList items;
    for (const std::unique_ptr<Node> &node : m_root->children)
        items.append(withChildren(*node));
    return items;
}

void QVXSourceListModel::setSourceTree(const QVariantList &items)
{
    // Comes before m_root is replaced: that frees the old nodes, and the indexes pointing to them
    // must be given up.
    beginResetModel();
    m_root = std::make_unique<Node>();
    for (const QVariant &item : items)
        m_root->children.push_back(makeNode(item.toMap(), m_root.get()));
    endResetModel();
}

QVariantMap QVXSourceListModel::objectInSourceTreeAtIndex(int index) const
{
    return item(this->index(index, 0));
}

void QVXSourceListModel::insertObjectInSourceTreeAtIndex(const QVariantMap &item, int index)
{
    insertItem(QModelIndex(), index, item);
}

void QVXSourceListModel::removeObjectFromSourceTreeAtIndex(int index)
{
    removeRows(index, 1);
}

void QVXSourceListModel::replaceObjectInSourceTreeAtIndex(int index, const QVariantMap &item)
{
    // A number out of range gives an invalid index, for which replaceItem does nothing.
    replaceItem(this->index(index, 0), item);
}

void QVXSourceListModel::insertItem(const QModelIndex &parent, int row, const QVariantMap &item)
{
    Node *parentNode = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!parentNode)
        return;
    // Clamped before the insertion is announced, so that views hear the real row: with 3 children,
    // 10 becomes 3 and -1 becomes 0.
    row = qBound(0, row, int(parentNode->children.size()));
    beginInsertRows(parent, row, row);
    parentNode->children.insert(parentNode->children.begin() + row, makeNode(item, parentNode));
    endInsertRows();
}

void QVXSourceListModel::replaceItem(const QModelIndex &index, const QVariantMap &item)
{
    Node *node = nodeOf(index);
    if (!node)
        return;
    node->item = item;
    node->item.remove(QVXSourceListChildrenKey);
    emit dataChanged(index, index);
    // Tests for the key, not for content: an empty list removes all children, while an absent key
    // leaves them.
    if (item.contains(QVXSourceListChildrenKey))
        replaceChildren(index, item.value(QVXSourceListChildrenKey).toList());
}

void QVXSourceListModel::replaceChildren(const QModelIndex &index, const QVariantList &children)
{
    Node *node = nodeOf(index);
    // An empty node is skipped because its range would run from 0 to -1.
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    if (children.isEmpty())
        return;
    beginInsertRows(index, 0, int(children.size()) - 1);
    for (const QVariant &child : children)
        node->children.push_back(makeNode(child.toMap(), node));
    endInsertRows();
}

void QVXSourceListModel::setItemValue(const QModelIndex &index, const QString &key, const QVariant &value)
{
    Node *node = nodeOf(index);
    // Children are rows, not a value; changing them takes the row signals that insertItem and
    // replaceItem send.
    if (!node || key == QVXSourceListChildrenKey)
        return;
    if (value.isValid())
        node->item.insert(key, value);
    else
        node->item.remove(key);
    emit dataChanged(index, index);
}

QVariantMap QVXSourceListModel::item(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->item : QVariantMap();
}

void QVXSourceListModel::setGroupHeaderNonSelectable(bool nonSelectable)
{
    if (m_groupHeaderNonSelectable == nonSelectable)
        return;
    m_groupHeaderNonSelectable = nonSelectable;
    // An empty tree has no first or last index to name.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// Decides from the map alone, so flags() and QVXSourceList::isSelectable follow one rule.
bool QVXSourceListModel::isSelectable(const QVariantMap &item) const
{
    if (item.value(QVXSourceListNonSelectableKey).toBool())
        return false;
    return !(m_groupHeaderNonSelectable && item.value(QVXSourceListIsGroupHeaderKey).toBool());
}

void QVXSourceListModel::setIconProvider(IconProvider provider)
{
    m_iconProvider = std::move(provider);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVXSourceListModel::Node *QVXSourceListModel::nodeOf(const QModelIndex &index) const
{
    // An index of another model carries a pointer that is no Node. A plain index is good only
    // until the next change of structure; hold a QPersistentModelIndex beyond that.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex QVXSourceListModel::indexOf(Node *node) const
{
    // The root is never given an index, so top-level rows report an invalid parent, as Qt expects.
    if (!node || node == m_root.get())
        return QModelIndex();
    return createIndex(node->row(), 0, node);
}

QModelIndex QVXSourceListModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *parentNode = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!parentNode || column != 0 || row < 0 || row >= int(parentNode->children.size()))
        return QModelIndex();
    // Carries the row's own node, not its parent's; nodeOf and parent() depend on that.
    return createIndex(row, 0, parentNode->children[size_t(row)].get());
}

QModelIndex QVXSourceListModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int QVXSourceListModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children. An invalid parent has column -1 and passes.
    if (parent.column() > 0)
        return 0;
    const Node *node = parent.isValid() ? nodeOf(parent) : m_root.get();
    return node ? int(node->children.size()) : 0;
}

int QVXSourceListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant QVXSourceListModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node->item.value(QVXSourceListItemTitleKey);
    case Qt::DecorationRole: {
        const QVariant icon = node->item.value(QVXSourceListNodeIconKey);
        // A missing icon and a ready QIcon are passed on as they are; anything else goes to the
        // provider, or is taken as a theme name without one.
        if (!icon.isValid() || icon.metaType().id() == QMetaType::QIcon)
            return icon;
        return m_iconProvider ? m_iconProvider(icon) : QIcon::fromTheme(icon.toString());
    }
    case ItemRole:
        return node->item;
    case BadgeRole:
        return node->item.value(QVXSourceListItemBadgeKey);
    case IsGroupHeaderRole:
        return node->item.value(QVXSourceListIsGroupHeaderKey).toBool();
    case NoDisclosureRole:
        return node->item.value(QVXSourceListNoDisclosureKey).toBool();
    default:
        return QVariant();
    }
}

Qt::ItemFlags QVXSourceListModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (isSelectable(node->item))
        flags |= Qt::ItemIsSelectable;
    return flags;
}

bool QVXSourceListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    Node *parentNode = parent.isValid() ? nodeOf(parent) : m_root.get();
    // A range that runs over the end is refused whole, not shortened: with 5 children, row 3 and
    // count 2 pass, count 3 does not.
    if (!parentNode || count <= 0 || row < 0 || row + count > int(parentNode->children.size()))
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    // Row 1 and count 2 are announced as 1 to 2, last row included, but erased as 1 up to 3, end
    // excluded. Erasing frees the whole subtree of each row.
    parentNode->children.erase(parentNode->children.begin() + row, parentNode->children.begin() + row + count);
    endRemoveRows();
    return true;
}
