// What the table shows of an entry's numbers, the small value conversions and
// the floating name field.
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Parlovo/PhoneBook/PhoneBookNumberTransformer.h"
#include "Parlovo/PhoneBook/PhoneBookValueTransformers.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"
#include "Platform/Localized.h"
#include "tests/support/WidgetTesting.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Empty arguments leave their key out instead of storing an empty string, so a slot without a code
// really lacks the entry. Looked up is marked by the presence of a map from the address book, not
// by a flag.
QVariantMap numberSlot(const QString &number, const QString &speedDial = {}, const QString &vanity = {}, bool lookedUp = false)
{
    QVariantMap values{{QVXPhoneBookPhoneNumberKey, number}};
    if (!speedDial.isEmpty())
        values.insert(QVXPhoneBookSpeedDialKey, speedDial);
    if (!vanity.isEmpty())
        values.insert(QVXPhoneBookVanityKey, vanity);
    if (lookedUp)
        values.insert(QVXPhoneBookABLookupKey, QVariantMap{{QStringLiteral("name"), QStringLiteral("Anna")}});
    return values;
}

// A translucent colour as painted on `base`.
QColor over(const QColor &colour, const QColor &base)
{
    // Ordinary alpha blending: each channel is colour * a + base * (1 - a). Black at alpha 0.5 on
    // white gives 0.5 in each channel, a middle grey. The result is opaque, so it can be compared
    // with a rendered pixel.
    const qreal a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + base.redF() * (1 - a), colour.greenF() * a + base.greenF() * (1 - a),
                            colour.blueF() * a + base.blueF() * (1 - a));
}

class PhoneBookFieldsTest : public ::testing::Test
{
protected:
    // The expected label "mobile" and the text "Multiple values" are the English ones. TearDown
    // puts the language back, as it is set for the whole process.
    void SetUp() override { Localized::setLanguage(QStringLiteral("en")); }
    void TearDown() override { Localized::setLanguage(QString()); }
};

// Covers the three shapes an entry can have here: several slots of which some are filled, several
// slots all empty, and a single slot. Slots without a number give no line, yet the line count
// never falls to 0.
TEST_F(PhoneBookFieldsTest, NumberLinesFollowTheSlotsWithANumber)
{
    QVariantMap onlyMobile = QVXFritzBoxPhoneBookEntry::newEntry(true);
    onlyMobile.insert(QVXPhoneBookLabelMobile, numberSlot(QStringLiteral("01701234567")));
    // The last argument asks for labels. With it the line carries "mobile", which text() puts in
    // brackets after the number; with false, as further down, the numbers stand alone.
    EXPECT_EQ(PhoneBookNumberTransformer::lines(onlyMobile, QVXPhoneBookPhoneNumberKey, true),
              (QList<PhoneBookNumberLine>{{QStringLiteral("01701234567"), QStringLiteral("mobile"), false}}));
    EXPECT_EQ(PhoneBookNumberTransformer::text(PhoneBookNumberTransformer::lines(onlyMobile, QVXPhoneBookPhoneNumberKey, true)),
              QStringLiteral("01701234567 [mobile]"));
    EXPECT_EQ(PhoneBookNumberTransformer::lineCount(onlyMobile), 1);

    QVariantMap three = QVXFritzBoxPhoneBookEntry::newEntry(true);
    // Filled in the order home, work, mobile on purpose. A QVariantMap sorts by key and forgets
    // that order, so the sequence work, mobile, home has to come from the transformer.
    three.insert(QVXPhoneBookLabelHome, numberSlot(QStringLiteral("0301111111"), QStringLiteral("**702")));
    three.insert(QVXPhoneBookLabelWork, numberSlot(QStringLiteral("0302222222"), {}, {}, true));
    three.insert(QVXPhoneBookLabelMobile, numberSlot(QStringLiteral("0170"), {}, QStringLiteral("**8ANNA")));
    EXPECT_EQ(PhoneBookNumberTransformer::text(PhoneBookNumberTransformer::lines(three, QVXPhoneBookPhoneNumberKey, false)),
              QStringLiteral("0302222222\n0170\n0301111111"))
        << "work, mobile, home";
    // Codes have to stay beside their numbers in the neighbouring column. Work and mobile have no
    // speed dial and give a blank each, so **702 lands on the third line, next to 0301111111.
    const QList<PhoneBookNumberLine> codes = PhoneBookNumberTransformer::lines(three, QVXPhoneBookSpeedDialKey, false);
    EXPECT_EQ(PhoneBookNumberTransformer::text(codes), QStringLiteral(" \n \n**702")) << "a blank for each slot without one";
    // The first line is the work number, the one slot that was given a looked-up person.
    EXPECT_TRUE(PhoneBookNumberTransformer::lines(three, QVXPhoneBookPhoneNumberKey, false).first().lookedUp);
    EXPECT_EQ(PhoneBookNumberTransformer::lineCount(three), 3);

    QVariantMap none = QVXFritzBoxPhoneBookEntry::newEntry(true);
    EXPECT_TRUE(PhoneBookNumberTransformer::lines(none, QVXPhoneBookPhoneNumberKey, true).isEmpty());
    // No lines but a count of 1: with 0 the row of an entry without numbers would have no height.
    EXPECT_EQ(PhoneBookNumberTransformer::lineCount(none), 1) << "a row is at least one line";

    QVariantMap single = QVXFritzBoxPhoneBookEntry::newEntry(false);
    single.insert(QVXPhoneBookLabelSingleNumber,
                  numberSlot(QStringLiteral("0307654321"), QStringLiteral("**701"), QStringLiteral("**8ANTON"), true));
    EXPECT_EQ(PhoneBookNumberTransformer::lines(single, QVXPhoneBookPhoneNumberKey, true),
              (QList<PhoneBookNumberLine>{{QStringLiteral("0307654321"), QString(), true}}))
        << "one number, no label";
    // The slot is the same looked-up one as above, yet the mark is false here: it belongs to the
    // number's line and not to the line of a code.
    EXPECT_EQ(PhoneBookNumberTransformer::lines(single, QVXPhoneBookVanityKey, true),
              (QList<PhoneBookNumberLine>{{QStringLiteral("**8ANTON"), QString(), false}}));
}

// Checks the delegate twice: by the heights it asks for, then by the colours found in a rendered
// cell.
TEST_F(PhoneBookFieldsTest, RowsAreOneLinePerNumberAndLabelsTakeThePlaceholderColour)
{
    const WidgetTesting::ScopedPalette palette(WidgetTesting::lightPalette());
    QStandardItemModel model(2, 1);
    // The model stores the whole entry under this role and the delegate is told to read the same
    // one. With different roles the delegate would find no entry.
    const int entryRole = Qt::UserRole + 1;
    QVariantMap three = QVXFritzBoxPhoneBookEntry::newEntry(true);
    for (const QString &slotName : {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile})
        three.insert(slotName, numberSlot(QStringLiteral("1")));
    model.setData(model.index(0, 0), three, entryRole);
    // An entry without any number, to measure the lowest row against the three lines of row 0.
    model.setData(model.index(1, 0), QVXFritzBoxPhoneBookEntry::newEntry(true), entryRole);
    QTableView table;
    table.setModel(&model);
    PhoneBookNumberDelegate delegate(entryRole, QVXPhoneBookPhoneNumberKey, true);
    table.setItemDelegate(&delegate);
    QStyleOptionViewItem option;
    option.font = table.font();
    const QSize threeLines = delegate.sizeHint(option, model.index(0, 0));
    const QSize noneShown = delegate.sizeHint(option, model.index(1, 0));
    const QFontMetrics metrics(table.font());
    EXPECT_EQ(threeLines.height(), PhoneBookNumberDelegate::rowHeight(metrics, 3));
    EXPECT_EQ(noneShown.height(), PhoneBookNumberDelegate::rowHeight(metrics, 1));
    // The fixed padding cancels out, which leaves the two extra lines. With a line spacing of 15
    // the difference is 30.
    EXPECT_EQ(threeLines.height() - noneShown.height(), 2 * metrics.lineSpacing());

    // Painted: the label's pixels are in the placeholder colour, the number's in the text colour.
    QVariantMap labelled = QVXFritzBoxPhoneBookEntry::newEntry(true);
    labelled.insert(QVXPhoneBookLabelWork, numberSlot(QStringLiteral("88888888")));
    // Replaces the empty entry in row 1, so the painted cell has exactly one number and one label.
    model.setData(model.index(1, 0), labelled, entryRole);
    table.resize(400, 200);
    table.setColumnWidth(0, 380);
    // Row heights come from the delegate's size hint. This has to run before the cell's rectangle
    // is read, or the rectangle would be that of the default height.
    table.resizeRowsToContents();
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // A selected cell may be painted in the highlight colours, and the comparison with the normal
    // text colour would fail.
    table.clearSelection();
    const QRect cell = table.visualRect(model.index(1, 0));
    // Painted at normal and at double pixel density. The positions asked for stay the same in both
    // rounds.
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = WidgetTesting::render(*table.viewport(), ratio);
        const QColor text = table.palette().color(QPalette::Text);
        // The placeholder colour can be translucent, so what ends up in the image is its mix with
        // the base colour.
        const QColor placeholder = over(table.palette().color(QPalette::PlaceholderText), table.palette().color(QPalette::Base));
        // The end of the number if it starts at the cell's left edge. It splits the cell into a
        // part searched for the number and a part searched for the label.
        const int numberEnd = cell.left() + metrics.horizontalAdvance(QStringLiteral("88888888"));
        bool numberInk = false;
        bool labelInk = false;
        for (int x = cell.left(); x < cell.right(); ++x) {
            for (int y = cell.top(); y < cell.bottom(); ++y) {
                const QColor pixel = WidgetTesting::pixelAt(image, QPoint(x, y));
                // One pixel close enough is sufficient. The tolerance allows for smoothed glyph
                // edges, which are a mix of text and background.
                if (x < numberEnd && WidgetTesting::near(pixel, text, 40))
                    numberInk = true;
                // Starts behind the opening bracket as well, so that the ink found belongs to the
                // label's word and not to the number's last digit.
                if (x > numberEnd + metrics.horizontalAdvance(QStringLiteral(" [")) && WidgetTesting::near(pixel, placeholder, 40))
                    labelInk = true;
            }
        }
        EXPECT_TRUE(numberInk);
        EXPECT_TRUE(labelInk);
    }
}

TEST_F(PhoneBookFieldsTest, SmallConversions)
{
    // No element gives an invalid value, one gives the element itself, and several give a fixed
    // text instead of a choice among them. A value that is no list passes through unchanged.
    EXPECT_FALSE(QVXArrayValue(QVariantList{}).isValid());
    EXPECT_EQ(QVXArrayValue(QVariantList{QStringLiteral("a")}), QVariant(QStringLiteral("a")));
    EXPECT_EQ(QVXArrayValue(QVariantList{1, 2}), QVariant(QStringLiteral("Multiple values")));
    EXPECT_EQ(QVXArrayValue(QStringLiteral("a")), QVariant(QStringLiteral("a")));

    EXPECT_FALSE(QVXIsImportantImage(true).isNull());
    EXPECT_TRUE(QVXIsImportantImage(false).isNull());
    // A value that was never set counts as not important.
    EXPECT_TRUE(QVXIsImportantImage(QVariant()).isNull());

    QVXTelephoneNumbering numbering;
    numbering.setTwoLetterCountryCode(QStringLiteral("DE"));
    numbering.setTelephoneAreaCode(QStringLiteral("30"));
    // The country code becomes the leading 0 and the bracketed (0) is dropped, so there is one
    // zero before 170 and not two.
    EXPECT_EQ(stringWithNationalPhoneNumber(QStringLiteral("+49 (0)170 1234567"), numbering), QStringLiteral("01701234567"));
    // +49 becomes 0, then 30 and 5550100 follow. The area code is the numbering's own, and is
    // still not cut off.
    EXPECT_EQ(stringWithNationalPhoneNumber(QStringLiteral("+49-30-5550100"), numbering), QStringLiteral("0305550100"))
        << "the own area stays in";
    // An internal code has no country or area and is left alone.
    EXPECT_EQ(stringWithNationalPhoneNumber(QStringLiteral("**610"), numbering), QStringLiteral("**610"));
}

// Follows one field through typing, choosing, typing inside the text and switching completion off.
// The provider records what it is asked, which shows whether a list was merely hidden or never
// requested.
TEST_F(PhoneBookFieldsTest, FloatingFieldOffersCompletionsOnlyWithTheCaretAtTheEnd)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QVXFloatingTextField;
    layout->addWidget(field);
    QStringList asked;
    field->setCompletionProvider([&](const QString &text) {
        asked.append(text);
        return QStringList{text + QStringLiteral("er"), text + QStringLiteral("mann")};
    });
    field->setAutoComplete(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Mu"));
    QAbstractItemView *popup = field->nameCompleter()->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->model()->rowCount(), 2);
    EXPECT_EQ(asked.last(), QStringLiteral("Mu"));
    // Sent to the popup, which takes the keys while it is open.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    // A chosen completion is the whole name: the list goes and is not offered for it again.
    QStringList edited;
    // QLineEdit reports textEdited for typing but not for setText(). A chosen completion has to
    // arrive here too, or listeners that store the name would keep "Mul".
    QObject::connect(field, &QLineEdit::textEdited, [&](const QString &text) { edited.append(text); });
    QTest::keyClicks(field, QStringLiteral("l"));
    ASSERT_TRUE(popup->isVisible());
    // Down goes to the first offer, which for "Mul" is "Mul" + "er".
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("Muler"));
    EXPECT_EQ(edited.last(), QStringLiteral("Muler"));
    EXPECT_FALSE(popup->isVisible());
    // Still "Mul": putting in "Muler" did not ask the provider again.
    EXPECT_EQ(asked.last(), QStringLiteral("Mul"));
    field->setText(QStringLiteral("Mu"));

    // Between M and u, so the x gives "Mxu" and leaves the caret in front of the u.
    field->setCursorPosition(1);
    const qsizetype before = asked.size();
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("Mxu"));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(asked.size(), before) << "nothing asked with the caret inside the text";

    field->setAutoComplete(false);
    // Back to the end, where completions would be offered, so that the switch alone accounts for
    // the missing list.
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("y"));
    EXPECT_FALSE(popup->isVisible());
}

// Renders the field without and with the focus, in a light and a dark palette, and compares a
// point on the card with one in its margin.
TEST_F(PhoneBookFieldsTest, FloatingFieldIsACardInThePaletteOnlyWhileEdited)
{
    for (const QPalette &colours : {WidgetTesting::lightPalette(), WidgetTesting::darkPalette()}) {
        const WidgetTesting::ScopedPalette palette(colours);
        QWidget window;
        window.setPalette(colours);
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QVXFloatingTextField;
        auto *other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A window may give the focus to its first field when shown. Moving it to the other one
        // makes sure the first rendering is of an idle field.
        other->setFocus();
        QApplication::processEvents();
        // Three pixels past the margin and half way down: on the card, but clear of its edge.
        const QPoint inside(QVXFloatingTextField::FloatMargin + 3, field->height() / 2);
        const QImage idle = WidgetTesting::render(*field, 1);
        // Alpha 0 means that the field painted nothing there, which a fill in the window's colour
        // would not satisfy.
        EXPECT_EQ(WidgetTesting::pixelAt(idle, inside).alpha(), 0) << "no card: the surroundings show through";

        field->setFocus();
        QApplication::processEvents();
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage editing = WidgetTesting::render(*field, ratio);
            EXPECT_TRUE(WidgetTesting::near(WidgetTesting::pixelAt(editing, inside), colours.color(QPalette::Base)));
            // The point (2, 2) lies in the corner outside the card, so a field filled right to its
            // edges fails here.
            EXPECT_NE(WidgetTesting::pixelAt(editing, QPoint(2, 2)), colours.color(QPalette::Base))
                << "the margin around the card is not the card";
        }
    }
}

} // namespace
