/*
 * Carries wanted on/off values from the caller's thread to one worker thread, which runs the slow
 * switch without holding the mutex. The queue, the flags and the two remembered values are shared
 * under m_mutex, and one condition variable wakes both the worker and waitUntilIdle(). A failed
 * switch puts the stored setting back and reports the reason.
 */
#include "Library/QVXSupportFiles/QVXCupsDebugLoggingSwitch.h"

#include "Library/QVXSupportFiles/QVXSupportFiles.h"
#include "Platform/Localized.h"

QVXCupsDebugLoggingSwitch::QVXCupsDebugLoggingSwitch(std::shared_ptr<UserDefaults> defaults, Report report, Switch switcher)
    : m_defaults(std::move(defaults)), m_report(std::move(report)),
      m_switch(switcher ? std::move(switcher) : Switch([](bool on) { return QVXSupportFiles::switchCupsDebugging(on); })),
      m_inForce(m_defaults->boolValue(QVXCUPSDebugLoggingKey)), m_requested(m_inForce)
{
    // Started last, since work() uses the members set up above.
    m_worker = std::thread([this] { work(); });
}

QVXCupsDebugLoggingSwitch::~QVXCupsDebugLoggingSwitch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    m_worker.join();
}

void QVXCupsDebugLoggingSwitch::settingChanged(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        // Compared with the last request, not with what is in force: off, asked for while on is
        // still being switched, is queued too.
        if (on == m_requested || m_stopping)
            return;
        m_requested = on;
        m_queue.push_back(on);
    }
    m_changed.notify_all();
}

void QVXCupsDebugLoggingSwitch::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void QVXCupsDebugLoggingSwitch::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const bool on = m_queue.front();
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        const VoidResult switched = m_switch(on);
        lock.lock();
        if (switched.ok()) {
            m_inForce = on;
        } else {
            // Back to what the printing system does; what was queued after it is moot.
            m_requested = m_inForce;
            m_queue.clear();
            const bool inForce = m_inForce;
            // Unlocked, because setValue() can lead to settingChanged(), which takes this mutex;
            // the value then equals m_requested and is ignored.
            lock.unlock();
            m_defaults->setValue(QVXCUPSDebugLoggingKey, inForce);
            m_report(Localized::format(on ? QStringLiteral("CupsDebugLoggingNotOn") : QStringLiteral("CupsDebugLoggingNotOff"),
                                       {switched.error().localizedDescription()}));
            lock.lock();
        }
        m_busy = false;
        m_changed.notify_all();
    }
}
