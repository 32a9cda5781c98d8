#pragma once

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorDelegate.h"
#include "Parlovo/Scripting/CallScriptCommands.h"
#include "Parlovo/Scripting/ScriptWatchdog.h"
#include "Platform/SystemAudio.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class CallScriptWorker;

// Runs the user's call scripts for every report of the call monitor. One runner
// serves the application: every monitor gets the same one, so a script that
// acted on a call's ring also hears its end from the next monitor.
//
// Reports are queued to one worker thread and run there one after another, in
// the order they were handed over; handing over returns at once. A load of a
// script or a call of its handler that runs past the time limit is interrupted
// and logged, and the next script goes on. The scripts' commands to the
// application are carried out on the main thread, in order, and never waited
// for: nothing on the worker waits for the main thread.
//
// Make, configure and delete the runner on the main thread.
class CallScriptRunner final : public QVXFritzMonitorCallScripts
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeLimit{10000};

    struct Options
    {
        std::chrono::milliseconds timeLimit = DefaultTimeLimit;
        std::chrono::milliseconds audioTimeout = SystemAudio::DefaultTimeout;
    };

    CallScriptRunner();
    explicit CallScriptRunner(Options options);
    ~CallScriptRunner() override;
    CallScriptRunner(const CallScriptRunner &) = delete;
    CallScriptRunner &operator=(const CallScriptRunner &) = delete;

    // From any thread; returns at once.
    void runScriptsForConnection(const QVariantMap &connection) override;
    QStringList monitorActionsInstalled() const override;

    // Where `application.dial` and `application.log` go; nullptr: nowhere (logged).
    void setCommands(std::shared_ptr<CallScriptCommands> commands) { m_commands = std::move(commands); }

    // Waits until every report handed over so far has been run; false when the
    // time-out came first. Never waits for the main thread.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    void give(const CallScriptCommand &command);
    void carryOut(const CallScriptCommand &command);
    void finishedOne();

    ScriptWatchdog m_watchdog;
    SystemAudio m_audio;
    std::atomic<bool> m_stopping{false};
    std::shared_ptr<CallScriptCommands> m_commands;
    // Receives the scripts' commands on the main thread.
    std::unique_ptr<QObject> m_mainThread;

    std::mutex m_countMutex;
    std::condition_variable m_countChanged;
    quint64 m_handedOver = 0;
    quint64 m_finished = 0;

    QThread m_thread;
    CallScriptWorker *m_worker = nullptr;
};
