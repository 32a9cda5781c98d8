// The main window's source list on the simulated box: the box model switched
// from a TR-064 box to a web-interface box and back, its answering machines,
// faxes and phone books followed by the source list while the selection stays
// where it is.
#include "Parlovo/MainWindow/QVXFritzUIController.h"

#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"
#include "tests/support/TestDesktopSession.h"

#include "Library/TalvorenTools/SourceList/QVXSourceList.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include <QLineEdit>
#include <QStackedWidget>
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

namespace {

// Runs the real main window against simulated boxes and checks that its source list follows what
// an analysis of the box finds. makeWindow() builds the data manager, the synchronisations and the
// phone book around one shared box model and hands them to the controller, while the fixture keeps
// ownership. The test changes boxes by giving that same model another host name and running the
// next analysis, so window and selection live through the switch. tree() turns the source list
// into strings for comparison.
class SourceTreeEndToEndTest : public AnalysisTest
{
protected:
    void SetUp() override
    {
        TestDesktopSession::start(TestDesktopSession::Keyring::None);
        AnalysisTest::SetUp();
        UserDefaults::install(nullptr);
    }

    // The window goes first because it was given plain pointers to the objects below it. The
    // synchronisations were built on a reference to the manager, so the manager goes last.
    void TearDown() override
    {
        m_window.reset();
        m_phoneBook.reset();
        // The manager is null if a test stopped before makeWindow(). Otherwise its tasks are
        // waited for while the synchronisations still exist.
        if (m_manager)
            m_manager->waitForTasks(20000);
        m_faxes.reset();
        m_messages.reset();
        m_calls.reset();
        m_manager.reset();
        UserDefaults::install(nullptr);
        AnalysisTest::TearDown();
    }

    // gtest's ASSERT macros need a void function, so the window is left in m_window instead of
    // being returned.
    void makeWindow(const std::shared_ptr<QVXFritzBox> &model)
    {
        m_manager = std::make_unique<QVXFritzDataManager>(model);
        m_calls = std::make_unique<QVXCallsListSynchronisation>(*m_manager);
        // The starter does nothing, so the calls list sets off no number lookups during the test.
        m_calls->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
        m_messages = std::make_unique<QVXTamSynchronisation>(*m_manager);
        m_faxes = std::make_unique<QVXFaxSynchronisation>(*m_manager);
        m_phoneBook = QVXFritzBoxPhoneBook::create(model);
        // The controller gets plain pointers to parts the fixture owns, and a shared pointer only
        // for the box model and the phone book.
        m_window = std::make_unique<QVXFritzUIController>(
            QVXFritzUIController::Parts{model, m_manager.get(), m_calls.get(), m_messages.get(), m_faxes.get(), nullptr,
                                        m_phoneBook},
            QVXFritzUIController::ApplicationItems{});
        m_window->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // "<list>[<child title>, ...]" per top-level row.
    QStringList tree() const
    {
        const QVXSourceListModel &model = *m_window->sourceList()->model();
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            QStringList children;
            for (int child = 0; child < model.rowCount(index); ++child)
                children.append(model.item(model.index(child, 0, index)).value(QVXSourceListItemTitleKey).toString());
            const QString list = model.item(index).value(QVXContentViewIDKey).toString();
            // The call kinds are left out because they do not depend on the box. For the other
            // lists an empty pair of brackets means no child rows: a single phone book gives
            // "PhoneBook[]".
            rows.append(list == QVXContentCallsList ? list : list + u'[' + children.join(QStringLiteral(", ")) + u']');
        }
        return rows;
    }

    // Members are destroyed in reverse order of declaration, so this order matches TearDown():
    // window first, manager last. A new part that uses the manager belongs below it.
    std::unique_ptr<QVXFritzDataManager> m_manager;
    std::unique_ptr<QVXCallsListSynchronisation> m_calls;
    std::unique_ptr<QVXTamSynchronisation> m_messages;
    std::unique_ptr<QVXFaxSynchronisation> m_faxes;
    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    std::unique_ptr<QVXFritzUIController> m_window;
};

TEST_F(SourceTreeEndToEndTest, TheItemsFollowTheBoxAndTheSelectionStays)
{
    FakeBox *tr064Box = addBox(QStringLiteral("tr064"));
    FakeBox *webBox = addBox(QStringLiteral("web-7170"));
    startNetwork();
    const std::shared_ptr<QVXFritzBox> model = modelOf(tr064Box);
    storeBoxPassword(model, QStringLiteral("tr064-geheim"));
    makeWindow(model);
    QVXSourceList &sourceList = *m_window->sourceList();
    // The window makes a first selection on its own. Waiting for it keeps it from arriving later
    // and replacing the row the test chooses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sourceList.selectedObject().isEmpty(); }));

    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    // Two answering machines and the faxes on its storage, two phone books.
    const QStringList tr064Tree = tree();
    EXPECT_EQ(tr064Tree, (QStringList{QVXContentCallsList, QStringLiteral("TAMMessages[Anrufbeantworter, Büro]"),
                                      QStringLiteral("Faxes[%1, %2]")
                                          .arg(Localized::string(QStringLiteral("ReceivedFaxes")),
                                               Localized::string(QStringLiteral("SentFaxes"))),
                                      QStringLiteral("PhoneBook[Telefonbuch, Geschäftlich]")}));
    // The missed calls stay chosen whatever the box is.
    const QVariantMap missed = sourceList.model()->item(sourceList.model()->index(2, 0, sourceList.model()->index(0, 0)));
    // Row 2 below the calls is expected to be filter 3. Checking it here makes a changed row order
    // fail at once instead of quietly testing another kind of call.
    ASSERT_EQ(missed.value(QVXCallsListFilterKey), 3);
    ASSERT_TRUE(sourceList.selectObject(missed));

    // Only the host name changes; the model object stays, and with it everything the window was
    // built on. The password is stored again because this is another box, whereas the way back
    // below needs no second one.
    model->setBoxHTTPHostName(webBox->address().toString());
    storeBoxPassword(model, QStringLiteral("sieben-eins-siebzig"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    // Its storage is not reached: no answering machines, no faxes; one classic phone book.
    EXPECT_EQ(tree(), (QStringList{QVXContentCallsList, QStringLiteral("PhoneBook[]")}));
    // The whole item is compared, so its title and filter must be unchanged as well, not just its
    // position.
    EXPECT_EQ(sourceList.selectedObject(), missed);

    model->setBoxHTTPHostName(tr064Box->address().toString());
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    // The tree must equal the first one exactly, so nothing from the time on the other box may
    // remain.
    EXPECT_EQ(tree(), tr064Tree);
    EXPECT_EQ(sourceList.selectedObject(), missed);
    EXPECT_EQ(m_window->activeList()->contentViewID(), QVXContentCallsList);

    // A phone book chosen shows it in the editor, without the search.
    const QModelIndex books = sourceList.model()->index(3, 0);
    // With machines and faxes back, the phone books are row 3 again; child 1 is the second book.
    const QVariantMap business = sourceList.model()->item(sourceList.model()->index(1, 0, books));
    ASSERT_TRUE(sourceList.selectObject(business));
    EXPECT_EQ(m_window->listStack()->currentWidget(), m_window->phoneBookController());
    // The editor must show the chosen book, so its filter has to equal the number carried by the
    // selected item.
    EXPECT_EQ(m_window->phoneBookController()->filter(), business.value(QVXPhoneBookListFilterKey).toInt());
    EXPECT_FALSE(m_window->searchField()->isEnabled());
}

} // namespace
