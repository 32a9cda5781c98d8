#pragma once

#include "Library/QVXSupportFiles/QVXCupsDebugLoggingKey.h"
#include "Platform/Result.h"
#include "Platform/UserDefaults.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Keeps the printing system's debug logging in step with the setting
// QVXCUPSDebugLogging. The setting's observer hands each new value to
// settingChanged(), which returns at once; the switch (a password prompt
// included) runs on a worker thread of its own, one after the other. When the
// switch is refused or fails, the setting goes back to what the printing system
// still does, and `report` hears why, in the user's language, on the worker
// thread. The value put back is not switched again.
class QVXCupsDebugLoggingSwitch
{
public:
    using Switch = std::function<VoidResult(bool on)>;
    using Report = std::function<void(const QString &reason)>;

    // `switcher` defaults to QVXSupportFiles::switchCupsDebugging.
    QVXCupsDebugLoggingSwitch(std::shared_ptr<UserDefaults> defaults, Report report, Switch switcher = {});
    // Waits for a switch under way; what was still queued is dropped.
    ~QVXCupsDebugLoggingSwitch();
    QVXCupsDebugLoggingSwitch(const QVXCupsDebugLoggingSwitch &) = delete;
    QVXCupsDebugLoggingSwitch &operator=(const QVXCupsDebugLoggingSwitch &) = delete;

    // The setting's new value, from its observer, on any thread.
    void settingChanged(bool on);

    // Until every value handed over has been dealt with; for tests.
    void waitUntilIdle();

private:
    void work();

    std::shared_ptr<UserDefaults> m_defaults;
    Report m_report;
    Switch m_switch;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<bool> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_inForce;   // what the printing system does, as far as we know
    bool m_requested; // the last value asked for
    std::thread m_worker;
};
