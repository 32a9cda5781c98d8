// What makes the manager refresh its lists, and how each refresh is guarded.
#include "tests/Parlovo/DataManager/DataManagerTestSupport.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SleepWatcher.h"

#include <QThread>

#include <thread>

using namespace std::chrono_literals;

namespace {

using List = QVXFritzDataManager::List;

using DataManagerRefreshTest = DataManagerTest;

TEST_F(DataManagerRefreshTest, TwoRefreshesInARowStartEachTaskOnce)
{
    offerStorage(true);
    QVXFritzDataManager &manager = makeManager();
    ASSERT_TRUE(waitForTasks());
    // Creation has already refreshed messages and faxes, so these two are compared with a starting
    // count. Calls and phonebook have not started yet and are checked against 1.
    const int messages = m_counter.started(List::Messages);
    const int faxes = m_counter.started(List::Fax);

    // Must come before the refreshes, so that the first round is still running when the second one
    // asks.
    m_counter.hold();
    manager.refreshAll();
    manager.refreshAll();
    // Each task starts on a thread of its own, in no fixed order.
    auto allStarted = [&] {
        // One new start for each of the four lists. With one message and one fax refresh at
        // creation, the sum has to reach 1 + 1 + 4 = 6.
        return m_counter.started(List::Calls) + m_counter.started(List::Messages) + m_counter.started(List::Fax)
            + m_counter.started(List::Phonebook) == messages + faxes + 4;
    };
    ASSERT_TRUE(QTest::qWaitFor(allStarted, 5000));
    // The wait above ends as soon as the sum is reached; this pause gives a wrong second start
    // time to show up in the counts.
    QTest::qWait(50);
    EXPECT_EQ(m_counter.started(List::Calls), 1);
    EXPECT_EQ(m_counter.started(List::Phonebook), 1);
    EXPECT_EQ(m_counter.started(List::Messages), messages + 1);
    EXPECT_EQ(m_counter.started(List::Fax), faxes + 1);
    EXPECT_TRUE(manager.refreshEntry(List::Calls).isRunning());
    // A request while the task runs is dropped, not queued.
    manager.refreshCalls();
    m_counter.releaseAll(4);
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 1);
    EXPECT_FALSE(manager.refreshEntry(List::Calls).isRunning());

    // Once the task has ended, the same request is accepted again.
    manager.refreshCalls();
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 2);
}

TEST_F(DataManagerRefreshTest, AtCreationOfferedFaxesAndMessagesAreRefreshed)
{
    offerStorage(true);
    makeManager();
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Fax), 1);
    // Messages may be refreshed more than once during creation, so just the lower bound is
    // checked.
    EXPECT_GE(m_counter.started(List::Messages), 1);
    EXPECT_EQ(m_counter.started(List::Calls), 0);
}

TEST_F(DataManagerRefreshTest, ListsTheBoxDoesNotOfferAreNotRefreshed)
{
    // No storage is offered before the manager is made, so refreshAll has to leave out faxes and
    // messages while calls still start.
    QVXFritzDataManager &manager = makeManager();
    manager.refreshAll();
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 1);
    EXPECT_EQ(m_counter.started(List::Fax), 0);
    EXPECT_EQ(m_counter.started(List::Messages), 0);
    // The capability arriving later starts its refresh.
    offerStorage(false);
    // The manager learns of the change through the event loop; without this step there would be no
    // task to wait for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Fax), 1);
    EXPECT_EQ(m_counter.started(List::Messages), 0);
}

TEST_F(DataManagerRefreshTest, AWakeRefreshesEighteenSecondsLater)
{
    makeManager();
    SleepWatcher::reportWake();
    // The delay starts when the wake is handled, so this must happen before the clock moves.
    QCoreApplication::processEvents();
    // Checks both sides of the limit: nothing after 17 seconds, the refresh after 17 + 1 = 18. The
    // test's clock is advanced, so no real time passes.
    m_clock->advance(17s);
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 0);
    m_clock->advance(1s);
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 1);
}

TEST_F(DataManagerRefreshTest, AFirmwareNotificationFromAnotherThreadRefreshesOnTheMainThread)
{
    makeManager();
    // Any sender counts, the probe's throw-away models too.
    int sender = 0;
    // After join the notification has been posted completely. That the count is still 0 shows that
    // the refresh waits for the main thread's events and does not run on the posting thread.
    std::thread([&] { NotificationCenter::defaultCenter().post(QVXFritzBoxFirmwareFoundNotification, &sender); }).join();
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 1);
}

TEST_F(DataManagerRefreshTest, AnIdenticalAnsweringMachineListReloadsNoConfiguration)
{
    offerStorage(true);
    QVXFritzDataManager &manager = makeManager();
    EXPECT_TRUE(manager.tamsChanged());
    ASSERT_TRUE(waitForTasks());
    // As if the configuration had been read.
    manager.setTamsChanged(false);
    const int messages = m_counter.started(List::Messages);

    QVariantList same = m_model->availableTAM();
    // Gives the list storage of its own, so it can be recognised as unchanged by its content alone
    // and not by shared data.
    same.detach();
    m_model->setAvailableTAM(same);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitForTasks());
    EXPECT_FALSE(manager.tamsChanged());
    EXPECT_EQ(m_counter.started(List::Messages), messages);

    QVariantList changed = same;
    // One more machine makes the content differ, which sets the flag again and starts exactly one
    // message refresh.
    changed.append(QVariantMap{{QStringLiteral("TAMNAME"), QStringLiteral("Büro")}, {QStringLiteral("TAMIDValue"), 1}});
    m_model->setAvailableTAM(changed);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitForTasks());
    EXPECT_TRUE(manager.tamsChanged());
    EXPECT_EQ(m_counter.started(List::Messages), messages + 1);
}

TEST_F(DataManagerRefreshTest, CallEventsReachTheirHandlerOnTheMainThread)
{
    QVXFritzDataManager &manager = makeManager();
    QList<QVariantMap> records;
    bool onMainThread = true;
    manager.setConnectionStateHandler([&](const QVariantMap &record) {
        records.append(record);
        // Once false, the flag stays false, so a single call on another thread is enough to fail
        // the test.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    std::thread([] {
        NotificationCenter::defaultCenter().post(QVXFritzMonitorConnectionStateChangedNotification, nullptr,
                                                 {{QVXFritzMonitorConnectionTypeKey, 5}});
    }).join();
    // The posting thread has ended, yet the handler has not run: the record waits for the main
    // thread to handle its events.
    EXPECT_TRUE(records.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().value(QVXFritzMonitorConnectionTypeKey).toInt(), 5);
    EXPECT_TRUE(onMainThread);
}

TEST_F(DataManagerRefreshTest, ADelayAskedForByAnEndedTaskStillComes)
{
    QVXFritzDataManager &manager = makeManager();
    std::atomic<bool> ran{false};
    QThread *ranOn = nullptr;
    // The task ends right after asking for the delay, so the timer cannot depend on the thread
    // that asked.
    manager.startTask(QStringLiteral("short task"), [&] {
        manager.performAfter(60s, [&] {
            ranOn = QThread::currentThread();
            ran = true;
        });
    });
    ASSERT_TRUE(waitForTasks());
    // Hands the request to the main thread before the clock moves; the 60 seconds are then split
    // into 59 and 1 to check both sides.
    QCoreApplication::processEvents();
    m_clock->advance(59s);
    EXPECT_FALSE(ran);
    m_clock->advance(1s);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(DataManagerRefreshTest, ATaskWaitingForTheMainThreadGivesUpWhenTheManagerEnds)
{
    QVXFritzDataManager &manager = makeManager();
    std::atomic<int> answer{-1};
    // Replaces the calls task with one that needs the main thread. The answer stays -1 until
    // runOnMainThread returns, then becomes 1 if the function ran and 0 if the task gave up.
    manager.refreshEntry(List::Calls).setTask([&] { answer = manager.runOnMainThread([] {}) ? 1 : 0; });
    manager.refreshCalls();
    // The main thread handles no events; ending the manager must not hang on the task.
    QThread::msleep(50);
    m_manager.reset();
    // A 0 instead of -1 also shows that the task had returned before the manager was gone, which
    // matters because it writes to a local variable of this test.
    EXPECT_EQ(answer.load(), 0);
}

} // namespace
