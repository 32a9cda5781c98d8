#include "Platform/Clock.h"
#include "tests/support/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ManualClock, DrivesTimersInDueOrder)
{
    auto clock = std::make_shared<ManualClock>();
    const QDateTime start = clock->now();
    QStringList fired;
    auto repeating = clock->createTimer([&] { fired.append(QStringLiteral("update@%1").arg(start.secsTo(clock->now()))); });
    auto once = clock->createTimer([&] { fired.append(QStringLiteral("once@%1").arg(start.secsTo(clock->now()))); });

    repeating->start(900s, true);
    repeating->fireIn(2s);
    once->start(5s, false);
    EXPECT_EQ(clock->nextFireIn(), 2s);

    clock->advance(1805s);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("update@2"), QStringLiteral("once@5"), QStringLiteral("update@902"),
                                  QStringLiteral("update@1802")}));
    EXPECT_EQ(start.secsTo(clock->now()), 1805);
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(repeating->isActive());
    EXPECT_EQ(repeating->interval(), 900s);
}

TEST(ManualClock, StoppedTimerStaysQuietAndSleepsAreRecorded)
{
    auto clock = std::make_shared<ManualClock>();
    int fired = 0;
    auto timer = clock->createTimer([&] { ++fired; });
    timer->start(1s, true);
    timer->stop();
    clock->advance(10s);
    EXPECT_EQ(fired, 0);

    const QDateTime before = clock->now();
    clock->sleepFor(1500ms);
    clock->sleepFor(1s);
    EXPECT_EQ(clock->sleeps(), (QList<std::chrono::milliseconds>{1500ms, 1000ms}));
    EXPECT_EQ(before.msecsTo(clock->now()), 2500);
}

TEST(ManualClock, TimerRestartedFromItsCallback)
{
    auto clock = std::make_shared<ManualClock>();
    QList<qint64> at;
    const QDateTime start = clock->now();
    std::unique_ptr<ClockTimer> timer;
    std::chrono::milliseconds backoff = 1s;
    timer = clock->createTimer([&] {
        at.append(start.msecsTo(clock->now()));
        backoff = std::min(backoff * 2, std::chrono::milliseconds(8s));
        timer->start(backoff, false);
    });
    timer->start(backoff, false);
    clock->advance(30s);
    EXPECT_EQ(at, (QList<qint64>{1000, 3000, 7000, 15000, 23000}));
}

TEST(ClockInstallation, CurrentClockCanBeReplaced)
{
    auto manual = std::make_shared<ManualClock>();
    Clock::install(manual);
    EXPECT_EQ(Clock::current()->now(), manual->now());
    Clock::install(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock *>(Clock::current().get()), nullptr);
}

TEST(SystemClock, TimerMovedEarlierThenResumesItsInterval)
{
    SystemClock clock;
    int fired = 0;
    auto timer = clock.createTimer([&] { ++fired; });
    timer->start(3600s, true);
    timer->fireIn(10ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3600s);
    timer->stop();
    EXPECT_FALSE(timer->isActive());
}
