// The main window over the store of a simulated box: switching lists, the
// search and the duration sum, menu items enabled by the list shown, the gear,
// badges and the launcher count, the window's settings, and the keyboard.
#include "Parlovo/MainWindow/QVXFritzUIController.h"

#include "tests/Parlovo/MainWindow/MainWindowTestSupport.h"
#include "tests/Parlovo/UI/ListView/ListViewTestSupport.h"
#include "tests/support/LauncherListener.h"
#include "tests/support/StandInPreviewer.h"
#include "tests/support/TestDesktopSession.h"
#include "tests/support/TestFiles.h"

#include "Library/TalvorenTools/SourceList/QVXSourceList.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListOutlineView.h"
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/FaxList/QVXFritzFaxManager.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Parlovo/TAM/QVXFritzTAMManager.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "Parlovo/UI/ListView/QVXQLTableView.h"
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"
#include "Platform/FilePreviewer.h"

#include <QComboBox>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Each test drives a real window over the base fixture's store: it inserts calls, messages or
// faxes, switches to a list by a source item, acts on it, and reads back what the window's widgets
// show. SetUp makes the manager and the three synchronisations the window is given by raw pointer,
// so TearDown has to take them apart in the opposite order. The window itself is made by the
// tests, because several need settings or listeners in place first. Where a result arrives through
// the event loop or the session bus, the tests wait for it before they check it.
class MainWindowTest : public ListViewTest
{
protected:
    void SetUp() override
    {
        // The lists ask the session bus for the previewer when they are made.
        m_session = &TestDesktopSession::start(TestDesktopSession::Keyring::None);
        // The base fixture comes next because the lines below use its store model and manager. The
        // synchronisations take the manager by reference, so it has to exist before them.
        ListViewTest::SetUp();
        makeManager();
        m_model->setAnalysisDue(false);
        m_calls = std::make_unique<QVXCallsListSynchronisation>(*m_manager);
        // The starter given here does nothing, so a call with an unknown name sets off no number
        // lookup during a test.
        m_calls->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
        m_messages = std::make_unique<QVXTamSynchronisation>(*m_manager);
        m_faxes = std::make_unique<QVXFaxSynchronisation>(*m_manager);
    }

    void TearDown() override
    {
        // The window goes first, as it holds plain pointers to the manager and the
        // synchronisations. Tasks still running are then waited for while the synchronisations
        // exist, and those go before the base fixture clears up what they refer to. The manager is
        // checked for null because TearDown also runs when SetUp stopped half way.
        m_controller.reset();
        if (m_manager)
            m_manager->waitForTasks(20000);
        m_faxes.reset();
        m_messages.reset();
        m_calls.reset();
        ListViewTest::TearDown();
    }

    // Makes the window without showing it. With false, the window gets no messages and no faxes,
    // which leaves those two content IDs free for a test's own RecordingList. A window already
    // held is replaced, but the new one is built before the old one goes, so a test that needs the
    // old one gone must reset m_controller itself.
    QVXFritzUIController &makeWindow(bool withMessagesAndFaxes = true)
    {
        QVXFritzUIController::Parts parts{m_model, m_manager.get(), m_calls.get(), nullptr, nullptr, nullptr, nullptr};
        if (withMessagesAndFaxes) {
            parts.messages = m_messages.get();
            parts.faxes = m_faxes.get();
        }
        QVXFritzUIController::ApplicationItems items;
        items.readMe = [this] { ++m_readMeShown; };
        m_controller = std::make_unique<QVXFritzUIController>(parts, items);
        return *m_controller;
    }

    // Shows the window there is, or makes one; the argument counts only in the second case.
    // Waiting for activation matters because focus and shortcuts work only in the active window.
    QVXFritzUIController &showWindow(bool withMessagesAndFaxes = true)
    {
        QVXFritzUIController &window = m_controller ? *m_controller : makeWindow(withMessagesAndFaxes);
        window.showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    // Inserts a call and returns its handle. The name doubles as unique ID, so calls in one test
    // need different names. The minute of the date comes from the duration: 3725 % 60 is 5, giving
    // 10:05, while 60 and 120 both give 10:00. The unread key is left out altogether unless asked
    // for.
    EntryHandle call(const QString &name, const QString &type, qint64 duration, bool unread = false)
    {
        QVariantMap values{{ListEntryKey::type, type},
                           {ListEntryKey::name, name},
                           {ListEntryKey::remotePhoneNumber, QStringLiteral("0301234")},
                           {ListEntryKey::duration, duration},
                           {ListEntryKey::date, QDateTime(QDate(2024, 5, 1), QTime(10, int(duration % 60)))},
                           {ListEntryKey::uniqueId, name}};
        if (unread)
            values.insert(ListEntryKey::unread, true);
        return insert(StoreEntity::CallsListEntry, values);
    }

    // Inserts an unread message together with its sound file, so that it can be opened and played.
    // For Anna on machine 0 the file is "0.Anna.wav" in that machine's folder. The file is written
    // before the entry, so it is there when a list first learns of the message.
    EntryHandle message(const QString &name, int tamId, qint64 duration)
    {
        const QString localFile = QStringLiteral("%1.%2.wav").arg(tamId).arg(name);
        TestFiles::write(*m_manager->basePathForReceivedMessages(QString::number(tamId)) + u'/' + localFile,
                         "RIFF wav", 0600);
        return insert(StoreEntity::TamListEntry, {{ListEntryKey::name, name},
                                                  {ListEntryKey::tamId, tamId},
                                                  {ListEntryKey::localFile, localFile},
                                                  {ListEntryKey::duration, duration},
                                                  {ListEntryKey::unread, true},
                                                  {ListEntryKey::date, QDateTime(QDate(2024, 5, 2), QTime(9, 0))}});
    }

    // Inserts a received fax and writes its document. Here the entry comes first, because the fax
    // manager works out the path from it. That manager belongs to the window, so a window must
    // have been made before this is called.
    EntryHandle fax(const QString &name)
    {
        const QString fileName = QStringLiteral("R %1.pdf").arg(name);
        const EntryHandle entry = insert(StoreEntity::FaxListEntry, {{ListEntryKey::faxType, QStringLiteral("R")},
                                                                     {ListEntryKey::name, name},
                                                                     {ListEntryKey::fileName, fileName},
                                                                     {ListEntryKey::pageCount, 1},
                                                                     {ListEntryKey::date, QDateTime::currentDateTime()}});
        TestFiles::write(m_controller->faxManager()->fileOfEntry(entry), "%PDF-1.4", 0600);
        return entry;
    }

    // Builds the least a source item needs for switchToItem: the list's ID and one filter value.
    // Each list reads its filter under a key of its own, so the key has to match the list.
    static QVariantMap item(const QString &contentViewID, const QString &filterKey, int filter)
    {
        return {{QVXContentViewIDKey, contentViewID}, {filterKey, filter}};
    }

    // The row of the source list with that list and filter.
    QVariantMap sourceRow(const QString &contentViewID, const QString &filterKey, int filter) const
    {
        const QVXSourceListModel &model = *m_controller->sourceList()->model();
        // A std::function is used because the search calls itself for the rows below. It goes
        // depth first and returns the first match; no match gives an empty map, which callers must
        // check for.
        std::function<QVariantMap(const QModelIndex &)> find = [&](const QModelIndex &parent) -> QVariantMap {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                const QVariantMap found = model.item(index);
                if (found.value(QVXContentViewIDKey) == contentViewID && found.value(filterKey) == filter)
                    return found;
                const QVariantMap below = find(index);
                if (!below.isEmpty())
                    return below;
            }
            return {};
        };
        return find(QModelIndex());
    }

    // The pop-up that `open` showed (and that is closed again).
    static QWidget *popupShownBy(const std::function<void()> &open)
    {
        QWidget *shown = nullptr;
        // The timer is set before open() runs, because showing a menu can block in an event loop
        // of its own until the menu closes. It fires inside that loop, notes the pop-up and closes
        // it, so that open() can return.
        QTimer::singleShot(100, [&] {
            shown = QApplication::activePopupWidget();
            if (shown)
                shown->close();
        });
        open();
        // The timer writes to locals by reference, so this function must not return before it has
        // fired: 150 ms here outlasts its 100 ms. With a pop-up that doesn't block, this wait is
        // also what lets the timer run.
        QTest::qWait(150);
        return shown;
    }

    // A question or message the window's lists show.
    static QMessageBox *messageBoxOf(QWidget &window)
    {
        // The search covers all descendants, so a box parented to a list inside the window is
        // found too. Hidden boxes are passed over, since one already answered may still exist.
        for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }

    QString durationShown() const { return m_controller->duration()->text(); }
    bool durationVisible() const
    {
        // isVisibleTo asks whether the widget would show if the window did, so the answer holds
        // for a window that isn't on screen. The value and its label must agree.
        return m_controller->duration()->isVisibleTo(m_controller.get())
            && m_controller->durationLabel()->isVisibleTo(m_controller.get());
    }

    // Types into the search field and waits for the search to apply.
    void search(const QString &text)
    {
        QLineEdit *field = m_controller->searchField();
        field->setFocus();
        // Selecting all makes the typed text replace the old search instead of adding to it. An
        // empty text would type nothing and leave the old search in place, so this can't be used
        // to clear the field.
        field->selectAll();
        QTest::keyClicks(field, text);
        // The search applies after a pause in typing, so the wait is that delay plus 100 ms to
        // spare.
        QTest::qWait(QVXFritzUIController::SearchDelayMilliseconds + 100);
    }

    // Not owned here; SetUp keeps the address of the session that start() returned.
    TestDesktopSession *m_session = nullptr;
    std::unique_ptr<QVXCallsListSynchronisation> m_calls;
    std::unique_ptr<QVXTamSynchronisation> m_messages;
    std::unique_ptr<QVXFaxSynchronisation> m_faxes;
    // Declared after the synchronisations, so it is destroyed before them even if TearDown didn't
    // get to reset it.
    std::unique_ptr<QVXFritzUIController> m_controller;
    // Raised by the window's read-me item, so a test can tell how often it was chosen.
    int m_readMeShown = 0;
};

TEST_F(MainWindowTest, EachSourceItemShowsItsListWithItsFilterAndAClearedSearch)
{
    QVXFritzUIController &window = showWindow();
    call(QStringLiteral("Anna"), QStringLiteral("1"), 60);
    call(QStringLiteral("Bert"), QStringLiteral("3"), 120);
    // A list that writes down what the window asks of it, standing in for the phone book editor.
    // It is made with false, and it is the one list here for which the search field must be
    // disabled.
    auto *editor = new RecordingList(QVXContentPhoneBook, false);
    window.addList(editor);

    struct Case
    {
        QVariantMap item;
        QWidget *shown;
        bool duration;
    };
    // The calls come first with one filter and last with another, so the final step shows that
    // coming back replaces the old filter rather than keeping it.
    const QList<Case> cases{
        {item(QVXContentCallsList, QVXCallsListFilterKey, 3), window.callsListViewController(), true},
        {item(QVXContentTAMMessages, QVXTAMIDValueKey, -1), window.tamManager(), true},
        {item(QVXContentFaxes, QVXFaxListFilterKey, 2), window.faxManager(), false},
        {item(QVXContentPhoneBook, QVXPhoneBookListFilterKey, 2), editor->view(), false},
        {item(QVXContentCallsList, QVXCallsListFilterKey, 0), window.callsListViewController(), true},
    };
    for (const Case &step : cases) {
        const QString id = step.item.value(QVXContentViewIDKey).toString();
        // Each switch should have a search to clear, so one is typed beforehand. After the phone
        // book the field is disabled and can't take keys, so the last step goes without.
        if (window.searchField()->isEnabled())
            search(QStringLiteral("Bert"));
        window.switchToItem(step.item);
        EXPECT_EQ(window.listStack()->currentWidget(), step.shown) << qPrintable(id);
        EXPECT_EQ(window.activeList()->contentViewID(), id);
        EXPECT_TRUE(window.searchField()->text().isEmpty()) << qPrintable(id);
        EXPECT_EQ(window.searchField()->isEnabled(), id != QVXContentPhoneBook) << qPrintable(id);
        EXPECT_EQ(durationVisible(), step.duration) << qPrintable(id);
    }
    // Last the calls without filter: all of them.
    EXPECT_EQ(window.callsListViewController()->shownEntries().size(), 2);
    // The editor got its filter, was activated, lost no search (it has none) and was deactivated on leaving.
    EXPECT_EQ(editor->events, QStringList({QStringLiteral("filter 2"), QStringLiteral("activate"),
                                           QStringLiteral("search ''"), QStringLiteral("deactivate")}));
}

TEST_F(MainWindowTest, TheMissedCallsFilterReachesTheCallsList)
{
    QVXFritzUIController &window = showWindow();
    call(QStringLiteral("Anna"), QStringLiteral("1"), 60);
    call(QStringLiteral("Bert"), QStringLiteral("2"), 120);
    // The row is taken from the source list's own model and selected there, rather than handed to
    // switchToItem. This covers the whole way from the tree's selection to the list's filter. Of
    // the two calls, type 2 passes filter 3 and type 1 does not, which leaves Bert.
    const QVariantMap missed = sourceRow(QVXContentCallsList, QVXCallsListFilterKey, 3);
    ASSERT_FALSE(missed.isEmpty());
    ASSERT_TRUE(window.sourceList()->selectObject(missed));
    const QList<EntryHandle> shown = window.callsListViewController()->shownEntries();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(context().value(shown.at(0), ListEntryKey::name).toString(), QStringLiteral("Bert"));
}

TEST_F(MainWindowTest, TheEditorFollowsTheWindowsActivationWhileItIsShown)
{
    QVXFritzUIController &window = showWindow();
    auto *editor = new RecordingList(QVXContentPhoneBook, false);
    window.addList(editor);
    window.switchToItem(item(QVXContentPhoneBook, QVXPhoneBookListFilterKey, QVXAllPhoneBooks));
    // The switch has already recorded a filter and an activation. They are dropped so that what
    // follows shows the changes of window alone.
    editor->events.clear();

    // This window has no parent, so the main window counts as left. Each activation is waited for
    // before the next is asked for; otherwise the two could merge and no event be recorded.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(editor->events, QStringList({QStringLiteral("deactivate"), QStringLiteral("activate")}));

    // A dialog of the window (the picker, a question) keeps it working.
    editor->events.clear();
    // The main window as parent is what sets this dialog apart from the plain window above. Being
    // a local, it is destroyed before the fixture's window, so the parent doesn't delete it a
    // second time.
    QDialog dialog(&window);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(editor->events.isEmpty());
}

TEST_F(MainWindowTest, AnOpenFaxPreviewIsClosedFirstAndTheFocusStays)
{
    StandInPreviewer previewer(m_session->sessionBus().address());
    ASSERT_TRUE(previewer.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([] { return FilePreviewer::shared().isAvailable(); }));
    QVXFritzUIController &window = showWindow();
    window.switchToItem(item(QVXContentFaxes, QVXFaxListFilterKey, 0));
    const EntryHandle received = fax(QStringLiteral("Anna"));
    window.faxManager()->selectEntries({received});
    window.faxManager()->onPreview();
    // The first call recorded is the one that opens the preview. Waiting for it here makes sure
    // that the second call, checked below, comes from the switch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 1; }));
    ASSERT_TRUE(window.faxManager()->isPreviewOpen());

    // The focus is put on the source list first, so the check at the end can tell that neither
    // closing the preview nor showing the calls took it away.
    window.sourceList()->hostingView()->setFocus();
    window.switchToItem(item(QVXContentCallsList, QVXCallsListFilterKey, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 2; }));
    EXPECT_EQ(previewer.calls.at(1).method, QStringLiteral("Close"));
    EXPECT_FALSE(window.faxManager()->isPreviewOpen());
    EXPECT_EQ(QApplication::focusWidget(), window.sourceList()->hostingView());
}

TEST_F(MainWindowTest, TheDurationSumsTheSelectionOrWhatTheSearchLeaves)
{
    QVXFritzUIController &window = showWindow();
    const QList<EntryHandle> calls{call(QStringLiteral("Anna"), QStringLiteral("1"), 60),
                                   call(QStringLiteral("Bert"), QStringLiteral("2"), 120),
                                   call(QStringLiteral("Carl"), QStringLiteral("1"), 3725)};
    window.switchToItem(item(QVXContentCallsList, QVXCallsListFilterKey, 0));
    QVXFritzCallsListViewController *list = window.callsListViewController();
    // 60 + 120 + 3725 seconds are 3905, which is one hour (3600), five minutes (300) and five
    // seconds.
    list->selectEntries(calls);
    EXPECT_EQ(durationShown(), QStringLiteral("01:05:05"));
    list->selectEntries({calls.at(1)});
    EXPECT_EQ(durationShown(), QStringLiteral("00:02:00"));

    // A search sums what it leaves, whatever is selected.
    list->selectEntries(calls);
    // All three stay selected, yet the sum must fall from 3905 to Carl's 3725 seconds: 3600 + 120
    // + 5, shown as 01:02:05.
    search(QStringLiteral("Carl"));
    EXPECT_EQ(durationShown(), QStringLiteral("01:02:05"));
    // Escape clears it: the selection's sum again.
    QTest::keyClick(window.searchField(), Qt::Key_Escape);
    EXPECT_TRUE(window.searchField()->text().isEmpty());
    // A selection is made anew after the search is cleared, so the test doesn't depend on what
    // became of the old one. 60 + 120 gives 180 seconds.
    list->selectEntries({calls.at(0), calls.at(1)});
    EXPECT_EQ(durationShown(), QStringLiteral("00:03:00"));

    // Messages too; a new message's length counts as soon as it is selected.
    window.switchToItem(item(QVXContentTAMMessages, QVXTAMIDValueKey, -1));
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 75);
    // The message is in the list but not selected, and no search is on, so it adds nothing yet.
    EXPECT_EQ(durationShown(), QStringLiteral("00:00:00"));
    window.tamManager()->selectEntries({anna});
    EXPECT_EQ(durationShown(), QStringLiteral("00:01:15"));
}

TEST_F(MainWindowTest, MenuItemsFollowTheActiveListsOwnValidation)
{
    QVXFritzUIController &window = showWindow();
    const EntryHandle anna = call(QStringLiteral("Anna"), QStringLiteral("1"), 60);
    // These read the actions as they stand and don't ask for validation first, so the test also
    // shows that a change of list or selection updates the menu by itself.
    const auto enabled = [&](QVXListAction action) { return window.windowAction(action)->isEnabled(); };
    const auto title = [&](QVXListAction action) { return window.windowAction(action)->text(); };

    // No list: nothing to act on.
    window.switchToItem(item(QStringLiteral("Elsewhere"), QVXCallsListFilterKey, 0));
    EXPECT_EQ(window.activeList(), nullptr);
    for (QVXListAction action : {QVXListAction::Refresh, QVXListAction::Delete, QVXListAction::OpenDocument,
                                 QVXListAction::Save, QVXListAction::Preview, QVXListAction::TogglePlay})
        EXPECT_FALSE(enabled(action)) << int(action);

    // Calls: Delete needs a selection, Refresh does not; calls open nothing.
    window.switchToItem(item(QVXContentCallsList, QVXCallsListFilterKey, 0));
    EXPECT_TRUE(enabled(QVXListAction::Refresh));
    // Anna's call is already in the list, so Delete and Save are off because nothing is selected,
    // not because there is nothing to show.
    EXPECT_FALSE(enabled(QVXListAction::Delete));
    // Nor is there an empty export.
    EXPECT_FALSE(enabled(QVXListAction::Save));
    window.callsListViewController()->selectEntries({anna});
    EXPECT_TRUE(enabled(QVXListAction::Delete));
    EXPECT_TRUE(enabled(QVXListAction::Save));
    EXPECT_FALSE(enabled(QVXListAction::OpenDocument));
    EXPECT_FALSE(enabled(QVXListAction::TogglePlay));
    EXPECT_EQ(title(QVXListAction::OpenDocument), Localized::string(QStringLiteral("StandardOpenMenuItemTitle")));
    EXPECT_EQ(title(QVXListAction::Save), Localized::string(QStringLiteral("StandardSaveAsMenuItemTitle")));

    // Delete with nothing selected asks nothing.
    window.callsListViewController()->selectEntries({});
    window.windowAction(QVXListAction::Delete)->trigger();
    // A question would come up through the event loop, so it gets a moment to do so; checking at
    // once could miss it.
    QTest::qWait(50);
    EXPECT_EQ(messageBoxOf(window), nullptr);

    // Faxes, nothing selected: Open is off and says so plainly; with a fax it names the fax.
    window.switchToItem(item(QVXContentFaxes, QVXFaxListFilterKey, 0));
    EXPECT_FALSE(enabled(QVXListAction::OpenDocument));
    EXPECT_EQ(title(QVXListAction::OpenDocument), Localized::string(QStringLiteral("StandardOpenMenuItemTitle")));
    EXPECT_EQ(title(QVXListAction::Preview), Localized::string(QStringLiteral("StandardPreviewMenuItemTitle")));
    // The fax has to be made after showWindow, since its file goes where the window's fax manager
    // says. Selecting it must change the titles as well as what is enabled.
    window.faxManager()->selectEntries({fax(QStringLiteral("Bert"))});
    EXPECT_TRUE(enabled(QVXListAction::OpenDocument));
    EXPECT_TRUE(enabled(QVXListAction::Save));
    EXPECT_EQ(title(QVXListAction::OpenDocument), Localized::string(QStringLiteral("OpenFaxMenuItemTitle")));
    EXPECT_EQ(title(QVXListAction::Save), Localized::string(QStringLiteral("SaveFaxAsMenuItemTitle")));
    EXPECT_EQ(title(QVXListAction::Preview), Localized::string(QStringLiteral("PreviewFaxMenuItemTitle")));

    // Messages: playing needs a message.
    window.switchToItem(item(QVXContentTAMMessages, QVXTAMIDValueKey, -1));
    EXPECT_FALSE(enabled(QVXListAction::TogglePlay));
    EXPECT_FALSE(enabled(QVXListAction::OpenDocument));
    window.tamManager()->selectEntries({message(QStringLiteral("Carl"), 0, 5)});
    EXPECT_TRUE(enabled(QVXListAction::TogglePlay));
    EXPECT_TRUE(enabled(QVXListAction::OpenDocument));
    EXPECT_EQ(title(QVXListAction::OpenDocument), Localized::string(QStringLiteral("OpenMessageMenuItemTitle")));
    EXPECT_EQ(title(QVXListAction::Save), Localized::string(QStringLiteral("SaveMessageAsMenuItemTitle")));
    // Even with a message selected, Preview keeps its standard title, unlike Open and Save, which
    // name the message.
    EXPECT_EQ(title(QVXListAction::Preview), Localized::string(QStringLiteral("StandardPreviewMenuItemTitle")));
}

TEST_F(MainWindowTest, TheGearLendsTheFocusedListsMenuAndGetsItsOwnBack)
{
    QVXFritzUIController &window = showWindow();
    window.switchToItem(item(QVXContentCallsList, QVXCallsListFilterKey, 0));
    QVXFritzCallsListViewController *calls = window.callsListViewController();
    calls->tableView()->setFocus();
    // The number of items is kept to show later that lending the menu neither moved items out of
    // it nor added the gear's own.
    const int listItems = calls->contextMenu()->actions().size();

    EXPECT_EQ(popupShownBy([&] { QTest::mouseClick(window.actionButton(), Qt::LeftButton); }), calls->contextMenu());
    // The gear gets its own menu back some time after the pop-up has closed, so this is waited for
    // rather than checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.actionButton()->menu() == window.actionMenu(); }));
    EXPECT_EQ(calls->contextMenu()->actions().size(), listItems);

    // With the source list focused, the list shown lends its menu too.
    window.sourceList()->hostingView()->setFocus();
    EXPECT_EQ(popupShownBy([&] { QTest::mouseClick(window.actionButton(), Qt::LeftButton); }), calls->contextMenu());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.actionButton()->menu() == window.actionMenu(); }));

    // Another pop-up of the window changes nothing.
    calls->tableView()->setFocus();
    // The toolbar takes ownership of the combo box, which makes its list a pop-up inside the same
    // window. Opening and closing it must not be taken for the gear's menu.
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    window.findChild<QToolBar *>()->addWidget(combo);
    combo->showPopup();
    QTest::qWait(50);
    combo->hidePopup();
    QTest::qWait(50);
    EXPECT_EQ(window.actionButton()->menu(), window.actionMenu());
    EXPECT_EQ(calls->contextMenu()->actions().size(), listItems);
}

TEST_F(MainWindowTest, BadgesCountNewMessagesAndFaxesButNeverCalls)
{
    // The listener is on the bus before the window exists, so it can't miss an early update. The
    // dock icon setting is made before the window too.
    LauncherListener dock(m_session->sessionBus().address());
    ASSERT_TRUE(dock.isListening());
    UserDefaults::standard()->setValue(HideDockIconKey, false);
    // Made without messages and faxes, so that the two recording lists can take their places and
    // report any number of new items.
    QVXFritzUIController &window = makeWindow(false);
    auto *messages = new RecordingList(QVXContentTAMMessages);
    auto *faxes = new RecordingList(QVXContentFaxes);
    window.addList(messages);
    window.addList(faxes);
    messages->setNewItems(2);
    faxes->setNewItems(3);
    // The two changes may be sent as one update or as two, with 2 before 5, so the test waits for
    // the last update to say 5.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !dock.updates.isEmpty() && dock.updates.last().properties.value(QStringLiteral("count")) == 5;
    }));
    EXPECT_TRUE(dock.updates.last().properties.value(QStringLiteral("count-visible")).toBool());
    EXPECT_EQ(dock.updates.last().applicationUri, window.launcherBadge().applicationUri());

    // The calls list does count its unread call, but the launcher must hear nothing of it. The
    // number of updates is compared, because a repeated 5 would be an update as well.
    const qsizetype sent = dock.updates.size();
    call(QStringLiteral("Anna"), QStringLiteral("3"), 0, true);
    QTest::qWait(100);
    EXPECT_EQ(window.callsListViewController()->newItems(), 1);
    EXPECT_EQ(dock.updates.size(), sent);

    messages->setNewItems(0);
    faxes->setNewItems(0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return dock.updates.last().properties.value(QStringLiteral("count")) == 0;
    }));
    EXPECT_FALSE(dock.updates.last().properties.value(QStringLiteral("count-visible")).toBool());
}

TEST_F(MainWindowTest, TheFirstRunDrawsNoBadges)
{
    // Set before the window is made, then changed while it exists: the source list has to follow
    // the setting without a new window.
    UserDefaults::standard()->setValue(QVXFirstRunKey, true);
    QVXFritzUIController &window = makeWindow();
    EXPECT_TRUE(window.sourceList()->noBadges());
    UserDefaults::standard()->setValue(QVXFirstRunKey, false);
    EXPECT_FALSE(window.sourceList()->noBadges());
}

TEST_F(MainWindowTest, TheWindowKeepsItsPlaceAndWhetherItWasOpen)
{
    QVXFritzUIController &window = showWindow();
    EXPECT_TRUE(UserDefaults::standard()->boolValue(FritzUIWindowWasOpenKey));
    window.resize(720, 480);
    window.splitter()->setSizes({150, 570});
    // The splitter may adjust the sizes asked for, for instance to make room for its handle, so
    // the sizes it really took are kept for the comparison.
    const QList<int> sizes = window.splitter()->sizes();
    // Shown again (the status item, the desktop's activation), a minimized window comes back.
    window.showMinimized();
    window.showWindow();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(UserDefaults::standard()->boolValue(FritzUIWindowWasOpenKey));

    // The first window must be gone before the next is made, so that size and splitter can come
    // back only from the settings. With m_controller empty, showWindow makes a new one.
    m_controller.reset();
    QVXFritzUIController &again = showWindow();
    EXPECT_EQ(again.size(), QSize(720, 480));
    EXPECT_EQ(again.splitter()->sizes(), sizes);
}

// Qt's complaints about shortcuts two actions claim, while the object lives.
class AmbiguousShortcuts
{
public:
    AmbiguousShortcuts() { s_previous = qInstallMessageHandler(&AmbiguousShortcuts::handle); }
    ~AmbiguousShortcuts() { qInstallMessageHandler(s_previous); }
    // Outlives the object, so a test has to clear it before it starts watching.
    static inline QStringList seen;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Other messages go on to the handler that was there before, so they aren't lost while the
        // test watches.
        if (message.contains(QStringLiteral("Ambiguous shortcut")))
            seen.append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

TEST_F(MainWindowTest, TheMenusKeysLeaveTheEditorsOwnKeysToIt)
{
    QVXFritzUIController &window = showWindow();
    auto *editor = new RecordingList(QVXContentPhoneBook, false);
    window.addList(editor);
    AmbiguousShortcuts::seen.clear();
    const AmbiguousShortcuts watch;

    window.switchToItem(item(QVXContentPhoneBook, QVXPhoneBookListFilterKey, QVXAllPhoneBooks));
    editor->selection = true;
    // The selection is set straight on the recording list, so the window is told to look again.
    // Its Delete could then apply, which is the case in which both might claim the key.
    window.validateActions();
    editor->view()->setFocus();
    QTest::keySequence(editor->view(), QKeySequence::Delete);
    // The editor must see the key itself. Had the menu's Delete taken it, the action would stand
    // in performed instead.
    EXPECT_TRUE(editor->events.contains(QStringLiteral("own delete")));
    EXPECT_TRUE(editor->performed.isEmpty());

    // Back on the calls the menu's Delete has its key again.
    window.switchToItem(item(QVXContentCallsList, QVXCallsListFilterKey, 0));
    EXPECT_EQ(window.windowAction(QVXListAction::Delete)->shortcut(), QKeySequence(QKeySequence::Delete));
    QVXFritzCallsListViewController *calls = window.callsListViewController();
    calls->selectEntries({call(QStringLiteral("Anna"), QStringLiteral("1"), 60)});
    calls->tableView()->setFocus();
    QTest::keySequence(calls->tableView(), QKeySequence::Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBoxOf(window) != nullptr; }));
    // Rejecting closes the question, so that no box stays open over the window. The check after it
    // covers the keys pressed on both lists.
    messageBoxOf(window)->reject();
    EXPECT_TRUE(AmbiguousShortcuts::seen.isEmpty()) << qPrintable(AmbiguousShortcuts::seen.join(u'\n'));
}

TEST_F(MainWindowTest, ThePeoplePickerOpensOnTheWindowThatAsks)
{
    QVXFritzUIController &window = showWindow();
    // The picker needs a client to open for, but nobody is chosen in this test, so its answer does
    // nothing.
    struct Client final : QVXPeoplePickerClient
    {
        void peopleChosen(QVXPeoplePickerPanel &) override {}
    } client;
    QWidget panel;
    panel.show();
    EXPECT_FALSE(window.isPickerPeoplePanelVisible());
    window.openPickerPeoplePanel(&client, &panel);
    ASSERT_TRUE(window.isPickerPeoplePanelVisible());
    // The picker is shared by the whole application, so this pointer serves for every opening
    // below; only the window it belongs to changes.
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    EXPECT_EQ(picker->clientWindow(), &panel);
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    window.closePickerPeoplePanel();
    EXPECT_FALSE(window.isPickerPeoplePanelVisible());

    // Closing the main window takes only a picker open on it along.
    window.openPickerPeoplePanel(&client, &panel);
    window.close();
    EXPECT_TRUE(window.isPickerPeoplePanelVisible());
    EXPECT_EQ(picker->clientWindow(), &panel);
    // The picker is closed before it is opened on the main window, so the last part starts afresh.
    // The main window was closed just above and has to be shown again first.
    window.closePickerPeoplePanel();
    window.showWindow();
    window.openPickerPeoplePanel(&client, &window);
    ASSERT_TRUE(window.isPickerPeoplePanelVisible());
    window.close();
    EXPECT_FALSE(window.isPickerPeoplePanelVisible());
}

TEST_F(MainWindowTest, WorkedByKeyboardOnly)
{
    QVXFritzUIController &window = showWindow();
    const EntryHandle anna = call(QStringLiteral("Anna"), QStringLiteral("1"), 60);
    QVXSourceListOutlineView *outline = window.sourceList()->hostingView();
    // The first list may be chosen only once the event loop runs, so the test waits for it before
    // it looks at which one it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.activeList() != nullptr; }));
    EXPECT_EQ(window.activeList()->contentViewID(), QVXContentCallsList);

    // Tab reaches the source list; the arrows choose the lists.
    outline->clearFocus();
    // Each Tab goes to the widget that has the focus, or to the window if none has. The limit of
    // eight ends the loop if the source list can't be reached, and the check after it then fails.
    for (int tab = 0; tab < 8 && QApplication::focusWidget() != outline; ++tab)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), outline);
    QTest::keyClick(outline, Qt::Key_Down);
    // Down moves from filter 0 to filter 1, and Up goes back, so the calls without a filter are
    // shown again for the steps below.
    EXPECT_EQ(window.sourceList()->selectedObject().value(QVXCallsListFilterKey), 1);
    QTest::keyClick(outline, Qt::Key_Up);
    EXPECT_EQ(window.sourceList()->selectedObject().value(QVXCallsListFilterKey), 0);

    // Ctrl+F searches.
    QTest::keySequence(&window, QKeySequence::Find);
    EXPECT_EQ(QApplication::focusWidget(), window.searchField());

    // Delete on a selected call asks.
    QVXQLTableView *table = window.callsListViewController()->tableView();
    table->setFocus();
    window.callsListViewController()->selectEntries({anna});
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBoxOf(window) != nullptr; }));
    // The question is turned down, so it doesn't block the keys that follow.
    messageBoxOf(window)->reject();

    // Return opens the selected message.
    window.switchToItem(item(QVXContentTAMMessages, QVXTAMIDValueKey, -1));
    window.tamManager()->selectEntries({message(QStringLiteral("Bert"), 0, 5)});
    window.tamManager()->tableView()->setFocus();
    QTest::keyClick(window.tamManager()->tableView(), Qt::Key_Return);
    // Opening goes to the recording desktop services, so no player starts; an entry among the
    // opened addresses is the proof.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_desktop->openedUrls.isEmpty(); }));

    // Space on the focused gear opens its own menu.
    window.actionButton()->setFocus();
    // With the gear itself focused, its own menu opens, unlike a click while a list or the source
    // list has the focus.
    EXPECT_EQ(popupShownBy([&] { QTest::keyClick(window.actionButton(), Qt::Key_Space); }), window.actionMenu());

    // F1 shows the read-me.
    QTest::keySequence(&window, QKeySequence::HelpContents);
    EXPECT_EQ(m_readMeShown, 1);
}

} // namespace
