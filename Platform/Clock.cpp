/*
 * Supplies the process-wide clock and the system implementation of it on Qt timers and thread
 * sleeps. Clock::current creates the system clock on first demand and hands out shared ownership
 * under a mutex, so a caller keeps its clock alive even if install swaps it meanwhile. Timers made
 * by the system clock wrap a QTimer and need an event loop on their thread to fire.
 */
#include "Platform/Clock.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

QMutex installedMutex;
std::shared_ptr<Clock> installed;

// A QTimer that can be moved to fire once sooner or later and then resume its interval.
class SystemTimer final : public ClockTimer
{
public:
    explicit SystemTimer(std::function<void()> callback) : m_callback(std::move(callback))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
    }

    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        m_interval = interval;
        m_repeating = repeating;
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }

    void fireIn(std::chrono::milliseconds delay) override
    {
        // Remembers that the interval must be resumed: the QTimer becomes single-shot for this one
        // fire, and fired() turns it back. A one-shot timer has nothing to resume.
        m_rearm = m_repeating;
        m_timer.setSingleShot(true);
        m_timer.start(delay);
    }

    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    std::chrono::milliseconds interval() const override { return m_interval; }

private:
    void fired()
    {
        // Re-arming comes before the callback, so a stop, start or fireIn made inside the callback
        // has the last word.
        if (m_rearm) {
            m_rearm = false;
            m_timer.setSingleShot(false);
            m_timer.start(m_interval);
        }
        m_callback();
    }

    QTimer m_timer;
    std::function<void()> m_callback;
    std::chrono::milliseconds m_interval{0};
    bool m_repeating = false;
    bool m_rearm = false;
};

} // namespace

std::shared_ptr<Clock> Clock::current()
{
    QMutexLocker lock(&installedMutex);
    if (!installed)
        installed = std::make_shared<SystemClock>();
    return installed;
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    QMutexLocker lock(&installedMutex);
    // A null pointer leaves nothing installed, and the next current() then builds a fresh system
    // clock.
    installed = std::move(clock);
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::unique_ptr<ClockTimer> SystemClock::createTimer(std::function<void()> callback)
{
    return std::make_unique<SystemTimer>(std::move(callback));
}

void SystemClock::sleepFor(std::chrono::milliseconds duration) { QThread::msleep(duration.count()); }

bool Clock::sleepUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool> &stop)
{
    if (stop)
        return false;
    // This plain form notices a stop only after the whole sleep; SystemClock overrides it to react
    // sooner.
    sleepFor(duration);
    return !stop;
}

bool SystemClock::sleepUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool> &stop)
{
    // Short slices: a stop is seen within one of them, and no waker has to know the sleeper.
    constexpr std::chrono::milliseconds slice{20};
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!stop) {
        // Measured against a fixed end, so slices that overrun do not add up. The cast drops
        // fractions: 0.9 ms left counts as 0 and ends the sleep.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        QThread::msleep(std::min(left, slice).count());
    }
    return false;
}
