/*
 * Turns requests for a piece of work into background tasks, with an atomic flag as the gate that
 * request() takes and the finished task releases.
 */
#include "Parlovo/DataManager/QVXRefreshEntry.h"

#include "Parlovo/DataManager/QVXBackgroundTasks.h"

QVXRefreshEntry::QVXRefreshEntry(QString name)
    : m_name(std::move(name))
{
}

void QVXRefreshEntry::setTask(std::function<void()> task)
{
    m_task = std::move(task);
}

void QVXRefreshEntry::setHoldForTesting(std::function<void()> hold)
{
    m_hold = std::move(hold);
}

bool QVXRefreshEntry::request(QVXBackgroundTasks &tasks)
{
    if (m_state->running.test_and_set())
        return false;
    // Captures the shared state and copies of both functions instead of `this`, so a running task
    // does not depend on the entry still existing.
    tasks.start(m_name, [state = m_state, hold = m_hold, task = m_task] {
        if (hold)
            hold();
        if (task)
            task();
        state->running.clear();
    });
    return true;
}
