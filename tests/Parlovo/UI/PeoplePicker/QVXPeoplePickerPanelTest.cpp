/*
 * Drives the shared people picker through a real list view against a folder of copied vCards.
 * SetUp fills the folder, points the shared address book at it and shows two host windows. A test
 * then opens the picker for a window and client pair, works it with synthetic keys and mouse
 * clicks, and reads what arrived in the recording client. The picker is a single object shared by
 * all tests here, so TearDown has to close and delete it before the next test starts.
 */
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"

#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Platform/Localized.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/WidgetTesting.h"
#include "tests/support/VCardFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Both lists only grow, so comparing them with a one-element list also proves that the picker
// called back exactly once.
class RecordingClient final : public QVXPeoplePickerClient
{
public:
    // The callback carries no choice itself; the records and values are read back from the picker
    // while it is still open.
    void peopleChosen(QVXPeoplePickerPanel &picker) override
    {
        for (const AddressBookPerson &person : picker.selectedRecords())
            chosen.append(person.uniqueId);
        values += picker.selectedValues();
    }
    QStringList chosen;
    QStringList values;
};

// The windows and clients are members, so they outlive TearDown and with it the picker that points
// to them.
class QVXPeoplePickerPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Localized::setLanguage(QStringLiteral("en"));
        // The cards must be in the folder before the address book is pointed at it. If copying
        // fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(VCardFixtures::copyInto(cards.path()));
        AddressBook::shared()->setFolder(cards.path());
        DesktopServices::install(desktop);
        for (QWidget *window : {&first, &second}) {
            window->resize(500, 400);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }

    void TearDown() override
    {
        // Asking for the shared panel creates one, so its existence is checked first; otherwise a
        // test that had closed its picker would get a new one here.
        if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
            QVXPeoplePickerPanel::sharedPeoplePickerPanel()->reject();
        // The closed picker is deleted later through a posted event. Sending that event here
        // deletes it while its windows and clients are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DesktopServices::install(nullptr);
        Localized::setLanguage(QString());
    }

    // Creates the picker when there is none, so after a close this returns a different object than
    // a pointer kept from before.
    static QVXPeoplePickerPanel *picker() { return QVXPeoplePickerPanel::sharedPeoplePickerPanel(); }

    // The list row of the person of that name (top level).
    static QModelIndex rowOf(const QString &name)
    {
        const auto *model = picker()->peopleView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 0);
        }
        // An invalid index means no such person. Callers that use it as a parent must check it,
        // because an invalid parent stands for the top level.
        return {};
    }

    // Scrolling also expands the parents of a nested row; without it a number under a collapsed
    // person would have no visible rectangle to click.
    static void doubleClick(const QModelIndex &index)
    {
        QTreeView *view = picker()->peopleView();
        view->scrollTo(index);
        const QPoint point = view->visualRect(index).center();
        // The rectangle is in viewport coordinates and the viewport receives the mouse events, so
        // the view itself is not the target. The single click comes first, as it would from a
        // user.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    }

    // Declared first, so it is set up before the other members and torn down after them.
    TemporaryEnvironment environment;
    QTemporaryDir cards;
    std::shared_ptr<RecordingDesktopServices> desktop = std::make_shared<RecordingDesktopServices>();
    QWidget first;
    QWidget second;
    RecordingClient firstClient;
    RecordingClient secondClient;
};

TEST_F(QVXPeoplePickerPanelTest, ExistsFromFirstUseUntilItCloses)
{
    EXPECT_FALSE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
    QVXPeoplePickerPanel *panel = picker();
    EXPECT_TRUE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
    EXPECT_EQ(picker(), panel);
    // Clears itself when the panel is destroyed, which tells deletion apart from mere closing.
    QPointer<QVXPeoplePickerPanel> guard(panel);

    panel->openForClient(&first, &firstClient);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    QTest::keyClick(panel->searchField(), Qt::Key_Escape);
    // The panel stops counting as existing as soon as it closes, before the deferred deletion
    // below has run.
    EXPECT_FALSE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The next use makes a fresh one.
    EXPECT_NE(picker(), nullptr);
}

TEST_F(QVXPeoplePickerPanelTest, ConfigurationAsTheClientLeavesIt)
{
    QVXPeoplePickerPanel *panel = picker();
    panel->addProperty(QVXPeoplePickerPhoneProperty);
    // Adding the same property again must leave one entry, not two.
    panel->addProperty(QVXPeoplePickerPhoneProperty);
    EXPECT_EQ(panel->properties(), QStringList{QVXPeoplePickerPhoneProperty});
    EXPECT_EQ(panel->peopleView()->model()->columnCount(), 2);

    panel->setMessage(QStringLiteral("Choose whom to call"));
    EXPECT_EQ(panel->messageView()->text(), QStringLiteral("Choose whom to call"));
    panel->setMessage(QString());
    // A null and an empty QString compare equal, so this line alone would accept a null message;
    // the next one rules that out.
    EXPECT_EQ(panel->message(), QStringLiteral(""));
    EXPECT_FALSE(panel->message().isNull());

    // The accessory stays its owner's: it goes back when the picker goes.
    auto *accessory = new QLabel(QStringLiteral("options"), &first);
    // Setting the view moves it into the picker, whose deletion would destroy it as a child. The
    // last check therefore reads a live label only because the picker hands it back to its former
    // parent first.
    panel->setAccessoryView(accessory);
    EXPECT_EQ(accessory->window(), panel);
    panel->openForClient(&first, &firstClient);
    panel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(accessory->parentWidget(), &first);
}

TEST_F(QVXPeoplePickerPanelTest, SearchesByPrefixOfAnyNameIgnoringCaseAndAccents)
{
    QVXPeoplePickerPanel *panel = picker();
    panel->openForClient(&first, &firstClient);
    const auto *model = panel->peopleView()->model();
    // With nothing typed, the list holds everyone from the copied cards.
    EXPECT_EQ(model->rowCount(), 7);
    // The typed text differs from the stored name in case and umlaut, and the name is not at the
    // start of the displayed row.
    QTest::keyClicks(panel->searchField(), QStringLiteral("MÜST"));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Dr. Muster Anna Maria (Acme GmbH)"));
    // The person's numbers under it, with their labels.
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 6);
    EXPECT_EQ(model->index(0, 1, model->index(0, 0)).data().toString(), QStringLiteral("030 1234567"));
    // Replaces the earlier search, where typed keys would have been appended to it. The company
    // name counts for the search too.
    panel->searchField()->setText(QStringLiteral("acme"));
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(QVXPeoplePickerPanelTest, TheChoiceReachesTheClientThatOpenedIt)
{
    QVXPeoplePickerPanel *panel = picker();
    panel->openForClient(&first, &firstClient);
    // Another window becomes the active one meanwhile.
    second.activateWindow();
    // The picker must report to the client passed on opening, whichever window is active when the
    // choice is made.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    // Only the window the picker is attached to closes it.
    EXPECT_FALSE(panel->closeForWindow(&second));
    EXPECT_TRUE(panel->isVisible());

    const QModelIndex meier = rowOf(QStringLiteral("Meier"));
    // With an invalid parent, the index below would silently address the third person instead of
    // Meier's third number.
    ASSERT_TRUE(meier.isValid());
    doubleClick(panel->peopleView()->model()->index(2, 0, meier));
    EXPECT_EQ(firstClient.chosen, QStringList{QStringLiteral("meier-company")});
    // Double-clicking a number yields that number alone, not the others listed under the person.
    EXPECT_EQ(firstClient.values, QStringList{QStringLiteral("+49-30-5550102")});
    EXPECT_TRUE(secondClient.chosen.isEmpty());

    EXPECT_TRUE(panel->closeForWindow(&first));
    EXPECT_FALSE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
}

TEST_F(QVXPeoplePickerPanelTest, MovesToTheNextClientsWindow)
{
    picker()->openForClient(&first, &firstClient);
    // Opening again while the picker is up moves the same panel over; from then on the first
    // window can no longer close it and the first client hears nothing.
    picker()->openForClient(&second, &secondClient);
    EXPECT_EQ(picker()->parentWidget(), &second);
    EXPECT_FALSE(picker()->closeForWindow(&first));
    doubleClick(rowOf(QStringLiteral("Bert Beispiel")));
    EXPECT_EQ(secondClient.chosen, QStringList{QStringLiteral("bert")});
    EXPECT_TRUE(firstClient.chosen.isEmpty());
}

TEST_F(QVXPeoplePickerPanelTest, WorkedByKeyboardAlone)
{
    QVXPeoplePickerPanel *panel = picker();
    panel->openForClient(&first, &firstClient);
    // Without an active window the application has no focus widget, and the key events below would
    // have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    ASSERT_TRUE(panel->searchField()->hasFocus());
    // Keys go to whatever has the focus instead of a named widget, so a wrong focus move makes the
    // test fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bert"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(panel->peopleView()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(firstClient.chosen, QStringList{QStringLiteral("bert")});

    // Find goes back to the search field; Return there chooses the current row too.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Find);
    EXPECT_TRUE(panel->searchField()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The second Return chooses Bert again, which also shows that the picker stays open after a
    // choice.
    EXPECT_EQ(firstClient.chosen.size(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(QVXPeoplePickerPanel::sharedPeoplePickerPanelExists());
}

TEST_F(QVXPeoplePickerPanelTest, EditOpensTheCardFile)
{
    QVXPeoplePickerPanel *panel = picker();
    panel->openForClient(&first, &firstClient);
    // Making the row current is enough for editing; no choice is made, so the client is not
    // involved.
    panel->peopleView()->setCurrentIndex(rowOf(QStringLiteral("Bert Beispiel")));
    panel->editInAddressBook();
    EXPECT_EQ(desktop->openedUrls, QList<QUrl>{QUrl::fromLocalFile(cards.filePath(QStringLiteral("bert.vcf")))});
}

} // namespace
