/*
 * Stops overlong scripts from a second thread. A Watch registers its engine with a deadline, run()
 * interrupts that engine if the deadline passes first, and finish() takes the engine back. The
 * mutex guards this shared state, and each change of watch or request to quit wakes the thread.
 */
#include "Parlovo/Scripting/ScriptWatchdog.h"

#include <QJSEngine>

// The thread is the last member declared, so everything run() uses exists before it starts.
ScriptWatchdog::ScriptWatchdog(std::chrono::milliseconds limit) : m_limit(limit), m_thread([this] { run(); }) {}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ScriptWatchdog::interruptForGood()
{
    const std::lock_guard lock(m_mutex);
    m_forGood = true;
    if (m_engine) {
        m_engine->setInterrupted(true);
        m_interrupted = true;
    }
}

void ScriptWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // No deadline to wait for: nothing is watched, or the engine has been interrupted already.
        if (!m_engine || m_interrupted) {
            m_changed.wait(lock);
            continue;
        }
        const std::uint64_t watched = m_watchNumber;
        // False only if the deadline passed with the same watch running. The number tells apart
        // two watches of one engine.
        const bool changed = m_changed.wait_until(lock, m_deadline, [&] { return m_quit || m_watchNumber != watched; });
        if (!changed) {
            m_engine->setInterrupted(true);
            m_interrupted = true;
        }
    }
}

ScriptWatchdog::Watch::Watch(ScriptWatchdog &watchdog, QJSEngine &engine) : m_watchdog(watchdog), m_engine(engine)
{
    {
        const std::lock_guard lock(watchdog.m_mutex);
        watchdog.m_engine = &engine;
        watchdog.m_deadline = std::chrono::steady_clock::now() + watchdog.m_limit;
        ++watchdog.m_watchNumber;
        // After interruptForGood() a new watch starts out interrupted.
        watchdog.m_interrupted = watchdog.m_forGood;
        if (watchdog.m_forGood)
            engine.setInterrupted(true);
    }
    watchdog.m_changed.notify_all();
}

ScriptWatchdog::Watch::~Watch() { finish(); }

bool ScriptWatchdog::Watch::finish()
{
    // The destructor calls this again; a second pass could end a later watch.
    if (m_finished)
        return m_interrupted;
    m_finished = true;
    {
        const std::lock_guard lock(m_watchdog.m_mutex);
        m_interrupted = m_watchdog.m_interrupted;
        m_watchdog.m_engine = nullptr;
        m_watchdog.m_interrupted = false;
        ++m_watchdog.m_watchNumber;
    }
    m_watchdog.m_changed.notify_all();
    // Out of the watchdog's reach now, so it cannot interrupt the engine again.
    m_engine.setInterrupted(false);
    return m_interrupted;
}
