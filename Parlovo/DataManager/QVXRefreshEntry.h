#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QVXBackgroundTasks;

// The guard of one list's refresh: at most one task at a time. request() takes
// the flag with an atomic test-and-set, so a request while the task runs is
// dropped and of two requests in a row only the first starts a task. The task
// runs on a thread of its own and the flag is cleared when it returns (work it
// queued elsewhere may go on; clear() lets such work release the flag again,
// as the end of the fax download job does).
//
// The list work plugs in its task with setTask(); without one a request only
// takes and releases the flag.
class QVXRefreshEntry
{
public:
    explicit QVXRefreshEntry(QString name);

    const QString &name() const { return m_name; }
    // Runs on the task's thread. Set before the first request.
    void setTask(std::function<void()> task);

    // Starts the task unless one is running; false when the request was dropped.
    bool request(QVXBackgroundTasks &tasks);
    bool isRunning() const { return m_state->running.test(); }
    void clear() { m_state->running.clear(); }

    // Test hook: runs on the task's thread before the task while the flag is
    // held, so a test can hold the task open (and count how many started).
    void setHoldForTesting(std::function<void()> hold);

private:
    struct State
    {
        std::atomic_flag running;
    };

    const QString m_name;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::function<void()> m_task;
    std::function<void()> m_hold;
};
