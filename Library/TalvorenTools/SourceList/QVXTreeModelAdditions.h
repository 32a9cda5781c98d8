#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QList>
#include <QVariant>

#include <optional>

// Index paths and objects of a tree model: a path is the row at each level,
// from the top down ({2, 0}: the first child of the third top-level row); an
// object is a row's value of a given role (column 0). For views that keep
// their items in a tree, like the source list.
namespace QVXTreeModel {

using IndexPath = QList<int>;

// The index at the path; invalid for an empty path or one that leaves the tree.
QModelIndex indexAtPath(const QAbstractItemModel &model, const IndexPath &path);
IndexPath indexPathOf(const QModelIndex &index);

// The object at the path; invalid when there is none.
QVariant objectAtIndexPath(const QAbstractItemModel &model, const IndexPath &path, int role);
// The objects at the paths, in order; paths without an object are skipped.
QVariantList objectsAtIndexPaths(const QAbstractItemModel &model, const QList<IndexPath> &paths, int role);

// The path of the first row, depth first, whose object equals `object`; a
// row's children are searched before its next sibling. None for an invalid
// object or one the tree does not hold.
std::optional<IndexPath> indexPathToObject(const QAbstractItemModel &model, const QVariant &object, int role);
// The paths of those found, in order.
QList<IndexPath> indexPathsToObjects(const QAbstractItemModel &model, const QVariantList &objects, int role);

// Selects the rows of the objects found (and nothing else).
void setSelectedObjects(QItemSelectionModel &selection, const QVariantList &objects, int role);
// The object of the first selected row in tree order; invalid without a selection.
QVariant selectedObject(const QItemSelectionModel &selection, int role);

// Removes the row of the object; false (and nothing removed) when the tree
// does not hold it.
bool removeObject(QAbstractItemModel &model, const QVariant &object, int role);
void removeObjects(QAbstractItemModel &model, const QVariantList &objects, int role);

// The path of the next (downwards) or previous sibling of the row at `from`;
// without a path, the first or the last top-level row. None when there is no
// such row: past either end, from an empty path, or in an empty tree.
std::optional<IndexPath> siblingFromIndexPath(const QAbstractItemModel &model, const std::optional<IndexPath> &from,
                                              bool downwards);

} // namespace QVXTreeModel
