#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a script that runs past its time limit. It watches from a thread
// of its own, since the thread running the script is the one stuck in it.
class ScriptWatchdog
{
public:
    explicit ScriptWatchdog(std::chrono::milliseconds limit);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog &) = delete;
    ScriptWatchdog &operator=(const ScriptWatchdog &) = delete;

    std::chrono::milliseconds limit() const { return m_limit; }

    // Watches one piece of work of `engine` (a load or a handler call) for as
    // long as it lives. One watch at a time.
    class Watch
    {
    public:
        Watch(ScriptWatchdog &watchdog, QJSEngine &engine);
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

        // Ends the watch and answers whether the engine was interrupted. The
        // engine runs normally again afterwards.
        bool finish();

    private:
        ScriptWatchdog &m_watchdog;
        QJSEngine &m_engine;
        bool m_finished = false;
        bool m_interrupted = false;
    };

    // Interrupts the work watched now and all that comes later (shutting down).
    void interruptForGood();

private:
    void run();

    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QJSEngine *m_engine = nullptr; // watched now
    std::chrono::steady_clock::time_point m_deadline;
    std::uint64_t m_watchNumber = 0;
    bool m_interrupted = false;
    bool m_forGood = false;
    bool m_quit = false;
    std::thread m_thread;
};
