/*
 * Clicks through the password dialogs for a simulated router and checks what ends up in the model,
 * the password store and the user defaults. Each test adds a box, starts the network and then
 * takes a model from panelModelOf, which ties it to the fixture's one set of panels through a
 * shared delegate. A prompt then comes up either because an analysis run had no working password
 * or because the test called a reset or reminder method on the model. Prompts can arrive through
 * the event loop, so tests wait for a visible panel before typing, and wait for run counts or
 * signals before checking results.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCurlStorageCheck.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanels.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanelsDelegate.h"
#include "Platform/UserDefaults.h"
#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"
#include "tests/fakebox/storage/StorageService.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;
using Item = QVXFritzBoxPasswordStore::Item;

// The password store, the analysis and the clock used by the tests are inherited. This class adds
// the panels, the delegate that leads models to them, and a record of the pages they wanted to
// open.
class QVXPasswordPanelsTest : public AnalysisTest
{
protected:
    void SetUp() override
    {
        AnalysisTest::SetUp();
        // Installed through a static call and not owned by the fixture, so TearDown has to take it
        // out again or it would outlast the test.
        QVXFritzBoxStorageCheck::install(std::make_shared<QVXFritzBoxCurlStorageCheck>(5s, 5s));
        // Pages are recorded instead of being opened in a browser. The lambda captures this, which
        // holds because m_panels is a member of the same fixture.
        m_panels.setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    }

    void TearDown() override
    {
        QVXFritzBoxStorageCheck::install(nullptr);
        AnalysisTest::TearDown();
    }

    // A model of the box whose panels are these.
    std::shared_ptr<QVXFritzBox> panelModelOf(const FakeBox *box)
    {
        std::shared_ptr<QVXFritzBox> model = modelOf(box);
        model->setDelegate(m_panelsDelegate);
        // Without this the model brings up neither panel nor reminder;
        // NothingIsShownForAModelWithoutUI turns it off again to show that.
        model->setAllowUI(true);
        return model;
    }

    // Clears the field first, so a retry does not append to the earlier attempt. The text goes in
    // as key events, the way a user enters it, and not through setText().
    static void type(QVXPasswordPanel *panel, const QString &password)
    {
        panel->passwordField()->clear();
        QTest::keyClicks(panel->passwordField(), password);
    }

    // Accepts null because the panel getters return null while no panel is up, so it can be used
    // directly as a wait condition.
    static bool isUp(const QVXPasswordPanel *panel) { return panel && panel->isVisible(); }

    // Reads the store under the box's main host name. The tests take an empty string to mean that
    // nothing was stored.
    QString stored(const std::shared_ptr<QVXFritzBox> &model, Item item) const
    {
        return m_passwords->password(item, model->boxMainHostName()).value();
    }

    // Must stay declared before the delegate, whose initializer uses it. Members are destroyed in
    // reverse order, so the fixture lets go of its delegate before the panels go.
    QVXPasswordPanels m_panels;
    std::shared_ptr<QVXPasswordPanelsDelegate> m_panelsDelegate = std::make_shared<QVXPasswordPanelsDelegate>(m_panels);
    QList<QUrl> m_opened;
};

TEST_F(QVXPasswordPanelsTest, RejectedBoxPasswordIsFixedThroughThePanel)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    startNetwork();
    const auto model = panelModelOf(box);
    storeBoxPassword(model, QStringLiteral("falsch"));

    ASSERT_TRUE(runNextAnalysis());
    EXPECT_FALSE(lastResult());
    QVXPasswordPanel *panel = m_panels.boxPasswordPanel();
    ASSERT_TRUE(isUp(panel));
    EXPECT_TRUE(panel->storeInKeychain());
    EXPECT_EQ(panel->passwordField()->echoMode(), QLineEdit::Password);
    // The checkbox for doing without the storage belongs to the storage panel, so the box panel
    // has none.
    EXPECT_EQ(panel->dontUseStorageBox(), nullptr);

    type(panel, QStringLiteral("tr064-geheim"));
    panel->okButton()->click();
    EXPECT_EQ(m_panels.boxPasswordPanel(), nullptr);
    // The run starts at once and keeps the password once the box took it.
    ASSERT_TRUE(m_analysis->waitForRuns(2));
    EXPECT_TRUE(lastResult());
    EXPECT_EQ(stored(model, Item::BoxPassword), QStringLiteral("tr064-geheim"));
    EXPECT_EQ(model->availableTAM().size(), 2);
    // Checked again after the second run, since a successful login must not bring up another
    // prompt.
    EXPECT_EQ(m_panels.boxPasswordPanel(), nullptr);
}

TEST_F(QVXPasswordPanelsTest, AWrongTypedPasswordAsksAgainAndARightOneIsHeldWhenNotToBeStored)
{
    FakeBox *box = addBox(QStringLiteral("web-7170"));
    startNetwork();
    const auto model = panelModelOf(box);

    // No password at all: the login asks for one.
    ASSERT_TRUE(runNextAnalysis());
    EXPECT_FALSE(lastResult());
    ASSERT_TRUE(isUp(m_panels.boxPasswordPanel()));
    type(m_panels.boxPasswordPanel(), QStringLiteral("falsch"));
    m_panels.boxPasswordPanel()->okButton()->click();
    ASSERT_TRUE(m_analysis->waitForRuns(2));
    EXPECT_FALSE(lastResult());
    ASSERT_TRUE(isUp(m_panels.boxPasswordPanel()));
    // A password the box refused is not kept as the entered one, so the next run cannot pick it up
    // again.
    EXPECT_FALSE(model->enteredBoxPassword().has_value());

    // Fetched anew because pressing OK takes the earlier panel away; a pointer from before the
    // click must not be reused.
    QVXPasswordPanel *panel = m_panels.boxPasswordPanel();
    type(panel, QStringLiteral("sieben-eins-siebzig"));
    panel->storeInKeychainBox()->setChecked(false);
    panel->okButton()->click();
    ASSERT_TRUE(m_analysis->waitForRuns(3));
    EXPECT_TRUE(lastResult());
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    // With the keychain box unticked the store stays empty, yet the model still hands out the
    // password: it is held for use without being saved.
    EXPECT_TRUE(stored(model, Item::BoxPassword).isEmpty());
    EXPECT_EQ(model->boxPassword(), QStringLiteral("sieben-eins-siebzig"));
}

TEST_F(QVXPasswordPanelsTest, AStoragePasswordIsTriedByListingTheStorage)
{
    FakeBox *box = addBox(QStringLiteral("storage-password"));
    startNetwork();
    const auto model = panelModelOf(box);
    storeBoxPassword(model, QStringLiteral("7490-geheim"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(model->hasStoragePassword());
    // Created before any click, so the signal of the first attempt cannot be missed.
    QSignalSpy tried(&m_panels, &QVXPasswordPanels::storagePasswordTried);

    // The analysis already found a storage password; the reset makes the model ask for a new one.
    model->resetStoragePassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.storagePasswordPanel()); }));
    type(m_panels.storagePasswordPanel(), QStringLiteral("falsch"));
    m_panels.storagePasswordPanel()->okButton()->click();
    ASSERT_TRUE(tried.wait(20000));
    // Taking the entry out empties the spy, so the next takeFirst() reads the second attempt and
    // not this one.
    EXPECT_FALSE(tried.takeFirst().at(0).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.storagePasswordPanel()); }));
    EXPECT_TRUE(stored(model, Item::StoragePassword).isEmpty());

    type(m_panels.storagePasswordPanel(), QStringLiteral("stick-7490"));
    m_panels.storagePasswordPanel()->okButton()->click();
    ASSERT_TRUE(tried.wait(20000));
    EXPECT_TRUE(tried.takeFirst().at(0).toBool());
    EXPECT_EQ(stored(model, Item::StoragePassword), QStringLiteral("stick-7490"));
    EXPECT_EQ(model->ftpLogin(), QStringLiteral("ftpuser:stick-7490"));
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);
    // Shows that the typed password was really tried at the fake storage service and not just
    // accepted by the panel.
    EXPECT_TRUE(box->service<StorageService>()->receivedCommands().contains(QStringLiteral("USER ftpuser")));
}

TEST_F(QVXPasswordPanelsTest, NotUsingTheStorageIsSavedAndTheStorageIsNotAsked)
{
    FakeBox *box = addBox(QStringLiteral("storage-password"));
    startNetwork();
    const auto model = panelModelOf(box);
    model->resetStoragePassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.storagePasswordPanel()); }));
    QVXPasswordPanel *panel = m_panels.storagePasswordPanel();
    type(panel, QStringLiteral("stick-7490"));
    panel->dontUseStorageBox()->setChecked(true);
    // Ticking the box disables the field even though a password was already typed; that text is
    // not stored either.
    EXPECT_FALSE(panel->passwordField()->isEnabled());
    panel->okButton()->click();

    EXPECT_TRUE(UserDefaults::standard()->boolValue(QVXUDDontUseStorage));
    EXPECT_TRUE(model->dontUseStorage());
    // A fixed wait, because there is no event to wait for: it gives a wrongly started storage
    // login time to reach the fake service.
    QTest::qWait(200);
    EXPECT_TRUE(box->service<StorageService>()->receivedCommands().isEmpty());
    EXPECT_TRUE(stored(model, Item::StoragePassword).isEmpty());
    // The saved choice outlasts the panel, so even an explicit reset no longer asks.
    model->resetStoragePassword();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);
}

TEST_F(QVXPasswordPanelsTest, CancellingForgetsTheTypedPasswordsAndTheStoragePanelStopsTheStorage)
{
    FakeBox *box = addBox(QStringLiteral("storage-password"));
    startNetwork();
    const auto model = panelModelOf(box);
    model->setStorageAccessEnabled(true);
    model->setEnteredBoxPassword(QStringLiteral("halb getippt"));

    model->resetBoxPassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.boxPasswordPanel()); }));
    m_panels.boxPasswordPanel()->cancelButton()->click();
    EXPECT_EQ(m_panels.boxPasswordPanel(), nullptr);
    EXPECT_FALSE(model->enteredBoxPassword().has_value());
    // Cancelling the box panel drops the entered password but leaves storage access on. Only
    // cancelling the storage panel, below, turns it off.
    EXPECT_TRUE(model->storageAccessEnabled());

    model->resetStoragePassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.storagePasswordPanel()); }));
    m_panels.storagePasswordPanel()->reject(); // closing the window is cancelling it
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);
    EXPECT_FALSE(model->storageAccessEnabled());
}

TEST_F(QVXPasswordPanelsTest, TheOtherPanelWaitsInSixtySecondStepsUntilTheVisibleOneIsGone)
{
    FakeBox *box = addBox(QStringLiteral("storage-password"));
    startNetwork();
    const auto model = panelModelOf(box);
    model->resetBoxPassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.boxPasswordPanel()); }));

    // Requested while the box panel is visible, so it is put off. The test clock is moved by hand,
    // so the minutes cost no real time.
    model->resetStoragePassword();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);
    m_clock->advance(60s);
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);

    // Closing the box panel does not bring up the waiting one at once. The first step ended at 60
    // s with the box panel still up, so the next look is at 120 s: nothing at 60 + 59 = 119 s, the
    // panel one second later.
    m_panels.boxPasswordPanel()->cancelButton()->click();
    m_clock->advance(59s);
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);
    m_clock->advance(1s);
    EXPECT_TRUE(isUp(m_panels.storagePasswordPanel()));
}

TEST_F(QVXPasswordPanelsTest, TheReminderIsShownOnceAndItsButtonsLeadToThePanel)
{
    FakeBox *box = addBox(QStringLiteral("session-open"));
    startNetwork();
    const auto model = panelModelOf(box);
    model->remindForPassword();
    model->remindForPassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_panels.reminder() != nullptr; }));
    // Gives a second reminder the chance to appear before the windows are counted; the getter
    // alone could not reveal a duplicate.
    QCoreApplication::processEvents();
    int reminders = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        reminders += qobject_cast<QVXPasswordReminder *>(window) && window->isVisible();
    EXPECT_EQ(reminders, 1);
    EXPECT_TRUE(QVXPasswordPanels::isReminding());

    m_panels.reminder()->enterPasswordButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QVXPasswordPanels::isReminding(); }));
    EXPECT_TRUE(isUp(m_panels.boxPasswordPanel()));
    EXPECT_TRUE(m_opened.isEmpty());

    // No reminder over the panel.
    model->remindForPassword();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QVXPasswordPanels::isReminding());
    m_panels.boxPasswordPanel()->cancelButton()->click();

    // "Set password" opens the box's own page for it, then the panel.
    model->remindForPassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_panels.reminder() != nullptr; }));
    // Set up before the click, because the page is opened asynchronously and the signal marks when
    // m_opened can be read.
    QSignalSpy opened(&m_panels, &QVXPasswordPanels::passwordPageOpened);
    m_panels.reminder()->setPasswordButton()->click();
    ASSERT_TRUE(opened.wait(20000));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0].host(), box->address().toString());
    EXPECT_TRUE(m_opened[0].query().contains(QLatin1String("var:pagename=user")));
    EXPECT_TRUE(isUp(m_panels.boxPasswordPanel()));
}

TEST_F(QVXPasswordPanelsTest, NothingIsShownForAModelWithoutUI)
{
    FakeBox *box = addBox(QStringLiteral("session-open"));
    FakeBox *other = addBox(QStringLiteral("web-7170"));
    startNetwork();
    const auto model = panelModelOf(box);
    model->setAllowUI(false);
    model->resetBoxPassword();
    model->resetStoragePassword();
    model->remindForPassword();
    // Nothing is expected to happen, so the test lets the event loop run briefly and then checks
    // that all three requests stayed silent.
    QTest::qWait(50);
    EXPECT_EQ(m_panels.boxPasswordPanel(), nullptr);
    EXPECT_EQ(m_panels.storagePasswordPanel(), nullptr);
    EXPECT_FALSE(QVXPasswordPanels::isReminding());

    // A panel for the old box goes when the host names another box.
    model->setAllowUI(true);
    model->resetBoxPassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isUp(m_panels.boxPasswordPanel()); }));
    // The second box exists to supply a different, valid address here.
    model->setBoxHTTPHostName(other->address().toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_panels.boxPasswordPanel() == nullptr; }));
}

} // namespace
