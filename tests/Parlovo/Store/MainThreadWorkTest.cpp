/*
 * Checks handing work from other threads to the main thread. run blocks its caller until the work
 * is done, or returns false once quitting or closing has begun, while post doesn't report back.
 * The quit state is static, so the fixture resets it after each test.
 */
#include "Parlovo/Store/MainThreadWork.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class MainThreadWorkTest : public ::testing::Test
{
protected:
    void TearDown() override { MainThreadWork::resetQuitForTesting(); }
};

TEST_F(MainThreadWorkTest, RunsOnTheMainThreadWhileTheCallerWaits)
{
    MainThreadWork work;
    QThread *ranOn = nullptr;
    std::atomic<bool> returned{false};
    bool answer = false;
    std::thread worker([&] {
        answer = work.run([&] { ranOn = QThread::currentThread(); });
        returned = true;
    });
    // Joining at once would deadlock, as the worker waits for this thread to handle events;
    // qWaitFor does so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    bool direct = false;
    // On the main thread itself the work runs directly, since nobody else could handle the event.
    EXPECT_TRUE(work.run([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST_F(MainThreadWorkTest, AWaitingCallGivesUpOnceQuittingHasBegunAndItsWorkNeverRuns)
{
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "close");
        MainThreadWork work;
        std::atomic<bool> ran{false};
        std::atomic<int> answer{-1};
        std::thread worker([&] { answer = work.run([&] { ran = true; }) ? 1 : 0; });
        // The main thread handles no events meanwhile, as while it shuts down.
        QThread::msleep(50);
        if (quit)
            MainThreadWork::beginQuit();
        else
            work.close();
        worker.join();
        EXPECT_EQ(answer.load(), 0);
        // Gives the abandoned work its chance to run, which it must not take.
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran.load());
        EXPECT_FALSE(work.run([&] { ran = true; }));
        work.post([&] { ran = true; });
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran.load());
        MainThreadWork::resetQuitForTesting();
    }
}

} // namespace
