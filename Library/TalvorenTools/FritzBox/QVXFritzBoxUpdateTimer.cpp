/*
 * Callers on any thread record what they want in a mutex-guarded shared state, and one apply step
 * then makes the real timer match it. That step runs directly when the caller is on the main
 * thread, and otherwise as a queued call that holds its own reference to the state. It reads the
 * state as it stands when it runs, not as it was when queued, so requests made in quick succession
 * settle on the latest one.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxUpdateTimer.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <optional>

// What callers want, and the timer itself, which only the main thread touches.
struct QVXFritzBoxUpdateTimer::Shared
{
    std::chrono::milliseconds interval;
    std::function<void()> fired;

    mutable QMutex mutex;
    bool wanted = false;
    bool invalidated = false;
    std::optional<std::chrono::milliseconds> pendingFireIn;

    std::unique_ptr<ClockTimer> timer; // main thread only

    // Brings the timer in line with what is wanted; main thread.
    void apply()
    {
        // The request is copied under the lock and acted on after the lock is released, so the
        // timer is never made, moved or destroyed while the mutex is held.
        bool keep = false;
        std::optional<std::chrono::milliseconds> delay;
        {
            QMutexLocker lock(&mutex);
            keep = wanted && !invalidated;
            // Taking the delay out applies it once. If fireIn(5 s) and fireIn(1 s) are both queued
            // before the main thread gets to them, the first apply moves the timer to 1 s and the
            // second finds no delay.
            delay = std::exchange(pendingFireIn, std::nullopt);
        }
        if (!keep) {
            timer.reset();
            return;
        }
        if (!timer) {
            timer = Clock::current()->createTimer(fired);
            timer->start(interval, true);
        }
        if (delay)
            timer->fireIn(*delay);
    }
};

namespace {

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no event loop to queue to, so the calling thread
    // counts as the main thread.
    return !application || QThread::currentThread() == application->thread();
}

} // namespace

QVXFritzBoxUpdateTimer::QVXFritzBoxUpdateTimer(std::chrono::milliseconds interval, std::function<void()> fired)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->interval = interval;
    m_shared->fired = std::move(fired);
}

QVXFritzBoxUpdateTimer::~QVXFritzBoxUpdateTimer()
{
    invalidate();
}

void QVXFritzBoxUpdateTimer::startAndFireIn(std::chrono::milliseconds delay)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->invalidated)
            return;
        m_shared->wanted = true;
        m_shared->pendingFireIn = delay;
    }
    apply();
}

void QVXFritzBoxUpdateTimer::fireIn(std::chrono::milliseconds delay)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        if (!m_shared->wanted || m_shared->invalidated)
            return;
        m_shared->pendingFireIn = delay;
    }
    apply();
}

void QVXFritzBoxUpdateTimer::drop()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->wanted = false;
        m_shared->pendingFireIn.reset();
    }
    apply();
}

void QVXFritzBoxUpdateTimer::invalidate()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        // Nothing sets this flag back, which is why startAndFireIn checks it before it records a
        // request.
        m_shared->invalidated = true;
        m_shared->wanted = false;
    }
    apply();
}

bool QVXFritzBoxUpdateTimer::isInvalidated() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->invalidated;
}

bool QVXFritzBoxUpdateTimer::exists() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->wanted && !m_shared->invalidated;
}

void QVXFritzBoxUpdateTimer::apply()
{
    if (onMainThread()) {
        m_shared->apply();
        return;
    }
    // The shared state outlives this object until the main thread has applied it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [shared = m_shared] { shared->apply(); }, Qt::QueuedConnection);
}
