/*
 * Runs work on the application's thread for other threads, either waiting for it in run() or
 * leaving it queued in post(). The queued calls share ownership of State, so they can still see
 * that their owner was closed after the MainThreadWork itself is gone. One mutex guards the closed
 * flags, the start of a quit and the progress of each waiting call, and whatever can end a wait is
 * followed by a notify_all().
 */
#include "Parlovo/Store/MainThreadWork.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// One lock and condition for every waiter: a quit wakes them all at once.
std::mutex waitLock;
std::condition_variable waitCondition;
// Atomic so that hasQuitBegun() can read it without the lock. It is still written under waitLock,
// or a waiter could miss the change between testing its condition and falling asleep.
std::atomic<bool> quitBegun{false};

bool onMainThread()
{
    QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void watchForQuit()
{
    static std::once_flag once;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Reached only with an application present, so a call made too early does not use up the
    // once_flag.
    std::call_once(once, [application] {
        QObject::connect(application, &QCoreApplication::aboutToQuit, [] { MainThreadWork::beginQuit(); });
    });
}

} // namespace

struct MainThreadWork::State
{
    bool closed = false; // under waitLock
};

MainThreadWork::MainThreadWork()
    : m_state(std::make_shared<State>())
{
    if (onMainThread())
        watchForQuit();
}

MainThreadWork::~MainThreadWork()
{
    close();
}

bool MainThreadWork::run(const std::function<void()> &work) const
{
    if (hasQuitBegun() || isClosed())
        return false;
    if (onMainThread()) {
        // Queueing and waiting here would block the very thread that has to handle the event.
        work();
        return true;
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;

    struct Call
    {
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    // Shared because run() may give up and return before the queued call comes due, when its
    // locals no longer exist.
    auto call = std::make_shared<Call>();
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        application,
        [call, state, work] {
            {
                std::lock_guard lock(waitLock);
                // Testing and setting started under one lock leaves two outcomes: the caller gave
                // up and the work is skipped, or the work has started and the caller stays.
                if (call->abandoned || state->closed || quitBegun)
                    return;
                call->started = true;
            }
            // Called without the lock, since the work may itself use a MainThreadWork, whose
            // methods take waitLock.
            work();
            {
                std::lock_guard lock(waitLock);
                call->done = true;
            }
            waitCondition.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(waitLock);
    // Once the work has started it is waited for to its end: it may be changing
    // the store for this very caller.
    waitCondition.wait(lock, [&] { return call->done || (!call->started && (state->closed || quitBegun)); });
    if (call->done)
        return true;
    // Still under the lock. resetQuitForTesting() may clear quitBegun before the queued call comes
    // due, and this flag keeps the work from running after false was returned.
    call->abandoned = true;
    return false;
}

void MainThreadWork::post(std::function<void()> work) const
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || hasQuitBegun() || isClosed())
        return;
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        application,
        [state, work = std::move(work)] {
            {
                std::lock_guard lock(waitLock);
                if (state->closed || quitBegun)
                    return;
            }
            work();
        },
        Qt::QueuedConnection);
}

void MainThreadWork::close()
{
    {
        std::lock_guard lock(waitLock);
        m_state->closed = true;
    }
    waitCondition.notify_all();
}

bool MainThreadWork::isClosed() const
{
    // Takes waitLock, which is not recursive, so this must not be called with the lock held.
    std::lock_guard lock(waitLock);
    return m_state->closed;
}

void MainThreadWork::beginQuit()
{
    {
        std::lock_guard lock(waitLock);
        quitBegun = true;
    }
    waitCondition.notify_all();
}

bool MainThreadWork::hasQuitBegun()
{
    return quitBegun;
}

void MainThreadWork::resetQuitForTesting()
{
    std::lock_guard lock(waitLock);
    quitBegun = false;
}
