// The dial panel on the call manager, against the simulated box's click-to-dial.
#include "Parlovo/Dial/QVXDialPanel.h"

#include "Parlovo/Dial/QVXDialTokens.h"
#include "Parlovo/Dial/QVXRecentCallsMenu.h"
#include "Parlovo/Dial/QVXSingleTokenField.h"
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"
#include "Parlovo/UI/QVXLCDDisplayField.h"
#include "Parlovo/UI/QVXTransformingView.h"
#include "Platform/Localized.h"
#include "tests/Parlovo/CallManager/CallManagerTestSupport.h"
#include "tests/support/WidgetTesting.h"
#include "tests/support/VCardFixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

namespace {

using namespace std::chrono_literals;
using WidgetTesting::press;
using WidgetTesting::type;

// Stands in for the list of past calls. A test writes `calls` directly, and the menu picks the
// change up the next time it is about to show.
class RecentCalls final : public QVXRecentCallsSource
{
public:
    QVariantList recentCalls() const override { return calls; }
    QVariantList calls;
};

// Gives each test its own call manager and dial panel on top of the base fixture. The panel is
// already open and active when the test body starts. Tests work on the real widgets and check two
// ends: the manager's token array and the click-to-dial events the simulated box received.
class QVXDialPanelTest : public CallManagerTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because m_model and the dialling lines used below are not
        // set up here.
        CallManagerTest::SetUp();
        // The tests compare visible texts such as "Meier (mobile)", so the language must not
        // depend on the machine.
        Localized::setLanguage(QStringLiteral("en"));
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so TearDown has
        // to cope with a manager and panel that were not created.
        ASSERT_TRUE(VCardFixtures::copyInto(m_cards.path()));
        AddressBook::shared()->setFolder(m_cards.path());
        DesktopServices::install(m_desktop);

        m_dialManager = std::make_unique<QVXFritzCallManager>(m_model, m_model->telephoneNumbering());
        m_dialManager->setMSN(lineOfType(diallingLines(), QVXFritzBoxFonMSNTypePOTS));
        // The panel is constructed from the manager and then handed back to it, so the manager has
        // to exist first.
        m_dialPanel = std::make_shared<QVXDialPanel>(*m_dialManager);
        m_dialManager->setPanel(m_dialPanel);
        m_dialManager->setRecentCallsSource(m_recent);
        m_dialManager->orderFrontCallPanel();
        ASSERT_NE(window(), nullptr);
        // A widget reports keyboard focus only in an active window, and the tests press keys
        // without naming a target widget. Without this wait the first keys could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }

    void TearDown() override
    {
        // The picker is shared and not owned by this fixture, so one left open by a test is closed
        // here, while its client window still exists.
        if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
            QVXPeoplePickerPanel::sharedPeoplePickerPanel()->reject();
        m_dialPanel.reset();
        m_dialManager.reset();
        // Objects released with deleteLater() go away only when their deferred delete event is
        // handled. Sending these events now finishes that before the desktop services and the
        // language are reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DesktopServices::install(nullptr);
        Localized::setLanguage(QString());
        CallManagerTest::TearDown();
    }

    QVXDialPanelWindow *window() const { return m_dialPanel->window(); }
    QVXSingleTokenField *field() const { return window()->tokenField(); }
    QVXFritzCallManager &dialManager() { return *m_dialManager; }

    // Plays a drag in Qt's order: a drop follows only if the window accepted the drag on entering.
    // The function deletes the data, so every call needs a new QMimeData.
    void dropOnWindow(QMimeData *data)
    {
        const QPoint point = window()->rect().center();
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window(), &enter);
        // This records the answer to the entering drag, not the effect of the drop. It can be true
        // although the drop changed nothing.
        m_dropAccepted = enter.isAccepted();
        if (m_dropAccepted) {
            QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window(), &drop);
        }
        delete data;
    }

    // Puts Meier's chip into the field without typing. No number is named, so the primary one is
    // chosen: "Meier (mobile)", which is entry 1 of the card.
    void showMeier()
    {
        const AddressBookPerson meier = *AddressBook::shared()->personWithUniqueId(QStringLiteral("meier-company"));
        field()->setToken(*QVXDialTokens::representedObjectForPerson(meier), meier);
    }

    QTemporaryDir m_cards;
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<RecentCalls> m_recent = std::make_shared<RecentCalls>();
    std::unique_ptr<QVXFritzCallManager> m_dialManager;
    std::shared_ptr<QVXDialPanel> m_dialPanel;
    bool m_dropAccepted = false;
};

TEST_F(QVXDialPanelTest, WorkedByKeyboardAloneTypeChooseACompletionAndDial)
{
    // The field has the focus as soon as the panel opens, so no click is needed before typing.
    EXPECT_TRUE(field()->lineEdit()->hasFocus());
    type(QStringLiteral("Mei"));
    QAbstractItemView *popup = field()->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    // One row for each of Meier's numbers: mobile first as the primary one, then work and home.
    ASSERT_EQ(popup->model()->rowCount(), 3);
    EXPECT_EQ(popup->model()->index(0, 0).data().toString(), QStringLiteral("Meier (mobile)"));
    // The popup opens with no row chosen, so the first Down goes to row 0 (mobile) and the second
    // to row 1 (work).
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // This Return only takes the completion over as a chip. Dialling needs the second Return
    // further down.
    press(Qt::Key_Return);
    ASSERT_TRUE(field()->hasPersonToken());
    EXPECT_EQ(field()->text(), QStringLiteral("Meier (work)"));
    EXPECT_EQ(QVXDialTokens::numberOf(dialManager().tokenArray().value(0)), QStringLiteral("+49-30-5550100"));

    press(Qt::Key_Return);
    ASSERT_TRUE(waitForClickToDial(1));
    // From +49-30-5550100 the box gets just 5550100, without country and area code, between *11#
    // and a closing #.
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("*11#5550100#"));
    EXPECT_TRUE(dialManager().dialling());
    EXPECT_FALSE(window()->dialButton()->isEnabled());
    // While the box dials the LCD types the number in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->transformingView()->isTransformed(); }, 2000));
    // The display shows the number as the token holds it, not the shortened string sent to the
    // box.
    EXPECT_EQ(window()->transformingView()->enterTextAnimation()->fullText(), QStringLiteral("+49-30-5550100"));

    // Hanging up ends the dialling state at once, but the display changes back with a delay, so
    // only the latter is waited for.
    QTest::mouseClick(window()->hangUpButton(), Qt::LeftButton);
    EXPECT_FALSE(dialManager().dialling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->transformingView()->isTransformed(); }, 2000));
    EXPECT_TRUE(window()->dialButton()->isEnabled());
}

TEST_F(QVXDialPanelTest, ANameFollowedByDigitsStaysTheTextTyped)
{
    type(QStringLiteral("Meier 0301234"));
    // Committing is the moment when text may turn into a person. "Meier" alone would match, but
    // the digits after it make the whole text match nobody, so the manager receives the plain
    // string.
    field()->commitEditing();
    EXPECT_FALSE(field()->hasPersonToken());
    EXPECT_EQ(dialManager().tokenArray(), QVariantList{QStringLiteral("Meier 0301234")});
}

TEST_F(QVXDialPanelTest, AnotherNumberFromTheChipsMenuIsDialled)
{
    showMeier();
    field()->setFocus();
    press(Qt::Key_Down, Qt::AltModifier);
    QMenu *menu = field()->tokenMenu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 3);
    // The menu follows the card's order (0 work, 1 mobile, 2 home), while the completions put the
    // primary number first. The chip stands on mobile, so entry 1 carries the check mark.
    EXPECT_TRUE(menu->actions().at(1)->isChecked());
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("home: +49-30-5550102"));
    menu->actions().at(2)->trigger();
    // Triggering an action from code does not close the popup as a click would, so it is hidden by
    // hand.
    menu->hide();
    EXPECT_EQ(field()->text(), QStringLiteral("Meier (home)"));

    QTest::mouseClick(window()->dialButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForClickToDial(1));
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("*11#5550102#"));
    // Ends the call so that the checks below start from an idle panel.
    dialManager().cancelCall();

    // The Menu key and Shift+F10 open it too.
    showMeier();
    field()->setFocus();
    press(Qt::Key_Menu);
    EXPECT_TRUE(field()->tokenMenu()->isVisible());
    field()->tokenMenu()->hide();
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(field()->tokenMenu()->isVisible());
    field()->tokenMenu()->hide();
}

TEST_F(QVXDialPanelTest, TypingAfterAChipReplacesItAndBackspaceRemovesIt)
{
    showMeier();
    field()->setFocus();
    // A chip counts as one unit: the typed 0 takes its place and is not added after "Meier
    // (mobile)".
    type(QStringLiteral("0"));
    EXPECT_FALSE(field()->hasPersonToken());
    EXPECT_EQ(field()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialManager().tokenArray(), QVariantList{QStringLiteral("0")});

    showMeier();
    field()->setFocus();
    press(Qt::Key_Backspace);
    EXPECT_FALSE(field()->hasPersonToken());
    EXPECT_FALSE(field()->token().isValid());
    // Backspace takes the whole chip away. The manager is then left with an empty array, not with
    // an array holding an empty string.
    EXPECT_TRUE(dialManager().tokenArray().isEmpty());
}

TEST_F(QVXDialPanelTest, RecentCallsMenuKeepsItsOwnItemsAndRedials)
{
    QMenu *menu = window()->recentCallsMenu();
    // The menu is filled when it announces that it will show, so emitting the signal is enough and
    // no popup has to open.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    // The tag marks the item that belongs to the menu itself. Refilling must leave it in place.
    EXPECT_EQ(QVXRecentCallsMenu::tag(menu->actions().first()), QVXFixedMenuItemTag);

    // Four kinds of entry: a person from the address book, a number whose name is only an area, a
    // call without a number, and a number without a name. The third cannot be redialled and gets
    // no menu item.
    m_recent->calls = {
        QVariantMap{{QVXRecentCallRemotePhoneNumberKey, QStringLiteral("0301234567")},
                    {QVXRecentCallNameKey, QStringLiteral("Anna Muster")},
                    {QVXRecentCallAddressBookURIKey, QStringLiteral("6c1c0d4e-anna-muster")},
                    {QVXRecentCallTypeKey, 1}},
        QVariantMap{{QVXRecentCallRemotePhoneNumberKey, QStringLiteral("08912345")},
                    {QVXRecentCallNameKey, QStringLiteral("München")},
                    {QVXRecentCallNameIsAreaKey, true},
                    {QVXRecentCallTypeKey, 4}},
        QVariantMap{{QVXRecentCallNameKey, QStringLiteral("no number")}},
        QVariantMap{{QVXRecentCallRemotePhoneNumberKey, QStringLiteral("0221 98765")}, {QVXRecentCallTypeKey, 9}},
    };
    emit menu->aboutToShow();
    // The second signal checks that filling replaces the old entries. One fixed item and three
    // calls make 4; if the calls were added again there would be 7.
    emit menu->aboutToShow();
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    // Qt shows the part after the tab in the shortcut column. A person's name stands before the
    // number, but an area name, as in the next entry, stands after it.
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("Anna Muster\t0301234567"));
    EXPECT_FALSE(items.at(1)->icon().isNull());
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("08912345\tMünchen"));
    EXPECT_EQ(items.at(3)->text(), QStringLiteral("0221 98765"));
    // Call type 9 has no icon, unlike type 1 above, and the entry is still offered.
    EXPECT_TRUE(items.at(3)->icon().isNull());

    items.at(2)->trigger();
    ASSERT_TRUE(waitForClickToDial(1));
    // Here the number goes out whole, area code included, whereas Meier's +49-30 numbers are
    // shortened to the local part.
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("*11#08912345#"));

    m_recent->calls.clear();
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 1);
}

TEST_F(QVXDialPanelTest, PeopleAndVCardsDroppedBecomeTheToken)
{
    const QUrl card = QUrl::fromLocalFile(m_cards.filePath(QStringLiteral("meier.vcf")));
    auto *files = new QMimeData;
    files->setUrls({card});
    // A dropped vCard file gives the person's primary number, the same chip that showMeier() sets.
    dropOnWindow(files);
    EXPECT_TRUE(m_dropAccepted);
    EXPECT_EQ(field()->text(), QStringLiteral("Meier (mobile)"));

    auto *data = new QMimeData;
    QFile bert(m_cards.filePath(QStringLiteral("bert.vcf")));
    ASSERT_TRUE(bert.open(QIODevice::ReadOnly));
    data->setData(QStringLiteral("text/vcard"), bert.readAll());
    dropOnWindow(data);
    // Bert has one number and is completed by his bare name, but the chip still shows the label.
    EXPECT_EQ(field()->text(), QStringLiteral("Bert Beispiel (mobile)"));

    dropOnWindow(QVXPeopleDrag::mimeDataForPeople({QStringLiteral("6c1c0d4e-anna-muster")}));
    EXPECT_EQ(QVXDialTokens::numberOf(field()->token()), QStringLiteral("030 1234567"));
    // The drop has to reach the manager as well as the field, because the manager's token array is
    // what the dialling tests rely on.
    EXPECT_EQ(QVXDialTokens::numberOf(dialManager().tokenArray().value(0)), QStringLiteral("030 1234567"));

    // Two people are refused; somebody not in the book changes nothing.
    dropOnWindow(QVXPeopleDrag::mimeDataForPeople({QStringLiteral("bert"), QStringLiteral("meier-company")}));
    EXPECT_FALSE(m_dropAccepted);
    dropOnWindow(QVXPeopleDrag::mimeDataForPeople({QStringLiteral("nobody")}));
    // A single person is accepted while dragging, even with an unknown id. Only the drop finds
    // nobody, and then Anna's number stays.
    EXPECT_TRUE(m_dropAccepted);
    EXPECT_EQ(QVXDialTokens::numberOf(field()->token()), QStringLiteral("030 1234567"));
    auto *text = new QMimeData;
    text->setText(QStringLiteral("0301234"));
    dropOnWindow(text);
    // Plain text is turned away on entering, even if it looks like a telephone number.
    EXPECT_FALSE(m_dropAccepted);
}

TEST_F(QVXDialPanelTest, AServiceCodeFromOutsideWaitsForDial)
{
    ASSERT_TRUE(dialManager().takeNumberFromOutside(QStringLiteral("*21#"), true).ok());
    EXPECT_EQ(field()->text(), QStringLiteral("*21#"));
    EXPECT_TRUE(window()->noteLabel()->isVisible());
    EXPECT_FALSE(window()->noteLabel()->text().isEmpty());
    EXPECT_FALSE(dialManager().dialling());
    // Gives a dial request that might be waiting in the event queue the chance to run, so that the
    // empty list below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(clickToDial().events().isEmpty());

    QTest::mouseClick(window()->dialButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForClickToDial(1));
    // The code already ends in #, so no second one is added: *11# followed by *21#.
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("*11#*21#"));
    EXPECT_FALSE(window()->noteLabel()->isVisible());
}

TEST_F(QVXDialPanelTest, TheZeroQuestionIsASheetOnThePanel)
{
    ASSERT_TRUE(dialManager().takeNumberFromOutside(QStringLiteral("+49 (0)30 1234"), true).ok());
    // The question is looked up among the window's children, which also proves that it belongs to
    // the panel.
    QMessageBox *question = window()->findChild<QMessageBox *>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->text(), QStringLiteral("Use number without '(0)'?"));
    // The default button takes the number without the zero: "+49 (0)30 1234" becomes "+49 30
    // 1234". The answer only fills the field and dials nothing.
    question->defaultButton()->click();
    EXPECT_EQ(field()->text(), QStringLiteral("+49 30 1234"));
    EXPECT_TRUE(clickToDial().events().isEmpty());
}

TEST_F(QVXDialPanelTest, TheSuppressedNumberReminderHasItsCheckBox)
{
    // Choosing a line of this type is enough to bring up the reminder; nothing has to be dialled.
    dialManager().setMSN(lineOfType(diallingLines(), QVXFritzBoxFonMSNTypeIncognito));
    QMessageBox *reminder = window()->findChild<QMessageBox *>();
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->windowModality(), Qt::WindowModal);
    ASSERT_NE(reminder->checkBox(), nullptr);
    reminder->checkBox()->setChecked(true);
    // The default button stores the ticked box as a lasting setting and leaves CLIR switched on.
    reminder->defaultButton()->click();
    EXPECT_TRUE(UserDefaults::standard()->boolValue(QVXRemindCLIRProblemsSuppressed));
    EXPECT_TRUE(dialManager().useCLIR());
}

TEST_F(QVXDialPanelTest, OptionsBoxGrowsDownwardAndChoosesLineAndTelephone)
{
    window()->move(200, 150);
    // The starting state is read and not assumed, so the test holds both ways. If the box was
    // hidden, the click must make the window higher; if it was shown, the window must not be
    // higher afterwards.
    const bool shown = dialManager().showOptions();
    const QRect before = window()->geometry();
    QTest::mouseClick(window()->optionsButton(), Qt::LeftButton);
    EXPECT_EQ(dialManager().showOptions(), !shown);
    EXPECT_EQ(window()->optionsBox()->isVisible(), !shown);
    EXPECT_EQ(window()->geometry().top(), before.top());
    EXPECT_EQ(window()->height() > before.height(), !shown);
    // The rest needs the options visible, whichever way the first click went.
    if (!window()->optionsBox()->isVisible())
        QTest::mouseClick(window()->optionsButton(), Qt::LeftButton);

    QComboBox *ports = window()->portBox();
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->currentText(), QStringLiteral("Wohnzimmer"));
    ports->setFocus();
    // Down on a closed combo box moves to the next entry, from Wohnzimmer to Küche, and the
    // manager's port has to follow without any confirmation.
    press(Qt::Key_Down);
    EXPECT_EQ(dialManager().callPort().value(QVXFritzBoxFonPortNameKey).toString(), QStringLiteral("Küche"));
    EXPECT_EQ(window()->lineBox()->count(), diallingLines().size());
}

TEST_F(QVXDialPanelTest, ThePickersChoiceBecomesTheToken)
{
    QTest::mouseClick(window()->pickerButton(), Qt::LeftButton);
    ASSERT_TRUE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    EXPECT_EQ(picker->clientWindow(), window());
    EXPECT_EQ(picker->message(), QStringLiteral("Choose whom to call."));
    EXPECT_EQ(picker->accessoryView(), window()->pickerAccessory());
    picker->searchField()->setText(QStringLiteral("meier"));
    QTreeView *view = picker->peopleView();
    // With the search narrowed to Meier, row 0 is his entry and its children are his numbers in
    // card order, so child 2 is home.
    const QModelIndex home = view->model()->index(2, 0, view->model()->index(0, 0));
    view->setCurrentIndex(home);
    // The signal is emitted directly in place of a double click or Return in the list.
    emit view->activated(home);
    EXPECT_EQ(field()->text(), QStringLiteral("Meier (home)"));
    EXPECT_FALSE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The accessory is only lent to the picker. Qt deletes children together with their parent, so
    // it must be back in the panel's window before the picker is really deleted.
    EXPECT_EQ(window()->pickerAccessory()->parentWidget(), window());
}

TEST_F(QVXDialPanelTest, EscapeClosesThePanel)
{
    press(Qt::Key_Escape);
    EXPECT_FALSE(window()->isVisible());
    // Closing also clears the stored mark that the window was open.
    EXPECT_FALSE(UserDefaults::standard()->boolValue(QVXCallWindowWasOpen));
    // Giving the manager a number brings the closed panel back.
    dialManager().setTelephoneNumber(QStringLiteral("030"));
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(QVXDialPanelTest, TheFieldIsDrawnInThePalettesColours)
{
    for (const QPalette &palette : {WidgetTesting::lightPalette(), WidgetTesting::darkPalette()}) {
        WidgetTesting::ScopedPalette scoped(palette);
        // The field is created after the palette is set and has no parent, so it takes its colours
        // from the application palette in force.
        QVXSingleTokenField loose;
        loose.resize(240, 30);
        // Both ordinary and double pixel density are drawn, with the same point of the 240 by 30
        // field checked in each.
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = WidgetTesting::render(loose, ratio);
            // Right above the middle the field's own colour shows: the palette's base.
            const QColor middle = WidgetTesting::pixelAt(image, {230, 13});
            EXPECT_TRUE(WidgetTesting::near(middle, palette.color(QPalette::Base), 14))
                << qPrintable(middle.name()) << " ratio " << ratio;
        }
    }
}

} // namespace
