#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

// Background tasks of the data manager, each on a thread of its own. The
// owner never waits for them in normal work; waitForAll() is for its end and
// for tests.
class QVXBackgroundTasks
{
public:
    QVXBackgroundTasks() = default;
    QVXBackgroundTasks(const QVXBackgroundTasks &) = delete;
    QVXBackgroundTasks &operator=(const QVXBackgroundTasks &) = delete;

    void start(const QString &name, std::function<void()> task);
    int running() const;
    // True when every task has ended within the time (a negative one waits for ever).
    bool waitForAll(int milliseconds) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    int m_running = 0;
};
