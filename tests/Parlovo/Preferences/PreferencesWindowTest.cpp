// The preferences window: its pages by keyboard alone, closing, and the desktop's
// notification service as the call-monitor page sees it.
#include "Parlovo/Preferences/QVXPreferencesController.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Preferences/QVXAdvancedPreferences.h"
#include "Parlovo/Preferences/QVXCheckList.h"
#include "Parlovo/Preferences/QVXGeneralPreferences.h"
#include "Parlovo/Preferences/QVXHotKeyEdit.h"
#include "Parlovo/Preferences/QVXMonitorPreferences.h"
#include "Parlovo/Preferences/QVXPreferencePane.h"
#include "tests/Parlovo/Preferences/PreferencesTestSupport.h"
#include "tests/support/StandInNotificationServer.h"
#include "tests/support/TestDesktopSession.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

namespace {

// Runs the complete window over a hand-made box with one number and one port, so no network or
// analysis is involved.
class PreferencesWindowTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        m_application.box = QVXFritzBox::create();
        m_application.box->setAvailableMSN({QVariantMap{{QVXFritzBoxFonMSNValueKey, QStringLiteral("0301234567")}}});
        m_application.box->setAvailablePhonePorts(
            {QVariantMap{{QVXFritzBoxFonPortNameKey, QStringLiteral("Kitchen")}, {QVXFritzBoxDeviceKey, QStringLiteral("0")}}});
        // The rules come from the box itself, so both describe the same line settings.
        m_application.numberingRules = m_application.box->telephoneNumbering();
    }

    void TearDown() override
    {
        // The window has to go before the base fixture takes out the services and handles deferred
        // deletions.
        m_window.reset();
        PreferencesTest::TearDown();
    }

    // Builds the window on first use and returns the same one afterwards. A test can therefore
    // change the application or start a service first and have the window see it from the
    // beginning.
    QVXPreferencesController &window()
    {
        if (!m_window) {
            m_window = QVXPreferencesController::withStandardPanes(m_application);
            m_window->showPreferencesWindow();
            // Without an active window QApplication::focusWidget() is null, and press() would have
            // no target.
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        }
        return *m_window;
    }

    static QWidget *focus() { return QApplication::focusWidget(); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to whatever has the focus at that moment, as with a real keyboard, so a
        // focus that went astray shows up as a failing test.
        QTest::keyClick(focus(), key, modifiers);
    }

    // What Tab should reach on a page: its enabled, shown controls that take the focus by Tab.
    static QSet<QWidget *> tabStops(QWidget &page)
    {
        QSet<QWidget *> stops;
        for (QWidget *widget : page.findChildren<QWidget *>()) {
            // Visibility is judged relative to the page, so a control the page itself hides is
            // left out. Widgets with a focus proxy are skipped because the focus lands on the
            // proxy instead and they would be reported as never reached.
            if (widget->isVisibleTo(&page) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
                stops.insert(widget);
        }
        return stops;
    }

    std::unique_ptr<QVXPreferencesController> m_window;
};

TEST_F(PreferencesWindowTest, ThePagesAreChosenByArrowKeysAndTabReachesEveryControl)
{
    QVXPreferencesController &preferences = window();
    ASSERT_EQ(preferences.panes().size(), 5);
    QStringList titles;
    for (const QVXPreferencePane *pane : preferences.panes())
        titles.append(pane->title());
    // The order matters beyond the titles: the tests below select pages by index, 2 for Call
    // Monitor and 4 for Advanced.
    EXPECT_EQ(titles, (QStringList{"General", "Fax", "Call Monitor", "Call Scripts", "Advanced"}));
    EXPECT_EQ(focus(), preferences.paneList());

    // Page 0 is already selected when the window opens, so the Down key is needed from page 1 on.
    for (int page = 0; page < preferences.panes().size(); ++page) {
        if (page > 0) {
            preferences.paneList()->setFocus();
            press(Qt::Key_Down);
        }
        ASSERT_EQ(preferences.currentIndex(), page);
        QVXPreferencePane *pane = preferences.currentPane();
        QSet<QWidget *> missing = tabStops(*pane);
        // An empty set would let the page pass without testing a single control.
        ASSERT_FALSE(missing.isEmpty());
        // Around once, and out of the page again: nothing keeps the focus.
        for (int step = 0; step < 80; ++step) {
            // Tab is pressed until the page list has the focus again, striking out each control on
            // the way. The bound of 80 steps ends the loop if a control swallows Tab, and the
            // check after it then fails.
            press(Qt::Key_Tab);
            missing.remove(focus());
            if (focus() == preferences.paneList())
                break;
        }
        EXPECT_EQ(focus(), preferences.paneList()) << qPrintable(pane->title());
        for (QWidget *left : std::as_const(missing))
            ADD_FAILURE() << qPrintable(pane->title()) << ": Tab never reached " << left->metaObject()->className() << " "
                          << qPrintable(left->accessibleName());
    }
    // The loop ends on page 4, so Up has to lead to 3.
    preferences.paneList()->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(preferences.currentIndex(), 3);
}

TEST_F(PreferencesWindowTest, SpaceTicksARowAndEscapeClosesEvenFromTheHotKeyField)
{
    QVXPreferencesController &preferences = window();
    preferences.selectPane(2);
    QVXCheckList *numbers = preferences.pane<QVXMonitorPreferences>()->numbersList();
    numbers->setFocus();
    numbers->setCurrentRow(0);
    // The row starts ticked as nothing is stored. The first Space puts the number on the list of
    // unmonitored ones, the second takes it off again.
    press(Qt::Key_Space);
    EXPECT_EQ(settings().stringArrayValue(QVXMSNNotMonitoredKey), QStringList{QStringLiteral("0301234567")});
    press(Qt::Key_Space);
    EXPECT_TRUE(settings().stringArrayValue(QVXMSNNotMonitoredKey).isEmpty());

    preferences.selectPane(0);
    // The field records key presses, which makes it the hardest place for Escape to get through to
    // the window.
    preferences.pane<QVXGeneralPreferences>()->hotKeyEdit()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(preferences.isVisible());
    EXPECT_TRUE(settings().value(QStringLiteral("QVXCallManagerHotKey")).isNull()) << "Escape is not recorded, leaving writes nothing";

    // Shown again on the page it was left on.
    preferences.showPreferencesWindow();
    EXPECT_TRUE(preferences.isVisible());
    EXPECT_EQ(preferences.currentIndex(), 0);
}

TEST_F(PreferencesWindowTest, ClosingWritesWhatIsBeingTyped)
{
    QVXPreferencesController &preferences = window();
    // Index 4 is the Advanced page with the host field.
    preferences.selectPane(4);
    QLineEdit *host = preferences.pane<QVXAdvancedPreferences>()->hostEdit();
    host->setFocus();
    // The existing text is selected so that typing replaces it instead of adding to it.
    host->selectAll();
    QTest::keyClicks(host, QStringLiteral("fritz.example"));
    // No Enter is pressed before this, so the typed host name must be written as part of closing.
    QTest::mouseClick(preferences.buttons()->button(QDialogButtonBox::Close), Qt::LeftButton);
    EXPECT_FALSE(preferences.isVisible());
    EXPECT_EQ(settings().stringValue(QVXFritzHostNameKey), QStringLiteral("fritz.example"));
}

// Adds a private session bus without a notification service, so what the desktop running the tests
// offers has no influence.
class NotificationServiceTest : public PreferencesWindowTest
{
protected:
    void SetUp() override
    {
        // The test's own session bus, before anything else speaks to a bus.
        m_session = &TestDesktopSession::start(TestDesktopSession::Keyring::None);
        PreferencesWindowTest::SetUp();
    }

    // The first call also builds the window, so its place in a test decides whether the page is
    // created before or after the service appears.
    QLabel *status() { return window().pane<QVXMonitorPreferences>()->notificationServiceStatus(); }

    TestDesktopSession *m_session = nullptr;
};

TEST_F(NotificationServiceTest, AServerOwningTheNameIsShownAsRunning)
{
    // The server is up before status() builds the window, which tests the state found at creation.
    StandInNotificationServer server(m_session->sessionBus().address(), {});
    ASSERT_TRUE(server.isRunning());
    EXPECT_TRUE(QVXMonitorPreferences::notificationServiceInstalled());
    EXPECT_EQ(status()->text(), Localized::string(QStringLiteral("PrefsNotificationServiceRunning")));
}

TEST_F(NotificationServiceTest, WithoutOneItIsShownAsNotRunningUntilOneStarts)
{
    // Here the label is read first and the server started second. The label must then change in
    // the open window, for which the event loop gets up to five seconds.
    EXPECT_FALSE(QVXMonitorPreferences::notificationServiceInstalled());
    EXPECT_EQ(status()->text(), Localized::string(QStringLiteral("PrefsNotificationServiceNotRunning")));
    StandInNotificationServer server(m_session->sessionBus().address(), {});
    ASSERT_TRUE(server.isRunning());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status()->text() == Localized::string(QStringLiteral("PrefsNotificationServiceRunning")); }, 5000));
}

} // namespace
