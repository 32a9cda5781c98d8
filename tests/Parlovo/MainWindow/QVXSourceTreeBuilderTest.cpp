// The source list's items follow the lists and the box: answering machines and
// phone books come and go, badges count the new entries, and rows that stay
// keep their identity.
#include "Parlovo/MainWindow/QVXSourceTreeBuilder.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Platform/Localized.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

namespace {

// Feeds a source-tree builder snapshots of the box's state and compares the model after a rebuild
// with a compact text picture. The factories at the top assemble the snapshots, describe() renders
// the model as one line, and expand() puts the localized titles into the expected line so that
// both sides use the same language. A table case keeps one builder and one model over its steps,
// so a second step tests the update of an existing tree, not a fresh build. The identity tests at
// the end cover what the text cannot show: persistent indexes, the selection and the change
// signals.
QVariantMap machine(qint64 id, const QString &name)
{
    return {{QVXFritzBoxTAMIDValueKey, id}, {QVXFritzBoxTAMNameKey, name}};
}

// The id gives the row its place and its filter value, the name its title: book(2, "Work") shows
// up as "2:Work".
QVariantMap book(qint64 id, const QString &name)
{
    return {{QStringLiteral("PhonebookIDValue"), id}, {QStringLiteral("NewPhonebookName"), name}};
}

// Calls list and phone-book editor; a box without storage access.
QVXSourceTreeState withoutStorage()
{
    // The window has the lists for machines and faxes here, but supportsTam and supportsFax keep
    // their defaults. That is not enough for a row: the expected tree for this state is just
    // "CallsList<kinds> | PhoneBook-".
    QVXSourceTreeState state;
    state.callsList = true;
    state.tamList = true;
    state.faxList = true;
    state.phoneBookEditor = true;
    return state;
}

// The parent's badge comes from newMessages and the children's from byTam, keyed by machine id.
// The two are independent here, so a caller has to pass numbers that fit together: 4 with {{0, 3},
// {2, 1}} gives TAMMessages(4), Home(3) and Night(1), and machine 1, which is not in the map,
// shows no badge.
QVXSourceTreeState withMachines(const QVariantList &machines, int newMessages = 0,
                                const QHash<qint64, int> &byTam = {})
{
    QVXSourceTreeState state = withoutStorage();
    state.supportsTam = true;
    state.answeringMachines = machines;
    state.newMessages = newMessages;
    state.newMessagesByTam = byTam;
    return state;
}

QVXSourceTreeState withBooks(const QVariantList &books)
{
    QVXSourceTreeState state = withoutStorage();
    state.phonebooks = books;
    return state;
}

// One line per tree: "<list>(<badge>)<flags>[<child filter>:<title>(<badge>), ...]", "|" between
// the top-level items; flags: "-" no disclosure, "x" not selectable.
QString describe(const QVXSourceListModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QVariantMap item = model.item(index);
        QString text;
        if (parent.isValid()) {
            // The first filter key found in the child gives the number before the colon. The calls
            // key is the fallback, so a child with none of the four keys prints nothing before the
            // colon and the comparison fails.
            const QString filterKey = item.contains(QVXTAMIDValueKey) ? QVXTAMIDValueKey
                : item.contains(QVXPhoneBookListFilterKey)            ? QVXPhoneBookListFilterKey
                : item.contains(QVXFaxListFilterKey)                  ? QVXFaxListFilterKey
                                                                      : QVXCallsListFilterKey;
            text = item.value(filterKey).toString() + u':' + item.value(QVXSourceListItemTitleKey).toString();
        } else {
            text = item.value(QVXContentViewIDKey).toString();
        }
        // The presence of the key counts, not its value. A badge of 0 left in an item would print
        // "(0)" and fail the cases that expect a row without a badge.
        if (item.contains(QVXSourceListItemBadgeKey))
            text += u'(' + item.value(QVXSourceListItemBadgeKey).toString() + u')';
        // The two flags are read for top-level rows only; children are described by filter, title
        // and badge.
        if (!parent.isValid()) {
            if (item.value(QVXSourceListNoDisclosureKey).toBool())
                text += u'-';
            if (item.value(QVXSourceListNonSelectableKey).toBool())
                text += u'x';
        }
        // The recursive call passes a valid parent, which switches it to the child format and to
        // ", " as the separator.
        if (model.rowCount(index) > 0)
            text += u'[' + describe(model, index) + u']';
        rows.append(text);
    }
    return rows.join(parent.isValid() ? QStringLiteral(", ") : QStringLiteral(" | "));
}

// The call kinds' row titles, as the user's language names them.
QString callKinds()
{
    // The numbers are the filter values of the four rows. The arg() overload with several strings
    // replaces all places in one pass, so a title that itself contained "%1" would not be filled
    // in again.
    return QStringLiteral("[1:%1, 2:%2, 3:%3, 4:%4]")
        .arg(Localized::string(QStringLiteral("incoming Calls")), Localized::string(QStringLiteral("outgoing Calls")),
             Localized::string(QStringLiteral("missed Calls")), Localized::string(QStringLiteral("ineffective Calls")));
}

// The expected line with the call kinds and the faxes' children filled in.
std::string expand(const QString &expected)
{
    // replace() changes the string it is called on, so it works on a copy and the step's expected
    // line stays as written.
    return QString(expected)
        .replace(QStringLiteral("<kinds>"), callKinds())
        .replace(QStringLiteral("ReceivedFaxes"), Localized::string(QStringLiteral("ReceivedFaxes")))
        .replace(QStringLiteral("SentFaxes"), Localized::string(QStringLiteral("SentFaxes")))
        .toStdString();
}

// One rebuild and the line the model must show right after it.
struct Step
{
    QVXSourceTreeState state;
    QString expected;
};

// The name becomes part of the gtest name, so it has to be unique among the cases and
// alphanumeric.
struct TreeCase
{
    const char *name;
    QList<Step> steps;
};

class SourceTree : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(SourceTree, FollowsTheBoxAndTheLists)
{
    QVXSourceListModel model;
    QVXSourceTreeBuilder builder(model);
    int number = 0;
    for (const Step &step : GetParam().steps) {
        builder.rebuildSourceTree(step.state);
        // EXPECT lets the remaining steps run after a mismatch, and they build on the tree the
        // failed step left. The step number tells the failures apart, as they all come from this
        // line.
        EXPECT_EQ(describe(model).toStdString(), expand(step.expected))
            << "step " << number;
        ++number;
    }
}

// The ids equal the positions in the lists, so ThreeMachines.at(2) is machine 2, "Night". The
// cases pick and reorder entries from here.
const QVariantList TwoMachines{machine(0, QStringLiteral("Home")), machine(1, QStringLiteral("Office"))};
const QVariantList ThreeMachines{machine(0, QStringLiteral("Home")), machine(1, QStringLiteral("Office")),
                                 machine(2, QStringLiteral("Night"))};

// One machine gets no child row and its parent is marked "-"; two or more get a child row apiece.
// Phone books follow the same rule, but a parent with children is also not selectable ("x"), while
// TAMMessages stays selectable. Order and duplicates in the input do not show: machines listed as
// 2, 0, 2 give 0:Home, 2:Night.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceTree,
    ::testing::Values(
        TreeCase{"StorageGrantedInsertsTheMachinesBetweenCallsAndPhoneBooks",
                 {{withoutStorage(), "CallsList<kinds> | PhoneBook-"},
                  {withMachines({machine(0, QStringLiteral("Home"))}),
                   "CallsList<kinds> | TAMMessages- | PhoneBook-"}}},
        TreeCase{"AMachineGoneTakesItsChildAndTheOthersKeepTheirBadges",
                 {{withMachines(ThreeMachines, 4, {{0, 3}, {2, 1}}),
                   "CallsList<kinds> | TAMMessages(4)[0:Home(3), 1:Office, 2:Night(1)] | PhoneBook-"},
                  {withMachines({ThreeMachines.at(0), ThreeMachines.at(2)}, 4, {{0, 3}, {2, 1}}),
                   "CallsList<kinds> | TAMMessages(4)[0:Home(3), 2:Night(1)] | PhoneBook-"}}},
        TreeCase{"MachinesListedInAnyOrderAreShownByIdAndNoneTwice",
                 {{withMachines({ThreeMachines.at(2), ThreeMachines.at(0), ThreeMachines.at(2)}),
                   "CallsList<kinds> | TAMMessages[0:Home, 2:Night] | PhoneBook-"}}},
        TreeCase{"FromTwoMachinesToOneTheChildrenGo",
                 {{withMachines(TwoMachines, 1, {{1, 1}}),
                   "CallsList<kinds> | TAMMessages(1)[0:Home, 1:Office(1)] | PhoneBook-"},
                  {withMachines({TwoMachines.at(1)}, 0), "CallsList<kinds> | TAMMessages- | PhoneBook-"}}},
        TreeCase{"ARenamedMachineShowsItsNewName",
                 {{withMachines(TwoMachines), "CallsList<kinds> | TAMMessages[0:Home, 1:Office] | PhoneBook-"},
                  {withMachines({TwoMachines.at(0), machine(1, QStringLiteral("Shop"))}),
                   "CallsList<kinds> | TAMMessages[0:Home, 1:Shop] | PhoneBook-"}}},
        TreeCase{"StorageGoneRemovesTheMachines",
                 {{withMachines(TwoMachines), "CallsList<kinds> | TAMMessages[0:Home, 1:Office] | PhoneBook-"},
                  {withoutStorage(), "CallsList<kinds> | PhoneBook-"}}},
        TreeCase{"PhoneBooksAreMergedInIdOrder",
                 {{withBooks({book(0, QStringLiteral("Private")), book(2, QStringLiteral("Work"))}),
                   "CallsList<kinds> | PhoneBookx[0:Private, 2:Work]"},
                  {withBooks({book(2, QStringLiteral("Work")), book(0, QStringLiteral("Private")),
                              book(1, QStringLiteral("Club"))}),
                   "CallsList<kinds> | PhoneBookx[0:Private, 1:Club, 2:Work]"},
                  {withBooks({book(1, QStringLiteral("Club")), book(2, QStringLiteral("Office"))}),
                   "CallsList<kinds> | PhoneBookx[1:Club, 2:Office]"}}},
        TreeCase{"FromTwoPhoneBooksToOneTheParentIsSelectableAgain",
                 {{withBooks({book(0, QStringLiteral("Private")), book(1, QStringLiteral("Work"))}),
                   "CallsList<kinds> | PhoneBookx[0:Private, 1:Work]"},
                  {withBooks({book(0, QStringLiteral("Private"))}), "CallsList<kinds> | PhoneBook-"}}},
        TreeCase{"FaxesWithTheirBadgesWhileTheBoxSupportsThem",
                 {{[] {
                       QVXSourceTreeState state = withoutStorage();
                       state.supportsFax = true;
                       // The total is a field of its own and has to fit the two counts below: 3 is
                       // 2 received and 1 sent.
                       state.newFaxes = 3;
                       state.newReceivedFaxes = 2;
                       state.newSentFaxes = 1;
                       return state;
                   }(),
                   "CallsList<kinds> | Faxes(3)[1:ReceivedFaxes(2), 2:SentFaxes(1)] | PhoneBook-"},
                  {[] {
                       QVXSourceTreeState state = withoutStorage();
                       state.supportsFax = true;
                       // The received count is not set this time, so that child must lose its
                       // badge while the parent's drops from 3 to 1.
                       state.newFaxes = 1;
                       state.newSentFaxes = 1;
                       return state;
                   }(),
                   "CallsList<kinds> | Faxes(1)[1:ReceivedFaxes, 2:SentFaxes(1)] | PhoneBook-"},
                  {withoutStorage(), "CallsList<kinds> | PhoneBook-"}}},
        TreeCase{"ListsTheWindowDoesNotHaveAreLeftOut",
                 {{[] {
                       // The box supports the machines and lists two of them, so it is only the
                       // window's own switches below that keep the rows out.
                       QVXSourceTreeState state = withMachines(TwoMachines);
                       state.phoneBookEditor = false;
                       state.tamList = false;
                       return state;
                   }(),
                   "CallsList<kinds>"}}}),
    [](const ::testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.name); });

// A persistent index survives only if the model reports real insertions and removals. Clearing the
// tree and filling it again would invalidate the indexes and drop the selection, even if the
// result looked the same.
TEST(SourceTreeIdentity, RowsThatStayKeepTheirIdentityAndTheSelection)
{
    QVXSourceListModel model;
    QVXSourceTreeBuilder builder(model);
    QItemSelectionModel selection(&model);
    builder.rebuildSourceTree(withMachines(ThreeMachines, 1, {{2, 1}}));
    // This plain index serves only to reach the child below. It must not be used after the next
    // rebuild; the persistent ones may be.
    const QModelIndex machines = model.index(1, 0);
    const QPersistentModelIndex night = model.index(2, 0, machines);
    const QPersistentModelIndex calls = model.index(0, 0);
    selection.select(night, QItemSelectionModel::ClearAndSelect);

    builder.rebuildSourceTree(withMachines({ThreeMachines.at(0), ThreeMachines.at(2)}, 2, {{2, 2}}));
    ASSERT_TRUE(night.isValid());
    // Office at row 1 is gone, so Night moves up from row 2 to row 1, and its badge changes from 1
    // to 2 in place.
    EXPECT_EQ(night.row(), 1);
    EXPECT_EQ(model.item(night).value(QVXSourceListItemBadgeKey).toString(), QStringLiteral("2"));
    EXPECT_TRUE(selection.isSelected(night));
    EXPECT_TRUE(calls.isValid());

    // Storage granted later: the machines come in above the phone books, which stay the same row.
    builder.rebuildSourceTree(withoutStorage());
    // Without machines the phone books are row 1, right below the calls; the rebuild that follows
    // pushes them to row 2.
    const QPersistentModelIndex books = model.index(1, 0);
    builder.rebuildSourceTree(withMachines(TwoMachines));
    ASSERT_TRUE(books.isValid());
    EXPECT_EQ(books.row(), 2);
    EXPECT_EQ(model.item(books).value(QVXContentViewIDKey).toString(), QVXContentPhoneBook);
}

TEST(SourceTreeIdentity, AnUnchangedRebuildChangesNoRow)
{
    QVXSourceListModel model;
    QVXSourceTreeBuilder builder(model);
    const QVXSourceTreeState state = withMachines(ThreeMachines, 4, {{0, 3}, {2, 1}});
    builder.rebuildSourceTree(state);
    int changes = 0;
    // The signals are connected after the first build, so its insertions are not counted. A count
    // of 0 then means that the second rebuild neither moved rows nor wrote equal values again,
    // since rewriting a row with the same content would still announce a change.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++changes; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++changes; });
    builder.rebuildSourceTree(state);
    EXPECT_EQ(changes, 0);
}

} // namespace
