/*
 * Checks how call windows are placed, moved, faded, worded and worked by keyboard. One test runs
 * the whole path: a simulated box plays a script, the monitor reports to CallWindows, and the
 * record goes to the controller for its connection ID. The others skip the network and give
 * hand-made records to a controller, or bare rectangles to its stacking function. Positions travel
 * through UserDefaults, so a test writes them before a window is placed. Fade timers run on the
 * manual clock that SetUp installs.
 */
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindowController.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindow.h"
#include "Parlovo/UI/QVXImageButton.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/directory/DirectoryService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace {

// Uses the same keys as the monitor's reports, so a test can call setConnection without a network.
// The additional-info key is left out; a window that has it is taller.
QVariantMap ringing(const QString &id, const QString &number)
{
    return {{QVXFritzMonitorConnectionIDKey, id},
            {QVXFritzMonitorConnectionTypeKey, int(QVXFritzMonitorConnectionRingType)},
            {QVXFritzMonitorHeaderLabelKey, QStringLiteral("Incoming call (Internet)")},
            {QVXFritzMonitorRemoteLabelKey, QStringLiteral("Call from:")},
            {QVXFritzMonitorRemoteInfoKey, number},
            {QVXFritzMonitorLocalLabelKey, QStringLiteral("For:")},
            {QVXFritzMonitorLocalNumberKey, QStringLiteral("987654")}};
}

// Has to run before the controller places its window, because the position is read from here. The
// height is a starting value: dismissing a moved window stores its real height instead.
void saveFrameAt(const QPoint &topLeft)
{
    UserDefaults::standard()->setValue(QVXFritzMonitorWindowAutosaveName,
                                       QVariantMap{{QStringLiteral("x"), topLeft.x()},
                                                   {QStringLiteral("y"), topLeft.y()},
                                                   {QStringLiteral("width"), 300},
                                                   {QStringLiteral("height"), 80}});
}

// What the application does with the monitor's reports: one controller per call.
class CallWindows final : public QVXFritzMonitorDelegate
{
public:
    void connectionStateChanged(QVXFritzMonitor &, const QVariantMap &connection) override
    {
        // operator[] adds an empty pointer for an ID not seen before, and the reference lets the
        // next lines fill that slot. A later report with the same ID finds its controller and
        // updates the window already there.
        auto &controller = controllers[connection.value(QVXFritzMonitorConnectionIDKey).toString()];
        if (!controller)
            controller = std::make_unique<QVXFritzMonitorWindowController>();
        controller->setConnection(connection);
        ++reports;
    }

    std::map<QString, std::unique_ptr<QVXFritzMonitorWindowController>> controllers;
    int reports = 0;
};

class QVXFritzMonitorWindowControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Localized::setLanguage(QStringLiteral("en"));
        // Has to be in place before a test creates a controller, so that fading is measured by
        // advance() and not by real time.
        Clock::install(clock);
        available = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void TearDown() override
    {
        Clock::install(nullptr);
        Localized::setLanguage(QString());
    }

    TemporaryEnvironment environment;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QRect available;
};

TEST_F(QVXFritzMonitorWindowControllerTest, ThreeCallsStackUpwardThenFromTheTopDownward)
{
    FakeBoxNetwork network;
    const Result<FakeBox *> box = network.addFixtureBox(QStringLiteral("calls"));
    ASSERT_TRUE(box.ok());
    ASSERT_TRUE(network.startNetworkServices().ok());
    network.applyToNetworkTargets();
    // No caller is found before every window is placed.
    auto *directory = network.networkService<DirectoryService>();
    directory->applyToNetworkTargets();
    directory->setDelay(1500ms);
    QTemporaryDir noCards;
    AddressBook book(noCards.path());
    QVXTelephoneNumberingLookup::setAddressBook(&book);

    // The saved place leaves room for one window above it, not for two.
    int height = 0;
    {
        // The real height depends on fonts and style, so it is measured. The inner scope destroys
        // the probe before the calls arrive; left alive, it could be in their way and shift the
        // expected places.
        QVXFritzMonitorWindowController probe;
        probe.window()->showConnection(ringing(QStringLiteral("probe"), QStringLiteral("0301234567")));
        height = probe.window()->height();
    }
    // With a height of 80 and the usable area starting at 0, the saved top is 95. One window above
    // it starts at 95 - 5 - 80 = 10 and fits; another would start at 10 - 85 = -75, off the
    // screen.
    const QPoint saved(available.left() + 200, available.top() + height + 5 + 10);
    saveFrameAt(saved);

    CallWindows windows;
    auto monitor = QVXFritzMonitor::fritzMonitorWithHost(
        (*box)->address().toString(),
        QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30")));
    monitor->setDelegate(&windows);
    monitor->startMonitoring();
    auto *callMonitor = (*box)->service<CallMonitorService>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->monitorStatus() == QVXFritzMonitorStatusOpen; }, 5000));
    // An open monitor is one end of the connection, this wait covers the other. Lines played
    // before the box has a listener could be lost.
    ASSERT_TRUE(callMonitor->waitForConnections(1));
    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("three-calls.txt")).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.controllers.size() == 3; }, 5000));

    const QRect first = windows.controllers.at(QStringLiteral("3"))->window()->frameGeometry();
    const QRect second = windows.controllers.at(QStringLiteral("4"))->window()->frameGeometry();
    const QRect third = windows.controllers.at(QStringLiteral("5"))->window()->frameGeometry();
    // The expected places are computed from the probe's height, so equal heights are a
    // precondition. For a height of 80 and a saved top of 95, the second window lies at 10 and the
    // third at 180: QRect::bottom() is the last row inside, 174, hence the + 1 before the gap of
    // 5.
    ASSERT_EQ(first.height(), height);
    ASSERT_EQ(second.height(), height);
    EXPECT_EQ(first.topLeft(), saved);
    // Upward, 5 px apart.
    EXPECT_EQ(second.topLeft(), saved - QPoint(0, height + 5));
    // No room for the third above: from the top downward, past both.
    EXPECT_EQ(third.topLeft(), QPoint(saved.x(), first.bottom() + 1 + 5));
    for (const auto &[id, controller] : windows.controllers) {
        EXPECT_EQ(controller->placedFrame(), controller->window()->frameGeometry()) << qPrintable(id);
    }

    // Each window follows its call.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return windows.controllers.at(QStringLiteral("5"))->window()->phaseText() == QStringLiteral("Ended");
    }, 5000));
    EXPECT_EQ(windows.controllers.at(QStringLiteral("5"))->window()->windowTitle(), QStringLiteral("Call ended"));

    // The order matters. First the source of new reports goes, then running lookups finish, as
    // they may still read the local address book, then posted events are handled. After that the
    // pointer to the book is withdrawn, before the book itself is destroyed.
    monitor.reset();
    QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
    QCoreApplication::processEvents();
    QVXTelephoneNumberingLookup::setAddressBook(nullptr);
}

TEST_F(QVXFritzMonitorWindowControllerTest, StackingWindowsOfDifferentHeightsEnds)
{
    using Controller = QVXFritzMonitorWindowController;
    const QRect screen(0, 0, 800, 600);
    struct Case
    {
        const char *what;
        QRect frame;
        QList<QRect> others;
        QPoint expected;
    };
    // In the first case the frame hits one that starts at 250 and goes to 250 - 5 - 60 = 185. In
    // the third, 60 - 5 - 80 = -25 is off the screen, so it goes to the top and ends below the
    // obstacle at 145. In the fourth it reaches 295, where its 150 rows still hit the frame at
    // 300, and below that one the 600 rows are used up. In the last, the x ranges 0 to 299 and 500
    // to 699 do not meet.
    const Case cases[] = {
        {"a short window over a tall one goes right above it", QRect(100, 300, 300, 60), {QRect(100, 250, 300, 200)},
         QPoint(100, 250 - 5 - 60)},
        {"a tall window over a short one goes right above it", QRect(100, 300, 300, 200), {QRect(100, 300, 300, 60)},
         QPoint(100, 300 - 5 - 200)},
        {"no room above: from the top, below the one there", QRect(100, 100, 300, 80), {QRect(100, 60, 300, 80)},
         QPoint(100, 60 + 80 + 5)},
        // The screen is full: the window stays where the moves leave it, overlapping.
        {"no room anywhere", QRect(0, 100, 300, 150), {QRect(0, 0, 300, 290), QRect(0, 300, 300, 300)},
         QPoint(0, 290 + 5)},
        {"nothing in the way", QRect(500, 100, 200, 80), {QRect(0, 0, 300, 290)}, QPoint(500, 100)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Controller::stackedFrame(c.frame, c.others, screen).topLeft(), c.expected) << c.what;
    }

    // Many overlapping windows of mixed heights: the moves are bounded.
    QList<QRect> crowd;
    // Tops are spread over 0 to 559 and heights cycle from 20 to 140, all in the column the new
    // frame uses. For i = 14, top 518 plus height 140 even passes the screen's lower edge.
    for (int i = 0; i < 40; ++i)
        crowd.append(QRect(0, (i * 37) % 560, 300, 20 + (i % 5) * 30));
    const QRect placed = Controller::stackedFrame(QRect(0, 200, 300, 70), crowd, screen);
    EXPECT_TRUE(screen.intersects(placed));
}

TEST_F(QVXFritzMonitorWindowControllerTest, MovingMoreThanFivePixelsKeepsThePlaceForAllWindows)
{
    saveFrameAt(QPoint(300, 300));
    QVXFritzMonitorWindowController controller;
    controller.setConnection(ringing(QStringLiteral("1"), QStringLiteral("030123")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    controller.window()->move(303, 300);
    controller.close();
    EXPECT_EQ(UserDefaults::standard()->dictionaryValue(QVXFritzMonitorWindowAutosaveName).value(QStringLiteral("x")).toInt(), 300);

    // The move of 3 px was within the tolerance, so the window returns to 300, not to 303 where it
    // was left. The next move is 6 px, past the limit, and dismissMessage stores it.
    controller.showWindow();
    EXPECT_EQ(controller.window()->pos(), QPoint(300, 300));
    controller.window()->move(300, 306);
    controller.dismissMessage();
    const QVariantMap saved = UserDefaults::standard()->dictionaryValue(QVXFritzMonitorWindowAutosaveName);
    EXPECT_EQ(saved.value(QStringLiteral("y")).toInt(), 306);
    EXPECT_EQ(saved.value(QStringLiteral("height")).toInt(), controller.window()->height());

    QVXFritzMonitorWindowController next;
    next.setConnection(ringing(QStringLiteral("2"), QStringLiteral("030124")));
    EXPECT_EQ(next.window()->pos(), QPoint(300, 306));
}

TEST_F(QVXFritzMonitorWindowControllerTest, FadesAfterTheIntervalAndAClickStopsIt)
{
    struct Interval
    {
        QVariant setting;
        std::chrono::milliseconds expected;
    };
    // The setting is in seconds and may have a fraction: 4.5 gives 4500 ms. Unset, zero and
    // negative values fall back to 10 s.
    for (const Interval &interval : {Interval{QVariant(), 10s}, Interval{0, 10s}, Interval{4.5, 4500ms}, Interval{-3, 10s}}) {
        UserDefaults::standard()->setValue(QVXFritzMonitorFadeIntervalDefaultsKey, interval.setting);
        EXPECT_EQ(QVXFritzMonitorWindowController::fadeTimeInterval(), interval.expected);
    }
    UserDefaults::standard()->setValue(QVXFritzMonitorFadeIntervalDefaultsKey, 0);

    QVXFritzMonitorWindowController controller;
    controller.setConnection(ringing(QStringLiteral("1"), QStringLiteral("030123")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    controller.setShouldFadeWindow(true);
    // The timer is armed for the full interval; 9999 ms and then 1 ms more hit its edge exactly.
    EXPECT_EQ(clock->nextFireIn(), std::optional(10000ms));
    clock->advance(9999ms);
    EXPECT_FALSE(controller.isFading());
    clock->advance(1ms);
    EXPECT_TRUE(controller.isFading());

    QTest::mouseClick(controller.window(), Qt::LeftButton, {}, QPoint(150, 40));
    // The click ends the running fade, restores full opacity and does not arm the timer again.
    EXPECT_FALSE(controller.isFading());
    EXPECT_FALSE(controller.isFadeTimerActive());
    EXPECT_EQ(controller.window()->windowOpacity(), 1.0);

    // A new report shows the window again and starts the interval anew.
    controller.setConnection(ringing(QStringLiteral("1"), QStringLiteral("030123")));
    EXPECT_TRUE(controller.isFadeTimerActive());
    controller.setShouldFadeWindow(false);
    EXPECT_FALSE(controller.isFadeTimerActive());
}

TEST_F(QVXFritzMonitorWindowControllerTest, FadedOutTheWindowGoes)
{
    QVXFritzMonitorWindowController controller;
    controller.setConnection(ringing(QStringLiteral("1"), QStringLiteral("030123")));
    controller.setShouldFadeWindow(true);
    clock->advance(10s);
    ASSERT_TRUE(controller.isFading());
    // Setting the animation's time directly avoids real waiting. At 1500 ms the window is half
    // transparent but still shown; the margin of 0.01 allows for rounding of the opacity.
    controller.fadeAnimation()->setCurrentTime(1500);
    EXPECT_NEAR(controller.window()->windowOpacity(), 0.5, 0.01);
    EXPECT_TRUE(controller.window()->isVisible());
    controller.fadeAnimation()->setCurrentTime(QVXFritzMonitorWindowController::FadeMilliseconds);
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(QVXFritzMonitorWindowControllerTest, ShowsTheRecordAndItsPhase)
{
    QVXFritzMonitorWindowController controller;
    QVariantMap record = ringing(QStringLiteral("1"), QStringLiteral("Anna Muster"));
    record.insert(QVXFritzMonitorAdditionalRemoteInfoKey, QStringLiteral("work"));
    controller.setConnection(record);
    QVXFritzMonitorWindow *window = controller.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Incoming call (Internet)"));
    EXPECT_EQ(window->remoteInfoLabel()->text(), QStringLiteral("Anna Muster"));
    EXPECT_EQ(window->phaseText(), QStringLiteral("Ringing"));
    const int withAdditional = window->height();

    struct Phase
    {
        int type;
        const char *text;
    };
    // Several numbers share a text: 10 and 11 both read Connected, while 4, 12 and 13 read Ended.
    // One controller goes through them in turn, so each text has to replace the one before.
    for (const Phase &phase : {Phase{1, "Dialling"}, Phase{10, "Connected"}, Phase{11, "Connected"}, Phase{12, "Ended"},
                               Phase{13, "Ended"}, Phase{4, "Ended"}}) {
        record.insert(QVXFritzMonitorConnectionTypeKey, phase.type);
        controller.setConnection(record);
        EXPECT_EQ(window->phaseText(), QString::fromLatin1(phase.text)) << phase.type;
    }
    // Removing the key has to give its space back, not leave an empty line behind.
    record.remove(QVXFritzMonitorAdditionalRemoteInfoKey);
    controller.setConnection(record);
    EXPECT_LT(window->height(), withAdditional);
}

TEST_F(QVXFritzMonitorWindowControllerTest, WorkedByKeyboardOnceActivated)
{
    QVXFritzMonitorWindowController controller;
    controller.setConnection(ringing(QStringLiteral("1"), QStringLiteral("030123")));
    QVXFritzMonitorWindow *window = controller.window();
    window->activateWindow();
    // Keyboard focus needs an active window, so the test waits for that before it presses Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(window->closeButton()->hasFocus());
    QTest::keyClick(window->closeButton(), Qt::Key_Space);
    EXPECT_FALSE(window->isVisible());

    controller.showWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
