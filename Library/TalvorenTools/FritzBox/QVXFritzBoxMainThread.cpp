/*
 * Moves closures from worker threads onto the thread of the Qt application object and reopens
 * there the run scopes that were open at the hand-over. The free functions queue on the
 * application object itself; a Gate queues on a context object of its own, so deleting that object
 * drops what is still queued. A thread that blocks on a Gate registers a Wait in the shared state,
 * and close() cancels the registered waits before it deletes the context. Where both mutexes are
 * held, the state's is taken first and the wait's second.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <list>

namespace QVXFritzBoxMainThread {

// Without an application any thread counts as the main one, so callers run their work in place
// instead of queueing it for an event loop.
bool isMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void run(const std::function<void()> &work)
{
    if (isMainThread()) {
        work();
        return;
    }
    // Taken on the calling thread, before the hand-over. The lambda may hold both by reference
    // because the blocking connection keeps this frame until it has returned.
    const QVXFritzBoxRunScope::Claims claims = QVXFritzBoxRunScope::current();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&work, &claims] {
            const QVXFritzBoxRunScope::Carried carried(claims);
            work();
        },
        Qt::BlockingQueuedConnection);
}

void post(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        work();
        return;
    }
    // Work and claims are moved into the closure, since the caller's frame may be gone when it
    // runs. A call from the main thread is queued too and does not run in place.
    QMetaObject::invokeMethod(
        application,
        [work = std::move(work), claims = QVXFritzBoxRunScope::current()] {
            const QVXFritzBoxRunScope::Carried carried(claims);
            work();
        },
        Qt::QueuedConnection);
}

namespace {

// One thread's wait, ended early when the gate closes.
struct Wait
{
    QMutex mutex;
    QWaitCondition condition;
    bool finished = false;
    bool cancelled = false;

    void finish()
    {
        QMutexLocker lock(&mutex);
        finished = true;
        condition.wakeAll();
    }
    void cancel()
    {
        QMutexLocker lock(&mutex);
        cancelled = true;
        condition.wakeAll();
    }
    bool isCancelled()
    {
        QMutexLocker lock(&mutex);
        return cancelled;
    }
    // True when finished.
    bool wait(QDeadlineTimer deadline)
    {
        QMutexLocker lock(&mutex);
        // The flags are tested under the mutex, so a finish() or cancel() that came before the
        // wait is not missed, and a spurious wake-up waits again until the same deadline.
        while (!finished && !cancelled) {
            if (!condition.wait(&mutex, deadline))
                break;
        }
        // A wait that was both finished and cancelled counts as finished.
        return finished;
    }
};

} // namespace

struct Gate::State
{
    // Guards the closed flag, the context and the list of waits.
    QMutex mutex;
    bool closed = false;
    // Posted work goes with it when the gate closes; it lives on the main thread.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::list<std::shared_ptr<Wait>> waits;

    // Under the mutex, with an application. False when closed.
    bool dispatch(std::function<void()> work)
    {
        // Also protects the next call: after closing, the context is null.
        if (closed)
            return false;
        QMetaObject::invokeMethod(
            context.get(),
            [work = std::move(work), claims = QVXFritzBoxRunScope::current()] {
                const QVXFritzBoxRunScope::Carried carried(claims);
                work();
            },
            Qt::QueuedConnection);
        return true;
    }

    // The caller holds the mutex; untrack() takes it itself.
    std::shared_ptr<Wait> track()
    {
        auto wait = std::make_shared<Wait>();
        waits.push_back(wait);
        return wait;
    }

    void untrack(const std::shared_ptr<Wait> &wait)
    {
        QMutexLocker lock(&mutex);
        waits.remove(wait);
    }
};

Gate::Gate() : m_state(std::make_shared<State>())
{
    // An object can only be pushed to another thread from the one it lives in, so this is done
    // here, by the thread that created it.
    if (QCoreApplication *application = QCoreApplication::instance())
        m_state->context->moveToThread(application->thread());
}

Gate::~Gate()
{
    close();
}

void Gate::close()
{
    // Receives the context so that it is deleted after the mutex is released: the dropped closures
    // are destroyed with it, and a destructor that called back into the gate would otherwise lock
    // the mutex twice.
    std::unique_ptr<QObject> context;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->closed)
            return;
        m_state->closed = true;
        for (const std::shared_ptr<Wait> &wait : m_state->waits)
            wait->cancel();
        context = std::move(m_state->context);
    }
    // Work posted and not yet run goes with its context.
    context.reset();
}

bool Gate::isClosed() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->closed;
}

bool Gate::run(const std::function<void()> &work)
{
    if (isMainThread()) {
        if (isClosed())
            return false;
        work();
        return true;
    }
    std::shared_ptr<Wait> wait;
    {
        QMutexLocker lock(&m_state->mutex);
        wait = m_state->track();
        // The caller waits below, so `work` and what it refers to outlive the call.
        if (!m_state->dispatch([wait, &work] {
                // After a cancellation the caller has returned and the reference to its work is
                // dangling, so the wait is asked before the work is touched.
                if (wait->isCancelled())
                    return;
                work();
                wait->finish();
            })) {
            // Removed directly, because untrack() would lock the mutex already held here.
            m_state->waits.remove(wait);
            return false;
        }
    }
    const bool finished = wait->wait(QDeadlineTimer(QDeadlineTimer::Forever));
    m_state->untrack(wait);
    return finished;
}

void Gate::post(std::function<void()> work)
{
    if (!QCoreApplication::instance()) {
        if (!isClosed())
            work();
        return;
    }
    QMutexLocker lock(&m_state->mutex);
    // The answer is ignored: on a closed gate the work is silently dropped.
    m_state->dispatch(std::move(work));
}

bool Gate::await(const std::function<bool(std::function<void()> done)> &start, std::chrono::milliseconds timeout)
{
    Q_ASSERT(!isMainThread()); // the main thread would wait for itself
    std::shared_ptr<Wait> wait;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->closed)
            return false;
        // Registered before the start is handed over, so closing the gate at any moment from here
        // on also ends this wait. run() registers a second one for the start itself.
        wait = m_state->track();
    }
    bool started = false;
    // The done closure shares ownership of the wait, so a late call after a time-out still finds a
    // living object.
    const bool ran = run([&] { started = start([wait] { wait->finish(); }); });
    // The timeout begins only once the start has returned; time spent queued for the main thread
    // does not count.
    const bool finished = ran && started && wait->wait(QDeadlineTimer(timeout));
    m_state->untrack(wait);
    return finished;
}

} // namespace QVXFritzBoxMainThread
