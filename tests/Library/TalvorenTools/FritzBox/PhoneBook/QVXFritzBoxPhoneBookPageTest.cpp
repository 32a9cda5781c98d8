/*
 * Checks how the box's phone-book page is turned into entries. The helpers build table rows as the
 * page lays them out, with cells told apart by class name, and the reader's result is compared
 * slot by slot. Two formats are covered: one where an entry spans several rows with a labelled
 * number in each, and one with a single number per row. The last test covers the step before that,
 * where the page script's JSON answer becomes the table the reader works on.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPage.h"

#include <gtest/gtest.h>

#include <ostream>

// Stays in the global namespace: GoogleTest finds it by argument-dependent lookup, and QString
// lives there. Inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Cell = QVXFritzBoxPhoneBookPageCell;
using Row = QVXFritzBoxPhoneBookPage::Row;

// Stands in cells that have nothing to show. The reader must take it as empty and not as text: an
// entry whose code cell holds it gets no vanity key at all.
const QString noBreakSpace(QChar(0x00A0));

Cell cell(const QString &className, const QString &text, int rowSpan = 1, const QString &firstChildId = {})
{
    return Cell{className, text, rowSpan, firstChildId};
}

Row header()
{
    // The table's first row, which the reader must skip as an entry but which rowCount includes.
    return {cell(QStringLiteral("c1"), QStringLiteral("Kurzwahl")), cell(QStringLiteral("c3"), QStringLiteral("Nummer"))};
}

// The first row of an entry of the three-number format.
Row firstRow(const QString &name, int span, const QString &id, const QString &number, const QString &label,
             const QString &speedDial = {}, bool important = false)
{
    // Name, importance and the two button cells span all rows of the entry; the other cells belong
    // to this row's number. Both button cells have the class c4, and the second carries
    // "uiDelete99" so that a reader taking the position from the wrong one would report 99.
    return {cell(QStringLiteral("c5"), name, span), cell(QStringLiteral("c6"), important ? QStringLiteral("X") : noBreakSpace, span),
            cell(QStringLiteral("c1"), speedDial.isEmpty() ? noBreakSpace : speedDial), cell(QStringLiteral("c2"), noBreakSpace),
            cell(QStringLiteral("c3"), number), cell(QStringLiteral("c7"), label),
            cell(QStringLiteral("c4"), QString(), span, id), cell(QStringLiteral("c4"), QString(), span, QStringLiteral("uiDelete99"))};
}

Row nextRow(const QString &number, const QString &label)
{
    // A further number of the same entry. The spanning cells are absent, since they belong to the
    // row above, so cells must be found by class and not by index.
    return {cell(QStringLiteral("c1"), noBreakSpace), cell(QStringLiteral("c2"), noBreakSpace), cell(QStringLiteral("c3"), number),
            cell(QStringLiteral("c7"), label)};
}

QString number(const QVariantMap &entry, const QString &slot)
{
    return entry.value(slot).toMap().value(QVXPhoneBookPhoneNumberKey).toString();
}

TEST(QVXFritzBoxPhoneBookPageTest, AnEntrySpanningThreeRowsHasThreeNumbers)
{
    QVXFritzBoxPhoneBookPage page;
    // This flag selects the three-number format; the one-number test leaves it unset and expects
    // newFormat to be false.
    page.hasEntryCountElement = true;
    page.entryTable = QList<Row>{header(),
                                 firstRow(QStringLiteral("Anna"), 3, QStringLiteral("uiEdit12"), QStringLiteral("0301"),
                                          QStringLiteral("privat"), QStringLiteral("**702"), true),
                                 nextRow(QStringLiteral("0302"), QStringLiteral("Geschäftlich")),
                                 nextRow(QStringLiteral("0170"), QStringLiteral("mobil")),
                                 firstRow(QStringLiteral("Bernd"), 1, QStringLiteral("uiEdit13"), QStringLiteral("0403"), QStringLiteral("geschäftlich"))};
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(page);
    EXPECT_TRUE(contents.newFormat);
    // One header row, three rows for Anna and one for Bernd: rows are counted, not entries.
    EXPECT_EQ(contents.rowCount, 5);
    ASSERT_TRUE(contents.entries);
    ASSERT_EQ(contents.entries->size(), 2);
    const QVariantMap anna = contents.entries->at(0).toMap();
    EXPECT_EQ(anna.value(QVXPhoneBookNameKey).toString(), QStringLiteral("Anna"));
    // The position is the number at the end of the edit button's id: "uiEdit12" gives 12.
    EXPECT_EQ(anna.value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("12"));
    EXPECT_TRUE(anna.value(QVXPhoneBookImportantKey).toBool());
    EXPECT_TRUE(anna.value(QVXPhoneBookHasLabelsKey).toBool());
    EXPECT_EQ(anna.value(QVXPhoneBookLabelHome).toMap(),
              (QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0301")}, {QVXPhoneBookSpeedDialKey, QStringLiteral("**702")}}));
    // Anna's label is written "Geschäftlich" and Bernd's "geschäftlich"; both must reach the work
    // slot, so case does not matter.
    EXPECT_EQ(number(anna, QVXPhoneBookLabelWork), QStringLiteral("0302"));
    EXPECT_EQ(number(anna, QVXPhoneBookLabelMobile), QStringLiteral("0170"));
    const QVariantMap bernd = contents.entries->at(1).toMap();
    EXPECT_EQ(bernd.value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("13"));
    EXPECT_EQ(number(bernd, QVXPhoneBookLabelWork), QStringLiteral("0403"));
    // A slot without a number is an empty map, not a map with an empty number.
    EXPECT_EQ(bernd.value(QVXPhoneBookLabelHome).toMap(), QVariantMap());
}

TEST(QVXFritzBoxPhoneBookPageTest, LabelsOfEveryLanguageFindTheirSlotAndNoNumberIsLost)
{
    const struct
    {
        QString label;
        QString slot;
    } labels[] = {
        {QStringLiteral("privat"), QVXPhoneBookLabelHome},      {QStringLiteral("Home"), QVXPhoneBookLabelHome},
        {QStringLiteral("privé"), QVXPhoneBookLabelHome},       {QStringLiteral("casa"), QVXPhoneBookLabelHome},
        {QStringLiteral("geschäftlich"), QVXPhoneBookLabelWork}, {QStringLiteral("Work"), QVXPhoneBookLabelWork},
        {QStringLiteral("business"), QVXPhoneBookLabelWork},    {QStringLiteral("travail"), QVXPhoneBookLabelWork},
        {QStringLiteral("lavoro"), QVXPhoneBookLabelWork},      {QStringLiteral("mobil"), QVXPhoneBookLabelMobile},
        {QStringLiteral("Mobile"), QVXPhoneBookLabelMobile},    {QStringLiteral("portable"), QVXPhoneBookLabelMobile},
        {QStringLiteral("cellulare"), QVXPhoneBookLabelMobile}, {QStringLiteral("móvil"), QVXPhoneBookLabelMobile},
        {QStringLiteral("Fax"), QString()},
    };
    // A label that belongs to no slot, such as "Fax", gives an empty slot name. What read() does
    // with such a number is checked below.
    for (const auto &each : labels)
        EXPECT_EQ(QVXFritzBoxPhoneBookPageReader::slotForLabel(each.label), each.slot) << qPrintable(each.label);

    // Labels the reader does not know, or two numbers under one label, fill the free slots.
    QVXFritzBoxPhoneBookPage page;
    page.hasEntryCountElement = true;
    page.entryTable = QList<Row>{header(), firstRow(QStringLiteral("Anna"), 3, QStringLiteral("uiEdit0"), QStringLiteral("0301"), QStringLiteral("Fax")),
                                 nextRow(QStringLiteral("0302"), QStringLiteral("Fax")), nextRow(QStringLiteral("0303"), QStringLiteral("home"))};
    const QVariantMap anna = QVXFritzBoxPhoneBookPageReader::read(page).entries->first().toMap();
    // Slots are filled in row order. The first "Fax" takes the free home slot and the second takes
    // work, so the number labelled "home" finds its slot occupied and ends up under mobile rather
    // than being dropped.
    EXPECT_EQ(number(anna, QVXPhoneBookLabelHome), QStringLiteral("0301"));
    EXPECT_EQ(number(anna, QVXPhoneBookLabelWork), QStringLiteral("0302"));
    EXPECT_EQ(number(anna, QVXPhoneBookLabelMobile), QStringLiteral("0303"));
}

TEST(QVXFritzBoxPhoneBookPageTest, TheOneNumberFormatHasAnEntryPerRow)
{
    QVXFritzBoxPhoneBookPage page;
    // Importance comes from c6, the name from c5 and the position from c4, as in the other format,
    // but no label cell exists and each row is a complete entry.
    page.entryTable = QList<Row>{
        header(),
        {cell(QStringLiteral("c1"), QStringLiteral("**705")), cell(QStringLiteral("c2"), noBreakSpace), cell(QStringLiteral("c3"), QStringLiteral("0301")),
         cell(QStringLiteral("c4"), QString(), 1, QStringLiteral("uiEdit0")), cell(QStringLiteral("c5"), QStringLiteral("Meier")),
         cell(QStringLiteral("c6"), QStringLiteral("X"))},
        // No readable position: the entry takes its place on the page.
        {cell(QStringLiteral("c1"), QStringLiteral("**701")), cell(QStringLiteral("c2"), QStringLiteral("**8ANTON")),
         cell(QStringLiteral("c3"), QStringLiteral("0302")), cell(QStringLiteral("c4"), QString(), 1, QStringLiteral("uiEdit")),
         cell(QStringLiteral("c5"), QStringLiteral("Anton")), cell(QStringLiteral("c6"), noBreakSpace)},
        // The table ends at a row of fewer than two cells.
        {cell(QStringLiteral("c1"), QStringLiteral("end"))},
        {cell(QStringLiteral("c3"), QStringLiteral("0303")), cell(QStringLiteral("c5"), QStringLiteral("Never"))},
    };
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(page);
    EXPECT_FALSE(contents.newFormat);
    // The single-cell row ends the reading, so the entry "Never" behind it is not picked up.
    ASSERT_EQ(contents.entries->size(), 2);
    const QVariantMap meier = contents.entries->at(0).toMap();
    // The comparison covers the whole map: the blank code cell must not leave an empty vanity key
    // behind.
    EXPECT_EQ(meier.value(QVXPhoneBookLabelSingleNumber).toMap(),
              (QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0301")}, {QVXPhoneBookSpeedDialKey, QStringLiteral("**705")}}));
    EXPECT_TRUE(meier.value(QVXPhoneBookImportantKey).toBool());
    EXPECT_FALSE(meier.value(QVXPhoneBookHasLabelsKey).toBool());
    const QVariantMap anton = contents.entries->at(1).toMap();
    // The id "uiEdit" has no digits, so the entry's place counts instead. Anton is the second
    // entry, counted from 0, which gives 1.
    EXPECT_EQ(anton.value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("1"));
    EXPECT_EQ(anton.value(QVXPhoneBookLabelSingleNumber).toMap().value(QVXPhoneBookVanityKey).toString(), QStringLiteral("**8ANTON"));
    EXPECT_FALSE(anton.value(QVXPhoneBookImportantKey).toBool());
}

TEST(QVXFritzBoxPhoneBookPageTest, SpansThatAreNotPositiveAndTablesCutShortKeepTheirEntries)
{
    QVXFritzBoxPhoneBookPage page;
    page.hasEntryCountElement = true;
    // A span of 0 must be read as a single row, otherwise the reader would stand still or lose the
    // entry. "Cut" claims three rows although the table ends after its first; the number that is
    // there is kept.
    page.entryTable = QList<Row>{header(), firstRow(QStringLiteral("Zero"), 0, QStringLiteral("uiEdit0"), QStringLiteral("0301"), QStringLiteral("privat")),
                                 firstRow(QStringLiteral("Cut"), 3, QStringLiteral("uiEdit1"), QStringLiteral("0302"), QStringLiteral("privat"))};
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(page);
    ASSERT_EQ(contents.entries->size(), 2);
    EXPECT_EQ(contents.entries->at(0).toMap().value(QVXPhoneBookNameKey).toString(), QStringLiteral("Zero"));
    EXPECT_EQ(number(contents.entries->at(1).toMap(), QVXPhoneBookLabelHome), QStringLiteral("0302"));

    // Without the entry table nothing is read.
    EXPECT_FALSE(QVXFritzBoxPhoneBookPageReader::read(QVXFritzBoxPhoneBookPage()).entries);
}

TEST(QVXFritzBoxPhoneBookPageTest, TheScriptsAnswerBecomesASnapshotAndAnythingElseFails)
{
    // The name cell has two classes, "c5 name", and must still be found as c5. The entry also
    // claims two rows where the table has one, and has no number cell, yet its name is read.
    const Result<QVXFritzBoxPhoneBookPage> page = QVXFritzBoxPhoneBookPage::fromScriptResult(QStringLiteral(
        R"({"entryCount": true, "rows": [[{"className": "c1", "text": "Kurzwahl", "rowSpan": 1, "firstChildId": ""}],)"
        R"( [{"className": "c5 name", "text": "Anna", "rowSpan": 2, "firstChildId": ""},)"
        R"(  {"className": "c4", "text": "", "rowSpan": 2, "firstChildId": "uiEdit3"}]]})"));
    ASSERT_TRUE(page.ok()) << qPrintable(page.error().toString());
    EXPECT_TRUE(page->hasEntryCountElement);
    ASSERT_TRUE(page->entryTable);
    ASSERT_EQ(page->entryTable->size(), 2);
    EXPECT_EQ(page->entryTable->at(1).at(0).rowSpan, 2);
    EXPECT_EQ(page->entryTable->at(1).at(1).firstChildId, QStringLiteral("uiEdit3"));
    EXPECT_EQ(QVXFritzBoxPhoneBookPageReader::read(*page).entries->first().toMap().value(QVXPhoneBookNameKey).toString(),
              QStringLiteral("Anna"));

    // A null table is a valid answer for a page without one. It gives a snapshot with no table,
    // not an error, so the caller can tell it from an answer that cannot be read.
    const Result<QVXFritzBoxPhoneBookPage> noTable =
        QVXFritzBoxPhoneBookPage::fromScriptResult(QStringLiteral(R"({"entryCount": false, "rows": null})"));
    ASSERT_TRUE(noTable.ok());
    EXPECT_FALSE(noTable->entryTable);

    // In turn: no JSON, an array instead of an object, a missing entryCount, a cell without its
    // required members, and rows that are not an array. Each must give the same error code, not a
    // partly filled page.
    for (const QString &bad : {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral(R"({"rows": []})"),
                               QStringLiteral(R"({"entryCount": true, "rows": [[{"text": "no class"}]]})"),
                               QStringLiteral(R"({"entryCount": true, "rows": {"a": 1}})")}) {
        const Result<QVXFritzBoxPhoneBookPage> failed = QVXFritzBoxPhoneBookPage::fromScriptResult(bad);
        ASSERT_FALSE(failed.ok()) << qPrintable(bad);
        EXPECT_TRUE(failed.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorPageUnreadable));
    }
    EXPECT_TRUE(QVXFritzBoxPhoneBookPage::extractionScript().contains(QLatin1String("uiPostEntryXCount")));
}

} // namespace
