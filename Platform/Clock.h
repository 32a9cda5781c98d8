#pragma once

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QObject;

// Time and timers for logic that tests must drive (session expiry, back-off,
// refresh delays). Production code asks Clock::current(); tests install a
// ManualClock and move time themselves.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;

    // Fires `interval` from now, then every `interval` when repeating.
    virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
    // Moves the next fire to `delay` from now; a repeating timer keeps its interval afterwards.
    virtual void fireIn(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual std::chrono::milliseconds interval() const = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // A timer whose callback runs on the thread that created it (its event loop),
    // or, on a manual clock, on the thread that advances time.
    virtual std::unique_ptr<ClockTimer> createTimer(std::function<void()> callback) = 0;
    // Blocks the calling thread; a manual clock records the request and moves time instead.
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
    // Sleeps as sleepFor does, but ends early once `stop` is set (another thread
    // ending the sleeper's work); false when it was set before or during the sleep.
    virtual bool sleepUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool> &stop);

    static std::shared_ptr<Clock> current();
    // Replaces the process's clock; nullptr restores the system clock.
    static void install(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> callback) override;
    void sleepFor(std::chrono::milliseconds duration) override;
    bool sleepUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool> &stop) override;
};
