/*
 * Checks that the client sorts phone-book entries as the box does, in both of its formats. The
 * name comparisons are tested by themselves first, then precedes() and sortedAsBox(), which put
 * importance before the name and settle equal names by further keys. The order has to be total and
 * independent of the input's order and of the user's locale, because an entry's place in the list
 * is its position on the box.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookOrder.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/PhoneBookTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace QVXFritzBoxPhoneBookOrder;

QVariantMap entry(const QString &name, bool important = false, const QString &speedDial = {}, bool newFormat = true)
{
    QVariantMap made = QVXFritzBoxPhoneBookEntry::newEntry(newFormat);
    made.insert(QVXPhoneBookNameKey, name);
    made.insert(QVXPhoneBookImportantKey, important);
    // The number goes where the format keeps it: in the home slot with three numbers, in the
    // single-number slot otherwise. The speed-dial comparison depends on it being there.
    const QString slot = newFormat ? QVXPhoneBookLabelHome : QVXPhoneBookLabelSingleNumber;
    made.insert(slot, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0301")}, {QVXPhoneBookSpeedDialKey, speedDial}});
    return made;
}

TEST(QVXFritzBoxPhoneBookOrderTest, NamesCompareByTheFormatsFixedRules)
{
    // The newer format spells umlauts out and ignores case: both names compare as "aepfel", and
    // both forms of the next pair as "strasse".
    EXPECT_EQ(newFritzPhoneBookCompare(QStringLiteral("Äpfel"), QStringLiteral("Aepfel")), 0);
    EXPECT_EQ(newFritzPhoneBookCompare(QStringLiteral("Straße"), QStringLiteral("STRASSE")), 0);
    EXPECT_LT(newFritzPhoneBookCompare(QStringLiteral("Müller"), QStringLiteral("Mutter")), 0); // "mueller" < "mutter"
    // The older format puts umlauts after z instead, so "Ärztehaus" follows "Zentrale" and "Äpfel"
    // follows even "zzz".
    EXPECT_LT(oldFritzPhoneBookCompare(QStringLiteral("Zentrale"), QStringLiteral("Ärztehaus")), 0);
    EXPECT_GT(oldFritzPhoneBookCompare(QStringLiteral("Äpfel"), QStringLiteral("zzz")), 0);
    EXPECT_EQ(oldFritzPhoneBookCompare(QStringLiteral("anna"), QStringLiteral("ANNA")), 0);

    // The user's locale plays no part.
    const QLocale saved;
    // Swedish sorts Ä as a letter of its own after Z, so a comparison that followed the locale
    // would no longer find "Äpfel" and "Aepfel" equal.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(newFritzPhoneBookCompare(QStringLiteral("Äpfel"), QStringLiteral("Aepfel")), 0);
    EXPECT_LT(oldFritzPhoneBookCompare(QStringLiteral("Zentrale"), QStringLiteral("Ärztehaus")), 0);
    // The default locale belongs to the whole process and has to be put back for the tests that
    // follow.
    QLocale::setDefault(saved);
}

TEST(QVXFritzBoxPhoneBookOrderTest, ImportantEntriesComeFirstThenNamesThenSpeedDials)
{
    for (const bool newFormat : {true, false}) {
        // The input is in alphabetical order, so Zoe can come first only through her importance.
        const QVariantList sorted = sortedAsBox({entry(QStringLiteral("Anna"), false, {}, newFormat),
                                                 entry(QStringLiteral("Zoe"), true, {}, newFormat)},
                                                newFormat);
        EXPECT_EQ(namesOf(sorted), (QStringList{QStringLiteral("Zoe"), QStringLiteral("Anna")}));
    }
    // Same name: the three-number format by speed dial ascending (before the position), the one-number format descending.
    QVariantMap low = entry(QStringLiteral("Same"), false, QStringLiteral("**701"));
    // The positions contradict the speed dials on purpose: by position, 3 would precede 9 and
    // "high" would win. The test passes only if the speed dial is compared first.
    low.insert(QVXPhoneBookFritzIDKey, QStringLiteral("9"));
    QVariantMap high = entry(QStringLiteral("Same"), false, QStringLiteral("**702"));
    high.insert(QVXPhoneBookFritzIDKey, QStringLiteral("3"));
    EXPECT_TRUE(precedes(low, high, true));
    QVariantMap oldLow = entry(QStringLiteral("Same"), false, QStringLiteral("**701"), false);
    QVariantMap oldHigh = entry(QStringLiteral("Same"), false, QStringLiteral("**702"), false);
    EXPECT_TRUE(precedes(oldHigh, oldLow, false));
}

TEST(QVXFritzBoxPhoneBookOrderTest, TiesGoByKnownPositionThenIdentitySoEveryOrderOfInputSortsAlike)
{
    QVariantList entries;
    for (int i = 0; i < 6; ++i) {
        QVariantMap twin = entry(QStringLiteral("Twin"));
        // The first four twins get the positions 5, 4, 3 and 2, the last two "-1", which stands
        // for not in the box. Name, importance and speed dial are equal, so position and then
        // identity must decide.
        twin.insert(QVXPhoneBookFritzIDKey, i < 4 ? QString::number(5 - i) : QStringLiteral("-1"));
        entries.append(twin);
    }
    entries.append(entry(QStringLiteral("Äpfel")));
    entries.append(entry(QStringLiteral("Aepfel")));
    const QVariantList expected = sortedAsBox(entries, true);
    // The fixed seed makes the shuffles repeatable, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(entries.begin(), entries.end(), random);
        EXPECT_EQ(sortedAsBox(entries, true), expected);
    }
    // Known positions first, in order; entries not in the box last.
    QStringList positions;
    for (const QVariant &each : expected)
        positions.append(each.toMap().value(QVXPhoneBookFritzIDKey).toString());
    // The first two results are the "Äpfel" and "Aepfel" entries, which sort before "Twin" and are
    // skipped here.
    EXPECT_EQ(positions.mid(2), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                             QStringLiteral("-1"), QStringLiteral("-1")}));
}

} // namespace
