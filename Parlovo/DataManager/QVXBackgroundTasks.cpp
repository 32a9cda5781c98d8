/*
 * Runs each task on a detached thread and counts it under m_mutex, so waiting for the count to
 * reach zero replaces joining.
 */
#include "Parlovo/DataManager/QVXBackgroundTasks.h"

#include <chrono>
#include <thread>

#include <pthread.h>

void QVXBackgroundTasks::start(const QString &name, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    std::thread([this, name, task = std::move(task)] {
        // Linux takes at most 15 bytes here: "refresh messages" becomes "refresh message".
        pthread_setname_np(pthread_self(), name.left(15).toUtf8().constData());
        task();
        // Notifying under the mutex keeps a waiter from returning and destroying m_ended too
        // early.
        std::lock_guard lock(m_mutex);
        --m_running;
        m_ended.notify_all();
    }).detach();
}

int QVXBackgroundTasks::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool QVXBackgroundTasks::waitForAll(int milliseconds) const
{
    std::unique_lock lock(m_mutex);
    if (milliseconds < 0) {
        m_ended.wait(lock, [this] { return m_running == 0; });
        return true;
    }
    return m_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_running == 0; });
}
