/*
 * Moves work between two threads through their event queues. A report is counted and posted to the
 * worker, which runs the scripts and then counts it as finished; a command given on the way is
 * posted back to an object on the application's thread and carried out there. The two counters,
 * guarded by one mutex, let waitUntilIdle see how far the worker has come.
 */
#include "Parlovo/Scripting/CallScriptRunner.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/CallScriptWorker.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Platform/Log.h"

#include <QCoreApplication>

CallScriptRunner::CallScriptRunner() : CallScriptRunner(Options{}) {}

CallScriptRunner::CallScriptRunner(Options options)
    : m_watchdog(options.timeLimit), m_audio(options.audioTimeout), m_mainThread(std::make_unique<QObject>())
{
    if (QCoreApplication *application = QCoreApplication::instance())
        m_mainThread->moveToThread(application->thread());
    m_worker = new CallScriptWorker({m_watchdog, m_audio, [this](const CallScriptCommand &command) { give(command); }},
                                    m_stopping);
    m_worker->moveToThread(&m_thread);
    // The worker and its engines are deleted on the worker thread as it ends.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("call scripts"));
    m_thread.start();
}

CallScriptRunner::~CallScriptRunner()
{
    // Reports still queued are dropped; a script running now is interrupted.
    m_stopping = true;
    m_watchdog.interruptForGood();
    // quit and wait come last but before the members go, because the worker still uses the
    // watchdog, the audio and the counters until its thread has ended.
    m_thread.quit();
    m_thread.wait();
}

void CallScriptRunner::runScriptsForConnection(const QVariantMap &connection)
{
    {
        // Counted before posting, so m_finished cannot overtake m_handedOver.
        const std::lock_guard lock(m_countMutex);
        ++m_handedOver;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [this, connection] {
            m_worker->run(connection);
            finishedOne();
        },
        Qt::QueuedConnection);
}

QStringList CallScriptRunner::monitorActionsInstalled() const { return MonitorActionsFolders::installedScripts(); }

bool CallScriptRunner::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_countMutex);
    // The target is fixed on entry: with 5 handed over and 3 finished it waits for 5, and a sixth
    // report does not prolong it.
    const quint64 target = m_handedOver;
    return m_countChanged.wait_for(lock, timeout, [&] { return m_finished >= target; });
}

void CallScriptRunner::finishedOne()
{
    {
        const std::lock_guard lock(m_countMutex);
        ++m_finished;
    }
    m_countChanged.notify_all();
}

void CallScriptRunner::give(const CallScriptCommand &command)
{
    // With m_mainThread as context, commands still queued are discarded when that object is
    // deleted, so none reaches a deleted runner.
    QMetaObject::invokeMethod(m_mainThread.get(), [this, command] { carryOut(command); }, Qt::QueuedConnection);
}

void CallScriptRunner::carryOut(const CallScriptCommand &command)
{
    if (!m_commands) {
        Log::info(QVXFritzMonitorLogTag,
                  QStringLiteral("no application to carry out the command of script %1").arg(command.scriptPath));
        return;
    }
    switch (command.kind) {
    case CallScriptCommand::Kind::Dial:
        m_commands->dial(command.text);
        break;
    case CallScriptCommand::Kind::Log:
        m_commands->log(command.text);
        break;
    }
}
