/*
 * Checks the helpers that translate between index paths, model indexes and the objects stored in a
 * tree model. The fixture builds a fresh three-level tree for each test, so removals in one test
 * don't show in another. The tests look objects up by value under a given role, step between
 * siblings, and then select and remove by object. Names or paths that match nothing are mixed in,
 * to show that they give an empty result or are skipped.
 */
#include "Library/TalvorenTools/SourceList/QVXTreeModelAdditions.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

using namespace QVXTreeModel;

// A role of its own, passed to each lookup, so that the helpers are shown to read the role they
// are given and not a fixed one.
constexpr int NameRole = Qt::UserRole + 7;

QStandardItem *item(const QString &name)
{
    // The item has no owner yet; appendRow() on a parent item or the model takes ownership, so
    // nothing here deletes it.
    auto *item = new QStandardItem(name);
    item->setData(name, NameRole);
    return item;
}

// calls (incoming, missed), messages (machine 0 (old message)), faxes
class TreeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStandardItem *calls = item(QStringLiteral("calls"));
        calls->appendRow(item(QStringLiteral("incoming")));
        calls->appendRow(item(QStringLiteral("missed")));
        QStandardItem *messages = item(QStringLiteral("messages"));
        QStandardItem *machine = item(QStringLiteral("machine 0"));
        machine->appendRow(item(QStringLiteral("old message")));
        messages->appendRow(machine);
        model.appendRow(calls);
        model.appendRow(messages);
        model.appendRow(item(QStringLiteral("faxes")));
    }

    QStandardItemModel model;
};

TEST_F(TreeModelTest, PathsAndObjects)
{
    // Paths hold zero-based rows from the root down: row 1 is "messages", its row 0 "machine 0",
    // and that item's row 0 "old message".
    EXPECT_EQ(indexPathToObject(model, QStringLiteral("old message"), NameRole), (IndexPath{1, 0, 0}));
    EXPECT_EQ(indexPathToObject(model, QStringLiteral("missed"), NameRole), (IndexPath{0, 1}));
    EXPECT_EQ(indexPathToObject(model, QStringLiteral("faxes"), NameRole), (IndexPath{2}));
    EXPECT_FALSE(indexPathToObject(model, QStringLiteral("phone books"), NameRole));
    EXPECT_FALSE(indexPathToObject(model, QVariant(), NameRole));
    EXPECT_EQ(objectAtIndexPath(model, {1, 0}, NameRole), QVariant(QStringLiteral("machine 0")));
    EXPECT_FALSE(objectAtIndexPath(model, {1, 3}, NameRole).isValid());
    EXPECT_FALSE(objectAtIndexPath(model, {}, NameRole).isValid());
    // Results follow the order of the paths asked for, and {7}, beyond the three top-level rows,
    // is left out without a placeholder. Three paths therefore give two objects, and positions in
    // the two lists need not correspond.
    EXPECT_EQ(objectsAtIndexPaths(model, {{2}, {7}, {0, 0}}, NameRole),
              (QVariantList{QStringLiteral("faxes"), QStringLiteral("incoming")}));
    EXPECT_TRUE(objectsAtIndexPaths(model, {}, NameRole).isEmpty());
    EXPECT_EQ(indexPathsToObjects(model, {QStringLiteral("faxes"), QStringLiteral("nothing"), QStringLiteral("incoming")},
                                  NameRole),
              (QList<IndexPath>{{2}, {0, 0}}));
    EXPECT_EQ(indexPathOf(indexAtPath(model, {1, 0, 0})), (IndexPath{1, 0, 0}));
}

TEST_F(TreeModelTest, SiblingsUpAndDown)
{
    struct Case
    {
        std::optional<IndexPath> from;
        bool downwards;
        std::optional<IndexPath> sibling;
    };
    // Without a starting path the walk enters at the top level, at the first row going down and at
    // the last row, 2 here, going up. It stays within one parent and doesn't wrap: {0, 1} is the
    // last child of "calls", so going down gives nothing. An empty path has no siblings, unlike an
    // absent one.
    const QList<Case> cases{
        {std::nullopt, true, IndexPath{0}},
        {std::nullopt, false, IndexPath{2}},
        {IndexPath{0}, true, IndexPath{1}},
        {IndexPath{2}, true, std::nullopt},
        {IndexPath{0}, false, std::nullopt},
        {IndexPath{0, 0}, true, IndexPath{0, 1}},
        {IndexPath{0, 1}, true, std::nullopt},
        {IndexPath{0, 1}, false, IndexPath{0, 0}},
        {IndexPath{}, true, std::nullopt},
        {IndexPath{5, 0}, false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(siblingFromIndexPath(model, c.from, c.downwards), c.sibling);

    QStandardItemModel empty;
    EXPECT_FALSE(siblingFromIndexPath(empty, std::nullopt, false));
    EXPECT_FALSE(siblingFromIndexPath(empty, std::nullopt, true));
}

TEST_F(TreeModelTest, SelectingAndRemovingObjects)
{
    QItemSelectionModel selection(&model);
    EXPECT_FALSE(selectedObject(selection, NameRole).isValid());
    // The name that matches nothing is skipped, so three names select two indexes.
    setSelectedObjects(selection, {QStringLiteral("faxes"), QStringLiteral("missed"), QStringLiteral("nothing")}, NameRole);
    EXPECT_EQ(selection.selectedIndexes().size(), 2);
    // The first in the tree's order, not in the order asked.
    EXPECT_EQ(selectedObject(selection, NameRole), QVariant(QStringLiteral("missed")));

    // Removing an item takes its subtree along, which is why "old message" can't be found
    // afterwards. A second removal finds nothing and reports false.
    EXPECT_TRUE(removeObject(model, QStringLiteral("machine 0"), NameRole));
    EXPECT_FALSE(indexPathToObject(model, QStringLiteral("old message"), NameRole));
    EXPECT_FALSE(removeObject(model, QStringLiteral("machine 0"), NameRole));
    removeObjects(model, {QStringLiteral("nothing"), QStringLiteral("incoming")}, NameRole);
    // "calls" keeps only "missed", while the top level still has its three rows, since "machine 0"
    // was removed from below "messages".
    EXPECT_EQ(model.item(0)->rowCount(), 1);
    EXPECT_EQ(model.rowCount(), 3);
}

} // namespace
