/*
 * Converts between row paths, model indexes and the objects that rows hold under a role, and
 * builds selection and removal on those conversions. Lookups by object go through
 * indexPathToObject and its recursive search, then back through indexAtPath to reach the row.
 * Nothing is cached: each call walks the model as it stands, so a path is good only until rows are
 * inserted, moved or removed.
 */
#include "Library/TalvorenTools/SourceList/QVXTreeModelAdditions.h"

#include <algorithm>

namespace QVXTreeModel {

namespace {

std::optional<IndexPath> search(const QAbstractItemModel &model, const QModelIndex &parent, const IndexPath &parentPath,
                                const QVariant &object, int role)
{
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        // Only column 0 is compared and descended into, and fetchMore is not called, so rows a
        // model has yet to load are not found.
        const QModelIndex index = model.index(row, 0, parent);
        IndexPath path = parentPath;
        path.append(row);
        // The row is compared before its children, so a parent wins over a descendant with an
        // equal object.
        if (model.data(index, role) == object)
            return path;
        if (model.hasChildren(index)) {
            if (std::optional<IndexPath> found = search(model, index, path, object, role))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

QModelIndex indexAtPath(const QAbstractItemModel &model, const IndexPath &path)
{
    // The invalid index stands for the root. For {2, 0} the first pass takes row 2 under the root,
    // and the second takes row 0 under that.
    QModelIndex index;
    for (const int row : path) {
        // The bounds are checked at each level, so a stale path gives an invalid index instead of
        // asking the model for a row it lacks.
        if (row < 0 || row >= model.rowCount(index))
            return QModelIndex();
        index = model.index(row, 0, index);
    }
    return index;
}

IndexPath indexPathOf(const QModelIndex &index)
{
    IndexPath path;
    // Climbing meets the deepest row first, hence the prepend. The column is dropped, so all cells
    // of a row give the same path, and the root gives an empty one.
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        path.prepend(at.row());
    return path;
}

QVariant objectAtIndexPath(const QAbstractItemModel &model, const IndexPath &path, int role)
{
    const QModelIndex index = indexAtPath(model, path);
    return index.isValid() ? model.data(index, role) : QVariant();
}

QVariantList objectsAtIndexPaths(const QAbstractItemModel &model, const QList<IndexPath> &paths, int role)
{
    QVariantList objects;
    for (const IndexPath &path : paths) {
        const QModelIndex index = indexAtPath(model, path);
        // A row that exists but has no value for the role still adds an invalid QVariant. Skipped
        // paths leave no gap, so results needn't line up with `paths`.
        if (index.isValid())
            objects.append(model.data(index, role));
    }
    return objects;
}

std::optional<IndexPath> indexPathToObject(const QAbstractItemModel &model, const QVariant &object, int role)
{
    // An invalid QVariant would compare equal to the first row without a value for this role.
    if (!object.isValid())
        return std::nullopt;
    return search(model, QModelIndex(), IndexPath(), object, role);
}

QList<IndexPath> indexPathsToObjects(const QAbstractItemModel &model, const QVariantList &objects, int role)
{
    QList<IndexPath> paths;
    for (const QVariant &object : objects) {
        if (std::optional<IndexPath> path = indexPathToObject(model, object, role))
            paths.append(*path);
    }
    return paths;
}

void setSelectedObjects(QItemSelectionModel &selection, const QVariantList &objects, int role)
{
    const QAbstractItemModel *model = selection.model();
    if (!model)
        return;
    QItemSelection rows;
    for (const IndexPath &path : indexPathsToObjects(*model, objects, role)) {
        const QModelIndex index = indexAtPath(*model, path);
        rows.select(index, index);
    }
    // The rows are applied in one call, so the selection model changes once. If no object was
    // found, this clears the selection.
    selection.select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QVariant selectedObject(const QItemSelectionModel &selection, int role)
{
    const QAbstractItemModel *model = selection.model();
    if (!model)
        return QVariant();
    QList<IndexPath> paths;
    for (const QModelIndex &index : selection.selectedIndexes())
        paths.append(indexPathOf(index));
    if (paths.isEmpty())
        return QVariant();
    // selectedIndexes() promises no order, so the smallest path is taken. Lists compare element by
    // element, a prefix first: {1} comes before {1, 0}, and that before {2}.
    return objectAtIndexPath(*model, *std::min_element(paths.cbegin(), paths.cend()), role);
}

bool removeObject(QAbstractItemModel &model, const QVariant &object, int role)
{
    const std::optional<IndexPath> path = indexPathToObject(model, object, role);
    if (!path)
        return false;
    const QModelIndex index = indexAtPath(model, *path);
    // The model may still refuse the removal, and its answer is passed on.
    return model.removeRow(index.row(), index.parent());
}

void removeObjects(QAbstractItemModel &model, const QVariantList &objects, int role)
{
    // Each object is looked up afresh, because an earlier removal may have shifted the rows. One
    // that went with its removed parent is simply not found.
    for (const QVariant &object : objects)
        removeObject(model, object, role);
}

std::optional<IndexPath> siblingFromIndexPath(const QAbstractItemModel &model, const std::optional<IndexPath> &from,
                                              bool downwards)
{
    if (!from) {
        const int rows = model.rowCount();
        if (rows == 0)
            return std::nullopt;
        return IndexPath{downwards ? 0 : rows - 1};
    }
    if (from->isEmpty())
        return std::nullopt;
    const IndexPath parentPath = from->mid(0, from->size() - 1);
    const QModelIndex parent = indexAtPath(model, parentPath);
    // An invalid parent is right for a top-level row, whose parent path is empty; for a longer
    // path it means the parent is gone.
    if (!parentPath.isEmpty() && !parent.isValid())
        return std::nullopt;
    // Only the neighbour has to exist, not the row at `from`. With three top-level rows, {3}
    // upwards gives {2}, while {2} downwards gives none.
    const int candidate = from->last() + (downwards ? 1 : -1);
    if (candidate < 0 || candidate >= model.rowCount(parent))
        return std::nullopt;
    IndexPath sibling = parentPath;
    sibling.append(candidate);
    return sibling;
}

} // namespace QVXTreeModel
