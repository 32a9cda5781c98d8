/*
 * Checks how the entries the client holds are combined with those just read from the box. Each
 * test builds entries with loaded(), gives some an identity through withUID(), and passes the old
 * list and the box's list to merge(). The result is examined in two parts: phoneBook, which the
 * user sees, and boxEntries, which records by identity what the box holds. Where changes are still
 * on their way to the box, a Pending value tells the merge which entries to leave as the user made
 * them.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookMerge.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/PhoneBookTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;

// An entry as the box's page shows it.
QVariantMap loaded(const QString &name, const QString &position, const QString &home, const QString &mobile = {})
{
    // The entry carries no identity, as the box knows none; tests that need one wrap it in
    // withUID(). Without a mobile number the slot still exists and holds an empty number, while
    // the work slot is an empty map.
    return {{QVXPhoneBookNameKey, name},
            {QVXPhoneBookFritzIDKey, position},
            {QVXPhoneBookImportantKey, false},
            {QVXPhoneBookHasLabelsKey, true},
            {QVXPhoneBookLabelHome, QVariantMap{{QVXPhoneBookPhoneNumberKey, home}}},
            {QVXPhoneBookLabelMobile, QVariantMap{{QVXPhoneBookPhoneNumberKey, mobile}}},
            {QVXPhoneBookLabelWork, QVariantMap()}};
}

TEST(QVXFritzBoxPhoneBookMergeTest, AFirstLoadTakesTheBoxsEntriesWithIdentities)
{
    // Nothing is held yet, so the merge itself has to hand out the identity, and the same one must
    // lead to the entry in boxEntries.
    const QVXFritzBoxPhoneBookMerge merged =
        QVXFritzBoxPhoneBookMerge::merge({}, {loaded(QStringLiteral("Anna"), QStringLiteral("0"), QStringLiteral("0301"))});
    ASSERT_EQ(merged.phoneBook.size(), 1);
    const quint64 id = uid(merged.phoneBook.first().toMap());
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(merged.boxEntries.contains(id));
    EXPECT_EQ(merged.added, 1);
}

TEST(QVXFritzBoxPhoneBookMergeTest, EntriesKeepTheirIdentityAndLookupsUnlessTheBoxChangedThem)
{
    QVariantMap anna = withUID(loaded(QStringLiteral("Anna"), QStringLiteral("0"), QStringLiteral("0301")));
    // Marks Anna as looked up. The box knows nothing of this flag, so it can survive only if the
    // merge carries it over from the old entry.
    anna.insert(QVXPhoneBookDidLookupKey, true);
    const QVariantMap bernd = withUID(loaded(QStringLiteral("Bernd"), QStringLiteral("1"), QStringLiteral("0302")));
    const QVariantMap carl = withUID(loaded(QStringLiteral("Carl"), QStringLiteral("2"), QStringLiteral("0303")));

    // Anna moved, Bernd's number changed, Carl was renamed to Carla on the box.
    const QVXFritzBoxPhoneBookMerge merged = QVXFritzBoxPhoneBookMerge::merge(
        {anna, bernd, carl}, {loaded(QStringLiteral("Anna"), QStringLiteral("1"), QStringLiteral("0301")),
                              loaded(QStringLiteral("Bernd"), QStringLiteral("2"), QStringLiteral("0399")),
                              loaded(QStringLiteral("Carla"), QStringLiteral("0"), QStringLiteral("0303"))});
    // Carla has position 0 on the box yet comes last here: the merge does not sort by position.
    EXPECT_EQ(namesOf(merged.phoneBook), (QStringList{QStringLiteral("Anna"), QStringLiteral("Bernd"), QStringLiteral("Carla")}));
    const QVariantMap newAnna = merged.phoneBook.at(0).toMap();
    EXPECT_EQ(uid(newAnna), uid(anna));
    EXPECT_EQ(newAnna.value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("1"));
    EXPECT_TRUE(newAnna.value(QVXPhoneBookDidLookupKey).toBool()) << "unchanged: its lookups stay";
    const QVariantMap newBernd = merged.phoneBook.at(1).toMap();
    EXPECT_EQ(uid(newBernd), uid(bernd));
    EXPECT_EQ(slotText(newBernd, QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey), QStringLiteral("0399"));
    // Carla has Carl's number 0303, but another name. With no pending change that explains the
    // rename, she is a new entry and gets an identity of her own.
    EXPECT_NE(uid(merged.phoneBook.at(2).toMap()), uid(carl));
    // Only Bernd's new number counts as a change; Anna's move from position 0 to 1 does not.
    // Carl's rename shows up as one entry removed and one added.
    EXPECT_EQ(merged.changed, 1);
    EXPECT_EQ(merged.added, 1);
    EXPECT_EQ(merged.removed, 1);
    EXPECT_EQ(merged.boxEntries.value(uid(newBernd)), newBernd);
}

TEST(QVXFritzBoxPhoneBookMergeTest, OfSeveralEntriesOfOneNameTheOneSharingANumberIsTaken)
{
    // Positions would pair these wrongly. The old entry at 3 has 0306 and the one at 4 has 0157,
    // while the box now shows 0157 at 3 and 0306 at 4. The shared number must decide, although the
    // entry with 0306 has also gained the mobile number 0170.
    const QVariantMap first = withUID(loaded(QStringLiteral("Doppelt"), QStringLiteral("3"), QStringLiteral("0306")));
    const QVariantMap second = withUID(loaded(QStringLiteral("Doppelt"), QStringLiteral("4"), QString(), QStringLiteral("0157")));
    const QVXFritzBoxPhoneBookMerge merged = QVXFritzBoxPhoneBookMerge::merge(
        {first, second}, {loaded(QStringLiteral("Doppelt"), QStringLiteral("3"), QString(), QStringLiteral("0157")),
                          loaded(QStringLiteral("Doppelt"), QStringLiteral("4"), QStringLiteral("0306"), QStringLiteral("0170"))});
    ASSERT_EQ(merged.phoneBook.size(), 2);
    // The result keeps the order of the old list, not the box's: the entry with 0306 stays first
    // even though the box lists it second.
    EXPECT_EQ(uid(merged.phoneBook.at(0).toMap()), uid(first));
    EXPECT_EQ(slotText(merged.phoneBook.at(0).toMap(), QVXPhoneBookLabelMobile, QVXPhoneBookPhoneNumberKey), QStringLiteral("0170"));
    EXPECT_EQ(uid(merged.phoneBook.at(1).toMap()), uid(second));
    EXPECT_EQ(merged.phoneBook.at(1).toMap().value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("3"));
}

TEST(QVXFritzBoxPhoneBookMergeTest, EntriesNotYetInTheBoxStayAsTheUserLeftThem)
{
    // A new entry the box did not take shares its name with one the box has.
    QVariantMap typed = newEntry(true);
    typed.insert(QVXPhoneBookNameKey, QStringLiteral("Anna"));
    typed.insert(QVXPhoneBookLabelWork, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0309")}});
    const QVXFritzBoxPhoneBookMerge merged =
        QVXFritzBoxPhoneBookMerge::merge({typed}, {loaded(QStringLiteral("Anna"), QStringLiteral("0"), QStringLiteral("0301"))});
    ASSERT_EQ(merged.phoneBook.size(), 2);
    // The whole map is compared, so the merge may not alter anything in an entry that is not in
    // the box yet, its identity and position included.
    EXPECT_EQ(merged.phoneBook.at(0).toMap(), typed);
    EXPECT_EQ(slotText(merged.phoneBook.at(1).toMap(), QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey), QStringLiteral("0301"));
    EXPECT_FALSE(merged.boxEntries.contains(uid(typed)));
}

TEST(QVXFritzBoxPhoneBookMergeTest, EntriesWithChangesOnTheirWayStayAsTheUserMadeThem)
{
    const QVariantMap anna = withUID(loaded(QStringLiteral("Anna"), QStringLiteral("0"), QStringLiteral("0301")));
    const QVariantMap bernd = withUID(loaded(QStringLiteral("Bernd"), QStringLiteral("1"), QStringLiteral("0302")));
    const QVariantMap carl = withUID(loaded(QStringLiteral("Carl"), QStringLiteral("2"), QStringLiteral("0303")));
    const QVariantMap dora = withUID(loaded(QStringLiteral("Dora"), QStringLiteral("3"), QStringLiteral("0304")));
    // Anna renamed and Dora edited here, both on their way; Bernd being deleted; Dora gone from the box.
    QVariantMap annaTyped = anna;
    annaTyped.insert(QVXPhoneBookNameKey, QStringLiteral("Anna Maria"));
    QVariantMap doraTyped = dora;
    doraTyped.insert(QVXPhoneBookImportantKey, true);
    QVXFritzBoxPhoneBookMerge::Pending pending;
    // Held is what the box was last known to contain, Bernd included, although he is already
    // missing from the user's list passed to merge() below. Without him here, his row on the box
    // could not be told from a new entry.
    for (const QVariantMap &entry : {anna, bernd, carl, dora})
        pending.held.insert(uid(entry), entry);
    pending.kept = {uid(anna), uid(dora)};
    pending.deleting = {uid(bernd)};

    const QVXFritzBoxPhoneBookMerge merged = QVXFritzBoxPhoneBookMerge::merge(
        {annaTyped, carl, doraTyped},
        {loaded(QStringLiteral("Anna"), QStringLiteral("0"), QStringLiteral("0301")),
         loaded(QStringLiteral("Bernd"), QStringLiteral("1"), QStringLiteral("0302")),
         loaded(QStringLiteral("Carl"), QStringLiteral("2"), QStringLiteral("0303"))},
        pending);
    // Bernd is still on the box's page but must not return to the user's list while his delete is
    // on its way.
    EXPECT_EQ(namesOf(merged.phoneBook), (QStringList{QStringLiteral("Anna Maria"), QStringLiteral("Carl"), QStringLiteral("Dora")}));
    EXPECT_EQ(uid(merged.phoneBook.at(0).toMap()), uid(anna));
    // What the box holds of them is what it showed; of Dora nothing: her version is hers alone now.
    EXPECT_EQ(merged.boxEntries.value(uid(anna)).value(QVXPhoneBookNameKey), QStringLiteral("Anna"));
    // He does stay in boxEntries, since the box still holds him until the delete goes through.
    EXPECT_TRUE(merged.boxEntries.contains(uid(bernd)));
    EXPECT_FALSE(merged.boxEntries.contains(uid(dora)));
    // Dora's position on the box is gone, so it is replaced by the marker for a new entry. Her
    // edited importance is kept.
    EXPECT_EQ(merged.phoneBook.at(2).toMap().value(QVXPhoneBookFritzIDKey).toString(), QVXPhoneBookNewFritzID);
    EXPECT_TRUE(isImportant(merged.phoneBook.at(2).toMap()));
    // Bernd's row has no counterpart in the user's list, yet it must not be counted as an
    // addition.
    EXPECT_EQ(merged.added, 0);

    // Once the rename went through, the box shows the user's version: it is still the same entry.
    const QVXFritzBoxPhoneBookMerge written = QVXFritzBoxPhoneBookMerge::merge(
        {annaTyped}, {loaded(QStringLiteral("Anna Maria"), QStringLiteral("0"), QStringLiteral("0301"))}, pending);
    // The same pending data is used, so held still says "Anna" while the box already says "Anna
    // Maria". The merge has to recognise the entry by the user's version as well, or the rename
    // would leave two entries.
    ASSERT_EQ(written.phoneBook.size(), 1);
    EXPECT_EQ(uid(written.phoneBook.first().toMap()), uid(anna));
    EXPECT_EQ(written.boxEntries.value(uid(anna)).value(QVXPhoneBookNameKey), QStringLiteral("Anna Maria"));
}

} // namespace
