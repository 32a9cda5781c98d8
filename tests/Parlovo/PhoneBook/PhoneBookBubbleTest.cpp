// The edit bubble beside its row and the error bubble beside its field, the
// context menu with its calls.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "tests/Parlovo/PhoneBook/PhoneBookEditorTestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;

// The fixture adds two read-only helpers: one lists the call items of the context menu, the other
// computes where the top left corner of an error bubble must lie for a given field.
class PhoneBookBubbleTest : public PhoneBookEditorTest
{
protected:
    QStringList callItems() const
    {
        // Call items are told from the other menu items by their data, so an item with invalid
        // data such as Edit or Add is left out. An absent menu gives an empty list too, so an
        // empty result alone does not show that a menu exists.
        QStringList titles;
        QMenu *menu = m_editor->contextMenu();
        if (!menu)
            return titles;
        for (QAction *item : menu->actions()) {
            if (item->data().isValid())
                titles.append(item->text());
        }
        return titles;
    }

    QPoint anchorOf(QWidget *field) const
    {
        // The field is mapped into window coordinates first, because the tests compare the result
        // with the bubble's geometry in the window. A field at (100, 40) of size 200 x 20 gives
        // (100 + 180, 40 + 10), so (280, 50).
        const QRect rect(field->mapTo(m_window, QPoint(0, 0)), field->size());
        return QPoint(rect.x() + qRound(0.9 * rect.width()), rect.y() + qRound(0.5 * rect.height()));
    }
};

TEST_F(PhoneBookBubbleTest, TheBubbleGrowsOutOfItsRowAndFollowsTheTable)
{
    classicBox(QStringLiteral("phonebook-old-full"), QStringLiteral("alt-geheim"));
    ASSERT_EQ(m_editor->model()->rowCount(), 98);
    const int row = 5;
    selectRow(row);
    QTest::keyClick(m_editor->table(), Qt::Key_Return);
    QVXWindowAnimation *animation = m_editor->editAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), QVXWindowAnimation::DefaultMilliseconds);
    EXPECT_TRUE(animation->isFadeIn());
    // This rectangle is taken before any scrolling and serves twice, as the origin of the
    // animation and as the reference for the row's movement further down.
    const QRect rowRect = m_editor->overlay()->rowRectInWindow(row);
    // The expected origin is in screen coordinates: the centre of the row, moved 10 pixels to the
    // left.
    EXPECT_EQ(animation->nirvanaPoint(), QPointF(m_window->mapToGlobal(rowRect.center()) - QPoint(10, 0)));
    EXPECT_EQ(bubble()->parentWidget(), m_window) << "an overlay inside the window";
    ASSERT_TRUE(waitForBubble());
    EXPECT_TRUE(m_window->rect().contains(bubble()->geometry()));
    const QRect placed = bubble()->geometry();
    // QRect::bottom() is the last row of pixels inside the rectangle, so the strict comparison
    // still accepts a bubble that touches the row. A bubble ending at 99 passes for a row starting
    // at 100.
    EXPECT_TRUE(placed.bottom() < rowRect.top() || placed.top() > rowRect.bottom()) << "beside the row, not over it";

    // Scrolling moves it with its row.
    const int step = m_editor->table()->rowHeight(0);
    // The step is two of the scroll bar's own units. The bar limits its value to its range, so the
    // row moves only because the table has more rows than fit into the viewport.
    m_editor->table()->verticalScrollBar()->setValue(m_editor->table()->verticalScrollBar()->value() + 2);
    QCoreApplication::processEvents();
    const QRect scrolled = m_editor->overlay()->rowRectInWindow(row);
    EXPECT_LT(scrolled.top(), rowRect.top());
    // Scrolling may shift the bubble vertically or put it on the other side of the row, but its
    // horizontal centre has to stay.
    EXPECT_EQ(bubble()->geometry().center().x(), placed.center().x());
    EXPECT_TRUE(bubble()->geometry().bottom() < scrolled.top() || bubble()->geometry().top() > scrolled.bottom());
    EXPECT_GT(step, 0);

    // A narrower window keeps it inside.
    m_window->resize(bubble()->width() + 40, m_window->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->rect().contains(bubble()->geometry()));

    press(Qt::Key_Escape);
    EXPECT_EQ(bubble(), nullptr);
    EXPECT_TRUE(m_editor->table()->hasFocus());
}

TEST_F(PhoneBookBubbleTest, ShiftMakesTheOpeningLastFiveSeconds)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    selectRow(1);
    // The key is pressed on the window handle and the assertion checks that the modifier is seen
    // before the editor opens the bubble. A wrong duration below then cannot be blamed on the
    // simulated key.
    QTest::keyPress(m_window->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    m_editor->editEntry();
    // Shift is released only after editEntry() has returned, so the duration must have been chosen
    // during that call. The release also keeps the modifier from staying set.
    QTest::keyRelease(m_window->windowHandle(), Qt::Key_Shift);
    ASSERT_NE(m_editor->editAnimation(), nullptr);
    EXPECT_EQ(m_editor->editAnimation()->duration(), 5000);
}

TEST_F(PhoneBookBubbleTest, AnErrorStandsBesideItsFieldOnceAndGoesWhenMended)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));

    // The name cleared: beside the name field when it ends editing.
    retype(QVXPhoneBookNameKey, QString());
    press(Qt::Key_Tab);
    PhoneBookErrorBubble *shown = m_editor->errorBubble();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(m_editor->validationError()->userInfoValue(QVXPBValidationKeyPathKey).toString(), QStringLiteral("name"));
    EXPECT_EQ(shown->geometry().topLeft(), anchorOf(bubble()->nameField()));
    // The bubble overlaps its field, so it must let mouse events through to what lies beneath.
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The same error again leaves the bubble as it is.
    press(Qt::Key_Tab);
    // Comparing the pointers shows that the existing bubble is kept rather than replaced by one
    // with the same text.
    EXPECT_EQ(m_editor->errorBubble(), shown);

    // A number error stands beside that number's field.
    retype(QVXPhoneBookNameKey, QStringLiteral("Bernd"));
    retype(QStringLiteral("home.phoneNumber"), QStringLiteral("12ab"));
    press(Qt::Key_Tab);
    ASSERT_NE(m_editor->errorBubble(), nullptr);
    EXPECT_EQ(m_editor->validationError()->code(), QVXFritzPhoneBookPhoneNumberInvalid);
    EXPECT_EQ(m_editor->validationError()->userInfoValue(QVXPBValidationKeyPathKey).toString(), QStringLiteral("home.phoneNumber"));
    // The pointer is used again after the number is mended, which works because the same edit
    // bubble stays open throughout.
    QWidget *home = bubble()->lineEdit(QStringLiteral("home.phoneNumber"));
    EXPECT_EQ(m_editor->errorBubble()->geometry().topLeft(), anchorOf(home));
    EXPECT_EQ(home->toolTip(), m_editor->errorBubble()->text());
    EXPECT_TRUE(bubble()->nameField()->toolTip().isEmpty()) << "the name's error has gone";

    // Mended: the error goes.
    retype(QStringLiteral("home.phoneNumber"), QStringLiteral("0405551234"));
    press(Qt::Key_Tab);
    EXPECT_EQ(m_editor->errorBubble(), nullptr);
    EXPECT_TRUE(home->toolTip().isEmpty());
}

TEST_F(PhoneBookBubbleTest, TheErrorBubbleIsTranslucentBaseInARedFrameInBothPalettes)
{
    // Two palettes at two pixel ratios give four renderings, each held to the same limits.
    for (const QPalette &colours : {WidgetTesting::lightPalette(), WidgetTesting::darkPalette()}) {
        QWidget window;
        window.setPalette(colours);
        window.resize(300, 100);
        PhoneBookErrorBubble error(&window);
        error.setText(QStringLiteral("Die Nummer geht so nicht."));
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = WidgetTesting::render(error, ratio);
            // The sample lies three pixels in from the left edge at half the height, inside the
            // frame.
            const QColor inside = WidgetTesting::pixelAt(image, QPoint(3, error.height() / 2));
            QColor base = colours.color(QPalette::Base);
            EXPECT_NEAR(inside.alphaF(), PhoneBookErrorBubble::BaseOpacity, 0.03);
            // The alpha was checked on its own above, so the colour is rebuilt without it.
            // Otherwise the translucency would count as a difference from the opaque base colour.
            EXPECT_TRUE(WidgetTesting::near(QColor(inside.red(), inside.green(), inside.blue()), base, 12));
            const QColor border = WidgetTesting::pixelAt(image, QPoint(error.width() / 2, 0));
            // Only limits are checked, so a red mixed with other colours passes. A grey frame
            // cannot, since equal parts of red and green are never both above 150 and below 120.
            EXPECT_GT(border.red(), 150);
            EXPECT_LT(border.green(), 120);
        }
    }
}

TEST_F(PhoneBookBubbleTest, LeavingTheBubbleForAnotherRowSavesIt)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    retype(QVXPhoneBookNameKey, QStringLiteral("Bernd Becker"));
    // The count is taken before the click that saves, because settleClassic() is given the number
    // of loads from before the change.
    const int loads = m_didLoad;
    const int other = rowNamed(QStringLiteral("Zoe Zander"));
    // visualRect() is in viewport coordinates, so the click goes to the viewport. Sent to the
    // table itself it would be off by the headers.
    QTest::mouseClick(m_editor->table()->viewport(), Qt::LeftButton, {},
                      m_editor->table()->visualRect(m_editor->model()->index(other, 0)).center());
    EXPECT_FALSE(m_editor->isEditing());
    // The row is looked up again instead of reusing the earlier index, so the check holds even if
    // the renamed entry changes its place.
    EXPECT_EQ(selectedRows(), QList<int>{rowNamed(QStringLiteral("Zoe Zander"))});
    settleClassic(loads);
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Bernd Becker")));
}

TEST_F(PhoneBookBubbleTest, AnotherViewInTheEditorsPlaceSavesTheBubbleOrHidesItWithItsError)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    retype(QVXPhoneBookNameKey, QStringLiteral("Bernd Becker"));
    const int loads = m_didLoad;
    // Hiding the editor ends the edit like leaving the bubble does: this entry is valid and is
    // saved, while the nameless one below cannot be.
    m_editor->hide();
    EXPECT_FALSE(m_editor->isEditing());
    settleClassic(loads);
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Bernd Becker")));

    m_editor->show();
    // With nothing else in the test's window to take the focus, the window lost it.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    editRow(rowNamed(QStringLiteral("Bernd Becker")));
    retype(QVXPhoneBookNameKey, QString());
    m_editor->hide();
    ASSERT_TRUE(m_editor->isEditing()) << "a nameless entry is not saved";
    ASSERT_NE(m_editor->errorBubble(), nullptr);
    EXPECT_FALSE(bubble()->isVisible()) << "nothing of the editor stays over the other view";
    EXPECT_FALSE(m_editor->errorBubble()->isVisible());
    // The edit survives being hidden: showing the editor brings back the bubble and its error
    // together.
    m_editor->show();
    EXPECT_TRUE(bubble()->isVisible());
    EXPECT_TRUE(m_editor->errorBubble()->isVisible());
    // The box still has the name from the first half, so the cleared name was never written.
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Bernd Becker")));
}

TEST_F(PhoneBookBubbleTest, EscapeInTheCompletionListClosesTheListOnly)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    addByKeyboard();
    type(QStringLiteral("Mei"));
    QAbstractItemView *completions = bubble()->nameField()->nameCompleter()->popup();
    ASSERT_TRUE(completions->isVisible());
    // The first Escape is used up by the completion list, and only the second reaches the bubble.
    // The typed text must stay "Mei", with no completion put in.
    press(Qt::Key_Escape);
    EXPECT_FALSE(completions->isVisible());
    EXPECT_TRUE(m_editor->isEditing()) << "the bubble stays";
    EXPECT_EQ(bubble()->nameField()->text(), QStringLiteral("Mei"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_editor->isEditing());
}

TEST_F(PhoneBookBubbleTest, TheContextMenuCallsEachNumberInTheOrderWorkMobileHome)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // A telephone for the box to ring, and its own line.
    m_model->setAvailablePhonePorts({QVXFritzBoxRecords::port(QStringLiteral("Wohnzimmer"), QStringLiteral("0"), QStringLiteral("1"))});
    m_model->setAvailableMSN(QVXFritzBoxRecords::withSyntheticLines({}));
    // The manager is a local of this test and the editor belongs to the fixture, so the pointer
    // has to be taken back with setCallManager(nullptr) before the test ends.
    QVXFritzCallManager manager(m_model, m_model->telephoneNumbering());
    m_editor->setCallManager(&manager);

    const int anna = rowNamed(QStringLiteral("Anna Alt"));
    const QPoint onAnna = m_editor->table()->visualRect(m_editor->model()->index(anna, 0)).center();
    m_editor->openContextMenu(onAnna);
    EXPECT_EQ(selectedRows(), QList<int>{anna}) << "the menu's row is selected";
    const QStringList expected{QStringLiteral("Call work: 0302222222"), QStringLiteral("Call mobile: 01701234567"),
                               QStringLiteral("Call home: 0301111111")};
    EXPECT_EQ(callItems(), expected);
    m_editor->contextMenu()->hide();
    // Opened again, by the Menu key: no item twice.
    QTest::keyClick(m_editor->table(), Qt::Key_Menu);
    // The same three items again show that the menu is filled anew at each opening rather than
    // added to.
    EXPECT_EQ(callItems(), expected);
    EXPECT_TRUE(m_editor->contextMenu()->actions().contains(m_editor->action(PhoneBookController::Action::Edit)));
    m_editor->contextMenu()->hide();

    // Outside any row: only Add.
    m_editor->openContextMenu(QPoint(5, m_editor->table()->viewport()->height() - 3));
    EXPECT_TRUE(callItems().isEmpty());
    // The whole list is compared, so a leftover separator or disabled item would fail here as
    // well.
    EXPECT_EQ(m_editor->contextMenu()->actions(), QList<QAction *>{m_editor->action(PhoneBookController::Action::Add)});
    m_editor->contextMenu()->hide();

    // A call goes through the call manager to the box.
    m_editor->openContextMenu(m_editor->table()->visualRect(m_editor->model()->index(rowNamed(QStringLiteral("Bernd Bäcker")), 0)).center());
    // Only the work number is filled in for this entry, so the empty kinds give no item. The size
    // also has to be certain before the first action is triggered.
    ASSERT_EQ(callItems(), QStringList{QStringLiteral("Call work: 0403333333")});
    m_editor->contextMenu()->actions().first()->trigger();
    ClickToDial &dials = *m_box->service<WebInterfaceService>()->clickToDial();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dials.events().isEmpty(); }, WaitMs));
    // The box is given the number with a "#" appended: "0403333333" arrives as "0403333333#".
    EXPECT_EQ(dials.events().first().number, QStringLiteral("0403333333#"));
    m_editor->setCallManager(nullptr);
}

TEST_F(PhoneBookBubbleTest, TheMenuLentToTheWindowIsFilledForTheSelectionAndLeavesTheBubble)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    QMenu *menu = m_editor->contextMenu();
    ASSERT_NE(menu, nullptr) << "the window may lend the menu before it ever opened";
    EXPECT_FALSE(m_editor->hasSelection());
    int changes = 0;
    QObject::connect(m_editor, &PhoneBookController::stateChanged, [&] { ++changes; });

    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    EXPECT_TRUE(m_editor->hasSelection());
    // Only some change has to be reported, so the number of signals for one selection is left
    // open.
    EXPECT_GT(changes, 0);
    retype(QVXPhoneBookNameKey, QStringLiteral("Bernd Becker"));
    const int loads = m_didLoad;
    // Opened by another button, as the main window's gear does.
    menu->popup(QPoint(0, 0));
    EXPECT_FALSE(m_editor->isEditing()) << "opening the menu saves the entry being edited";
    EXPECT_EQ(callItems(), QStringList{QStringLiteral("Call work: 0403333333")}) << "the selected entry's calls";
    menu->hide();
    settleClassic(loads);
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Bernd Becker")));
    // The menu must remain the same object after being refilled, since a window that was lent it
    // keeps the pointer.
    EXPECT_EQ(menu, m_editor->contextMenu());
}

TEST_F(PhoneBookBubbleTest, TheOneNumberFormatOffersOneCall)
{
    classicBox(QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"));
    selectRow(rowNamed(QStringLiteral("Anton")));
    QTest::keyClick(m_editor->table(), Qt::Key_F10, Qt::ShiftModifier);
    // With one number per entry the item names neither a kind nor a number.
    EXPECT_EQ(callItems(), QStringList{QStringLiteral("Call")});
    m_editor->contextMenu()->hide();
    // Without a call manager a call only beeps.
    m_editor->contextMenu()->actions().first()->trigger();
    // Exactly one beep is expected, so opening the menu by keyboard must not have beeped already.
    EXPECT_EQ(m_desktop->beeps, 1);
}

} // namespace
