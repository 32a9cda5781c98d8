/*
 * Counts the work in progress under one mutex, so that ending can turn newcomers away and wait for
 * the rest.
 */
#include "Parlovo/DataManager/QVXWorkLifetime.h"

bool QVXWorkLifetime::enter()
{
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return false;
    ++m_running;
    return true;
}

void QVXWorkLifetime::leave()
{
    std::lock_guard lock(m_mutex);
    --m_running;
    m_left.notify_all();
}

void QVXWorkLifetime::end()
{
    std::unique_lock lock(m_mutex);
    // Set under the lock enter() takes, so from here on the count can only fall. Guarded work must
    // not call end() itself: its own count would keep the wait from finishing.
    m_ended = true;
    m_left.wait(lock, [this] { return m_running == 0; });
}

std::function<void()> QVXWorkLifetime::guard(std::shared_ptr<QVXWorkLifetime> lifetime, std::function<void()> work)
{
    return [lifetime = std::move(lifetime), work = std::move(work)] {
        if (!lifetime->enter())
            return;
        work();
        lifetime->leave();
    };
}
