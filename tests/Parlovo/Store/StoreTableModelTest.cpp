/*
 * Checks that the table model follows the entries of one kind in a context. Inserts, changes and
 * removals reach it without a call on the model, and a store switch arrives as a model reset.
 * QAbstractItemModelTester runs along and ends the test program when the model breaks the rules
 * for its signals and indexes.
 */
#include "Parlovo/Store/DisplayName.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StoreTableModelTest, FollowsInsertsChangesRemovalsAndSwitches)
{
    QTemporaryDir folder;
    StoreContext context;
    const CallsListEntry first = CallsListEntry::insert(context, {{ListEntryKey::name, QStringLiteral("first")}});
    // Faxes in the same context must not show up as rows of a model for calls.
    FaxListEntry::insert(context);
    StoreTableModel model(context, StoreEntity::CallsListEntry);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 1);

    const CallsListEntry second = CallsListEntry::insert(context, {{ListEntryKey::name, QStringLiteral("second")}});
    const CallsListEntry third = CallsListEntry::insert(context, {{ListEntryKey::uniqueId, QStringLiteral("3")}});
    FaxListEntry::insert(context);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.handleAt(1), second.handle());
    EXPECT_EQ(model.rowOf(third.handle()), 2);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(second.setUnread(true));
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex name = model.index(1, model.displayNameColumn());
    // A change of unread reaches two columns: its own value and the bold run of the display name.
    EXPECT_TRUE(model.data(name, StoreTableModel::DisplayNameRole).value<DisplayName>().runs().first().bold);
    EXPECT_EQ(model.data(model.index(1, model.column(ListEntryKey::unread))).toBool(), true);
    EXPECT_EQ(model.data(name).toString(), QStringLiteral("second"));

    ASSERT_TRUE(first.remove());
    ASSERT_EQ(model.rowCount(), 2);
    // The rows behind a removed one move up, so the second entry goes from row 1 to row 0.
    EXPECT_EQ(model.handleAt(0), second.handle());
    EXPECT_EQ(model.rowOf(first.handle()), -1);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(context.switchToFile(folder.filePath(QStringLiteral("box.sql"))).ok());
    EXPECT_EQ(reset.count(), 1);
    // The switch carries both remaining calls into the file in their old order, but with new
    // handles, so the old one has no row.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, model.column(ListEntryKey::uniqueId))).toString(), QStringLiteral("3"));
    EXPECT_EQ(model.rowOf(third.handle()), -1);
    EXPECT_EQ(model.headerData(model.column(ListEntryKey::duration), Qt::Horizontal).toString(), ListEntryKey::duration);
}

} // namespace
