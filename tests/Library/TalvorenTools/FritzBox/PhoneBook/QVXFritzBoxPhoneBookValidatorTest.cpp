/*
 * Runs phone-book names, numbers, speed dials and vanities through a validator and checks either
 * the corrected text or the error's code and key path. Each validator is built from a format flag
 * (true for three numbers an entry, false for one), the book to compare against and a telephone
 * numbering, which is null where no number has to be converted. The checks rewrite their argument
 * in place, so the tests hand in a copy and look at it afterwards. Small helpers build slots,
 * entries and whole books as variant maps. Single-value checks take the entry's UID and the values
 * of its other slots, while the whole-entry check works those out from the entry itself.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookValidator.h"
#include "Platform/Localized.h"

#include <gtest/gtest.h>

#include <ostream>

// Stands in the global namespace beside QString because GoogleTest finds it by argument-dependent
// lookup; inside the unnamed namespace below it would not be found and failures would print the
// string's raw form.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The area code is given without its leading zero. With this numbering "+49 30 1234567" becomes
// "0301234567".
std::shared_ptr<QVXTelephoneNumbering> berlin()
{
    return QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
}

// An empty speed dial or vanity leaves its key out of the slot altogether, whereas the number's
// key is present even when the number is empty. Tests can thus tell a missing field from an
// emptied one.
QVariantMap slotWith(const QString &number, const QString &speedDial = {}, const QString &vanity = {})
{
    QVariantMap slot{{QVXPhoneBookPhoneNumberKey, number}};
    if (!speedDial.isEmpty())
        slot.insert(QVXPhoneBookSpeedDialKey, speedDial);
    if (!vanity.isEmpty())
        slot.insert(QVXPhoneBookVanityKey, vanity);
    return slot;
}

// An entry of the three-number format with the slots given.
QVariantMap threeNumbers(const QString &name, const QVariantMap &numbers)
{
    // Each new entry brings its own UID, which is how the validator tells an entry from the others
    // in the book.
    QVariantMap entry = QVXFritzBoxPhoneBookEntry::newEntry(true);
    entry.insert(QVXPhoneBookNameKey, name);
    // Inserting replaces the whole slot under that label, so the fields of a given slot are just
    // those that slotWith put there.
    for (auto slot = numbers.cbegin(); slot != numbers.cend(); ++slot)
        entry.insert(slot.key(), slot.value());
    return entry;
}

QVariantMap oneNumber(const QString &name, const QVariantMap &slot)
{
    QVariantMap entry = QVXFritzBoxPhoneBookEntry::newEntry(false);
    entry.insert(QVXPhoneBookNameKey, name);
    entry.insert(QVXPhoneBookLabelSingleNumber, slot);
    return entry;
}

// Yields an empty string for a success, so a comparison with a real key path also fails when the
// check unexpectedly passed.
QString keyPath(const VoidResult &result)
{
    return result.ok() ? QString() : result.error().userInfoValue(QVXPBValidationKeyPathKey).toString();
}

// Maps success to 0, which lets a table hold good and bad cases in one column. A failure from a
// foreign error domain is reported here, since its number could otherwise match by chance.
int code(const VoidResult &result)
{
    if (!result.ok()) {
        EXPECT_EQ(result.error().domain(), QVXFritzPhoneBookValidationErrorDomain);
    }
    return result.ok() ? 0 : result.error().code();
}

// With a code other than 0 the result is not looked at, so failing rows leave it empty.
struct ValueCase
{
    QString given;
    QString result;
    int code;
};

// Each value through `check`: corrected to `result`, or failing with `code` at `key`.
template <typename Check>
void expectCases(std::initializer_list<ValueCase> cases, const QString &key, Check check)
{
    for (const ValueCase &each : cases) {
        // The check changes this copy; the given text stays intact for the failure message.
        QString value = each.given;
        const VoidResult result = check(value);
        EXPECT_EQ(code(result), each.code) << qPrintable(each.given);
        // Judged by the expected code, not the actual one: a row meant to pass compares the text,
        // a row meant to fail compares the key path.
        if (each.code == 0) {
            EXPECT_EQ(value, each.result) << qPrintable(each.given);
        } else {
            EXPECT_EQ(keyPath(result), key);
        }
    }
}

// A book whose entries hold every speed dial but the ones given.
QVariantList bookWithSpeedDialsTakenExcept(const QList<int> &free)
{
    QVariantList book;
    // Speed dials run from 00 to 99, so an empty list of free numbers gives a full book of 100
    // entries. The number is padded to two digits: 7 gives "**707" and 42 gives "**742".
    for (int number = 0; number < 100; ++number) {
        if (free.contains(number))
            continue;
        book.append(oneNumber(QStringLiteral("E%1").arg(number),
                              slotWith(QStringLiteral("0301000%1").arg(number), QStringLiteral("**7%1").arg(number, 2, 10, QLatin1Char('0')))));
    }
    return book;
}

TEST(QVXFritzBoxPhoneBookValidatorTest, NamesAreShortenedByFormatAndAnEmptyOneFails)
{
    // Longer than either format allows: 40 characters come down to 31 in the three-number format
    // and to 19 in the one-number format.
    const QString forty(40, u'n');
    QString name = forty;
    EXPECT_TRUE(QVXFritzBoxPhoneBookValidator(true, {}, nullptr).validateName(name).ok());
    EXPECT_EQ(name, QString(31, u'n'));
    name = forty;
    EXPECT_TRUE(QVXFritzBoxPhoneBookValidator(false, {}, nullptr).validateName(name).ok());
    EXPECT_EQ(name, QString(19, u'n'));

    // Shortening never splits a character outside the basic plane.
    name = QString(30, u'a') + QStringLiteral("🙂🙂");
    EXPECT_TRUE(QVXFritzBoxPhoneBookValidator(true, {}, nullptr).validateName(name).ok());
    // Each emoji takes two UTF-16 units. The expected name has 31 characters but 32 units, so a
    // plain cut after 31 units would leave half a surrogate pair at the end.
    EXPECT_EQ(name, QString(30, u'a') + QStringLiteral("🙂"));

    // A null string and one of blanks alone both count as empty, so surrounding blanks must be
    // dropped before the test for emptiness.
    for (const QString &empty : {QString(), QStringLiteral("   ")}) {
        name = empty;
        const VoidResult result = QVXFritzBoxPhoneBookValidator(true, {}, nullptr).validateName(name);
        EXPECT_EQ(code(result), QVXFritzPhoneBookNameIsEmpty);
        EXPECT_EQ(keyPath(result), QVXPhoneBookNameKey);
        EXPECT_EQ(result.error().localizedDescription(), Localized::string(QStringLiteral("nameIsEmpty")));
    }
}

TEST(QVXFritzBoxPhoneBookValidatorTest, ALeadingBangNeverBecomesTheImportantMarkOfTheOneNumberFormat)
{
    // The one-number box reads "!" in front of a name as "important".
    QString name = QStringLiteral("!!Bang");
    EXPECT_TRUE(QVXFritzBoxPhoneBookValidator(false, {}, nullptr).validateName(name).ok());
    // Every leading mark has to go: removing just one would leave "!Bang", which the box would
    // still read as important.
    EXPECT_EQ(name, QStringLiteral("Bang"));
    name = QStringLiteral("!");
    // Nothing is left once the mark is removed, so emptiness has to be tested after the stripping.
    EXPECT_EQ(code(QVXFritzBoxPhoneBookValidator(false, {}, nullptr).validateName(name)), QVXFritzPhoneBookNameIsEmpty);
    // The three-number format marks importance by a field of its own.
    name = QStringLiteral("!Bang");
    EXPECT_TRUE(QVXFritzBoxPhoneBookValidator(true, {}, nullptr).validateName(name).ok());
    EXPECT_EQ(name, QStringLiteral("!Bang"));
}

TEST(QVXFritzBoxPhoneBookValidatorTest, NumbersBecomeNationalOnlyWhenTheyCarryAnAccessCode)
{
    // The numbering knows area code 30, yet the local number "1234567" below must stay without it.
    // An own country code is replaced by the trunk zero, as in "0049 89 7654321" to "0897654321",
    // while a foreign one is kept with "00" for the plus sign.
    const QVXFritzBoxPhoneBookValidator validator(true, {}, berlin());
    const struct
    {
        QString typed;
        QString stored;
    } cases[] = {
        {QStringLiteral("030 123 45-67"), QStringLiteral("0301234567")},
        {QStringLiteral("+49 (30) 1234567"), QStringLiteral("0301234567")},
        {QStringLiteral("0049 89 7654321"), QStringLiteral("0897654321")},
        {QStringLiteral("+41 44 1234567"), QStringLiteral("0041441234567")},
        // Short, service, internal and local numbers keep what was typed: no area code in front.
        {QStringLiteral("**610"), QStringLiteral("**610")},
        {QStringLiteral("112"), QStringLiteral("112")},
        {QStringLiteral("110"), QStringLiteral("110")},
        {QStringLiteral("116117"), QStringLiteral("116117")},
        {QStringLiteral("*31#0301234567"), QStringLiteral("*31#0301234567")},
        {QStringLiteral("1234567"), QStringLiteral("1234567")},
        {QStringLiteral("  0301234567 "), QStringLiteral("0301234567")},
        // An internet-telephony address stays as it is.
        {QStringLiteral("anna@sip.example.org"), QStringLiteral("anna@sip.example.org")},
        {QString(), QString()},
    };
    for (const auto &each : cases) {
        QString number = each.typed;
        EXPECT_TRUE(validator.validatePhoneNumber(number).ok()) << qPrintable(each.typed);
        EXPECT_EQ(number, each.stored) << qPrintable(each.typed);
    }

    // Letters and a slash make a plain number invalid. A text with "@" is judged as an address
    // instead and fails with a host without a dot, a blank in the user part, no user part or a
    // second "@".
    const struct
    {
        QString typed;
        int code;
    } faults[] = {
        {QStringLiteral("030 BAKERY"), QVXFritzPhoneBookPhoneNumberInvalid},
        {QStringLiteral("0301234567/8"), QVXFritzPhoneBookPhoneNumberInvalid},
        {QStringLiteral("anna@localhost"), QVXFritzPhoneBookSIPAddressInvalid},
        {QStringLiteral("anna maria@sip.example.org"), QVXFritzPhoneBookSIPAddressInvalid},
        {QStringLiteral("@sip.example.org"), QVXFritzPhoneBookSIPAddressInvalid},
        {QStringLiteral("a@b@sip.example.org"), QVXFritzPhoneBookSIPAddressInvalid},
    };
    for (const auto &each : faults) {
        QString number = each.typed;
        const VoidResult result = validator.validatePhoneNumber(number);
        EXPECT_EQ(code(result), each.code) << qPrintable(each.typed);
        EXPECT_EQ(keyPath(result), QVXPhoneBookPhoneNumberKey);
        EXPECT_EQ(number, each.typed) << "a failed check leaves the number alone";
    }
}

TEST(QVXFritzBoxPhoneBookValidatorTest, SpeedDialsAreCompletedCheckedAndMovedOffTakenValues)
{
    // Two neighbouring speed dials are taken, so moving from 05 to 06 is not enough and the search
    // has to go on to 07.
    const QVariantList book{threeNumbers(QStringLiteral("Other"), {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0301"), QStringLiteral("**705"))},
                                                                   {QVXPhoneBookLabelWork, slotWith(QStringLiteral("0302"), QStringLiteral("**706"))}})};
    const QVXFritzBoxPhoneBookValidator validator(true, book, nullptr);
    // A fresh UID matches no entry in the book, so both stored speed dials count as taken by
    // somebody else.
    const quint64 self = QVXFritzBoxPhoneBookEntry::newUID();
    // One or two digits are completed with the prefix and padded, as "3" becomes "**703". Three
    // digits are out of range, while a character that is no digit is invalid; the two faults have
    // different codes.
    expectCases(
        {
            {QStringLiteral("3"), QStringLiteral("**703"), 0},
            {QStringLiteral("42"), QStringLiteral("**742"), 0},
            {QStringLiteral("**742"), QStringLiteral("**742"), 0},
            {QString(), QString(), 0},
            {QStringLiteral("**7"), QString(), 0}, // the prefix alone is no speed dial
            {QStringLiteral("5"), QStringLiteral("**707"), 0}, // taken twice over: on to the next free one
            {QStringLiteral("**7123"), QString(), QVXFritzPhoneBookSpeedDialOutOfRange},
            {QStringLiteral("**7*1"), QString(), QVXFritzPhoneBookSpeedDialInvalid},
            {QStringLiteral("a1"), QString(), QVXFritzPhoneBookSpeedDialInvalid},
        },
        QVXPhoneBookSpeedDialKey, [&](QString &value) { return validator.validateSpeedDial(value, self, {}); });

    // The entry's own slots count too; its stored copy does not.
    QString speedDial = QStringLiteral("**742");
    // The third argument carries the speed dials of the entry's other slots. The book leaves 42
    // free, but the entry itself uses it, so the value moves to 43.
    ASSERT_TRUE(validator.validateSpeedDial(speedDial, self, {QStringLiteral("**742")}).ok());
    EXPECT_EQ(speedDial, QStringLiteral("**743"));
    // Taking the UID of the stored entry makes the validator pass over that entry, so it can keep
    // 05 instead of being moved away from its own value.
    const quint64 other = QVXFritzBoxPhoneBookEntry::uid(book.first().toMap());
    speedDial = QStringLiteral("**705");
    ASSERT_TRUE(validator.validateSpeedDial(speedDial, other, {}).ok());
    EXPECT_EQ(speedDial, QStringLiteral("**705"));
}

TEST(QVXFritzBoxPhoneBookValidatorTest, TheOneNumberFormatGivesEveryNumberAFreeSpeedDial)
{
    const QVariantList book{oneNumber(QStringLiteral("A"), slotWith(QStringLiteral("0301"), QStringLiteral("**700"))),
                            oneNumber(QStringLiteral("B"), slotWith(QStringLiteral("0302"), QStringLiteral("**701")))};
    // No speed dial is given. The search begins at 00, finds 00 and 01 taken and settles on 02.
    QVariantMap entry = oneNumber(QStringLiteral("C"), slotWith(QStringLiteral("0303")));
    ASSERT_TRUE(QVXFritzBoxPhoneBookValidator(false, book, nullptr).validateEntry(entry).ok());
    EXPECT_EQ(QVXFritzBoxPhoneBookEntry::slotText(entry, QVXPhoneBookLabelSingleNumber, QVXPhoneBookSpeedDialKey),
              QStringLiteral("**702"));

    // "**7" alone counts as none.
    entry = oneNumber(QStringLiteral("D"), slotWith(QStringLiteral("0304"), QStringLiteral("**7")));
    ASSERT_TRUE(QVXFritzBoxPhoneBookValidator(false, book, nullptr).validateEntry(entry).ok());
    EXPECT_EQ(QVXFritzBoxPhoneBookEntry::slotText(entry, QVXPhoneBookLabelSingleNumber, QVXPhoneBookSpeedDialKey),
              QStringLiteral("**702"));

    // None left.
    entry = oneNumber(QStringLiteral("E"), slotWith(QStringLiteral("0305")));
    // With all 100 values in use the entry fails instead of being stored without a speed dial,
    // which this format requires.
    const VoidResult full = QVXFritzBoxPhoneBookValidator(false, bookWithSpeedDialsTakenExcept({}), nullptr).validateEntry(entry);
    EXPECT_EQ(code(full), QVXFritzPhoneBookNoSpeedDialAvailable);
    // Errors from a whole entry carry the slot's label in front of the field, unlike those of the
    // single-value checks.
    EXPECT_EQ(keyPath(full), QStringLiteral("singleNumber.speedDial"));
}

TEST(QVXFritzBoxPhoneBookValidatorTest, NextAvailableSpeedDialWrapsRoundToTheCurrentOne)
{
    // A full round that comes back to 42 without finding a gap ends with no value, so the search
    // is bounded even for a full book.
    EXPECT_EQ(QVXFritzBoxPhoneBookValidator(false, bookWithSpeedDialsTakenExcept({}), nullptr)
                  .nextAvailableSpeedDial(QStringLiteral("**742")),
              std::nullopt);
    // The current value is itself a candidate, but the last one: 43 to 99 and 00 to 41 are tried
    // first.
    EXPECT_EQ(QVXFritzBoxPhoneBookValidator(false, bookWithSpeedDialsTakenExcept({42}), nullptr)
                  .nextAvailableSpeedDial(QStringLiteral("**742")),
              QStringLiteral("**742"));
    // Both 10 and 60 are free; going upwards from 42 reaches 60 first.
    EXPECT_EQ(QVXFritzBoxPhoneBookValidator(false, bookWithSpeedDialsTakenExcept({10, 60}), nullptr)
                  .nextAvailableSpeedDial(QStringLiteral("**742")),
              QStringLiteral("**760"));
    // Nothing is free from 43 to 99, so the search goes on at 00 and meets 10 before 30. The
    // nearer value below 42 does not win.
    EXPECT_EQ(QVXFritzBoxPhoneBookValidator(false, bookWithSpeedDialsTakenExcept({10, 30}), nullptr)
                  .nextAvailableSpeedDial(QStringLiteral("**742")),
              QStringLiteral("**710"));
    // Without a current value the search starts at 00 and includes it; starting behind it would
    // give 99 here.
    EXPECT_EQ(QVXFritzBoxPhoneBookValidator(false, bookWithSpeedDialsTakenExcept({0, 99}), nullptr).nextAvailableSpeedDial(std::nullopt),
              QStringLiteral("**700"));
}

TEST(QVXFritzBoxPhoneBookValidatorTest, TwoNewEntriesDoNotShareASpeedDialOrVanity)
{
    // Both are "-1" until the box has them; they are still two entries.
    const QVariantMap first = threeNumbers(QStringLiteral("First"),
                                           {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0301"), QStringLiteral("**710"), QStringLiteral("ABC"))}});
    // "10" is completed to "**710", which the first entry holds, so it moves on to 11. This works
    // only if the two entries are told apart by UID, since an entry's stored copy is not counted
    // against it.
    QVariantMap second = threeNumbers(QStringLiteral("Second"), {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0302"), QStringLiteral("10"))}});
    ASSERT_TRUE(QVXFritzBoxPhoneBookValidator(true, {first}, nullptr).validateEntry(second).ok());
    EXPECT_EQ(QVXFritzBoxPhoneBookEntry::slotText(second, QVXPhoneBookLabelHome, QVXPhoneBookSpeedDialKey), QStringLiteral("**711"));

    // "2BC" and "ABC" are both 222 on the keypad, and digits are allowed in a vanity. The speed
    // dial 20 is free, so the clash comes from the vanity alone.
    QVariantMap third = threeNumbers(QStringLiteral("Third"),
                                     {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0303"), QStringLiteral("20"), QStringLiteral("2BC"))}});
    const VoidResult clash = QVXFritzBoxPhoneBookValidator(true, {first}, nullptr).validateEntry(third);
    // A taken vanity is an error, whereas a taken speed dial is silently moved.
    EXPECT_EQ(code(clash), QVXFritzPhoneBookVanityExists);
    EXPECT_EQ(keyPath(clash), QStringLiteral("home.vanity"));
}

TEST(QVXFritzBoxPhoneBookValidatorTest, VanitiesAreCompletedCutCheckedAndUniqueByKeypadDigits)
{
    const QVariantList book{threeNumbers(QStringLiteral("Other"),
                                         {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0301"), QStringLiteral("**701"), QStringLiteral("**8TAXI"))}})};
    const QVXFritzBoxPhoneBookValidator validator(true, book, nullptr);
    const quint64 self = QVXFritzBoxPhoneBookEntry::newUID();
    expectCases(
        {
            {QStringLiteral("abc"), QStringLiteral("**8ABC"), 0},
            {QStringLiteral("**8ABCDEFGHIJ"), QStringLiteral("**8ABCDEFGH"), 0},
            {QStringLiteral("**8"), QString(), 0},
            {QStringLiteral("**8AB-C"), QString(), QVXFritzPhoneBookVanityInvalid},
            {QStringLiteral("Café"), QString(), QVXFritzPhoneBookVanityInvalid},
            {QStringLiteral("straße"), QStringLiteral("**8STRASSE"), 0},
            {QStringLiteral("8294"), QString(), QVXFritzPhoneBookVanityExists}, // the keypad digits of TAXI
            {QStringLiteral("TAYG"), QString(), QVXFritzPhoneBookVanityExists},
        },
        QVXPhoneBookVanityKey, [&](QString &value) { return validator.validateVanity(value, self, {}); });

    // Two slots of one entry with the same keypad digits.
    QVariantMap entry = threeNumbers(QStringLiteral("Self"),
                                     {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0302"), QStringLiteral("02"), QStringLiteral("ABC"))},
                                      {QVXPhoneBookLabelWork, slotWith(QStringLiteral("0303"), QStringLiteral("03"), QStringLiteral("CAB"))}});
    const VoidResult twice = validator.validateEntry(entry);
    EXPECT_EQ(code(twice), QVXFritzPhoneBookVanityExists);
    // The home slot is checked first and keeps its vanity, so the error falls on the work slot.
    EXPECT_EQ(keyPath(twice), QStringLiteral("work.vanity"));

    // A vanity needs a speed dial: in the three-number format it goes with it.
    entry = threeNumbers(QStringLiteral("Self"), {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0302"), QString(), QStringLiteral("ABC"))}});
    ASSERT_TRUE(validator.validateEntry(entry).ok());
    // The vanity is cleared without an error, and no speed dial is handed out as in the one-number
    // format.
    EXPECT_EQ(QVXFritzBoxPhoneBookEntry::slotText(entry, QVXPhoneBookLabelHome, QVXPhoneBookVanityKey), QString());
}

TEST(QVXFritzBoxPhoneBookValidatorTest, AnEntryIsCheckedSlotBySlotAndKeepsWhatPassed)
{
    const QVXFritzBoxPhoneBookValidator validator(true, {}, berlin());
    // Three outcomes in one entry: the name is cut from 40 to 31 characters, the home number is
    // made national, and the work number fails for its letters.
    QVariantMap entry = threeNumbers(QString(40, u'x'), {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("+49 30 1234567"))},
                                                         {QVXPhoneBookLabelWork, slotWith(QStringLiteral("BAKERY"))}});
    const VoidResult result = validator.validateEntry(entry);
    EXPECT_EQ(code(result), QVXFritzPhoneBookPhoneNumberInvalid);
    EXPECT_EQ(keyPath(result), QStringLiteral("work.phoneNumber"));
    // The corrections made before the failure stay in the caller's map. A caller that needs the
    // old entry after an error has to keep a copy.
    EXPECT_EQ(entry.value(QVXPhoneBookNameKey).toString(), QString(31, u'x'));
    EXPECT_EQ(QVXFritzBoxPhoneBookEntry::slotText(entry, QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey), QStringLiteral("0301234567"));

    // A slot without number loses its speed dial and vanity.
    entry = threeNumbers(QStringLiteral("Anna"), {{QVXPhoneBookLabelHome, slotWith(QStringLiteral("0301234567"))},
                                                  {QVXPhoneBookLabelMobile, slotWith(QString(), QStringLiteral("**709"), QStringLiteral("ANNA"))}});
    ASSERT_TRUE(validator.validateEntry(entry).ok());
    // The three keys must remain with empty texts, since map equality would fail on a missing key.
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(QVXFritzBoxPhoneBookEntry::slot(entry, QVXPhoneBookLabelMobile),
              (QVariantMap{{QVXPhoneBookPhoneNumberKey, QString()}, {QVXPhoneBookSpeedDialKey, QString()}, {QVXPhoneBookVanityKey, QString()}}));

    // No number at all, in either format.
    QVariantMap none = threeNumbers(QStringLiteral("Anna"), {{QVXPhoneBookLabelWork, slotWith(QStringLiteral("  "))}});
    VoidResult empty = validator.validateEntry(none);
    EXPECT_EQ(code(empty), QVXFritzPhoneBookNoPhoneNumber);
    // The fault belongs to the entry as a whole, so the key path names the field without a slot in
    // front.
    EXPECT_EQ(keyPath(empty), QVXPhoneBookPhoneNumberKey);
    none = oneNumber(QStringLiteral("Anna"), slotWith(QString()));
    empty = QVXFritzBoxPhoneBookValidator(false, {}, berlin()).validateEntry(none);
    EXPECT_EQ(code(empty), QVXFritzPhoneBookNoPhoneNumber);

    // A slot the entry lacks stays absent.
    QVariantMap partial{{QVXPhoneBookNameKey, QStringLiteral("Bert")},
                        {QVXPhoneBookHasLabelsKey, true},
                        {QVXPhoneBookLabelMobile, slotWith(QStringLiteral("01701234567"))}};
    // Built by hand instead of through newEntry, so the home and work keys are really missing.
    // Validation has to pass over them without adding empty slots.
    ASSERT_TRUE(validator.validateEntry(partial).ok());
    EXPECT_FALSE(partial.contains(QVXPhoneBookLabelWork));
    EXPECT_FALSE(partial.contains(QVXPhoneBookLabelHome));
}

} // namespace
