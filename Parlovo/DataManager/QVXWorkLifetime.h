#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The background work of one object of the list work (a synchronisation):
// work may begin only while the object lives, and the object's end waits for
// the work that has begun. Work that waits for the main thread meanwhile must
// give up (its MainThreadWork closed first), so the wait cannot deadlock.
// Share it (std::shared_ptr) with every task; safe from any thread.
class QVXWorkLifetime
{
public:
    // False once end() was called: the work must not begin.
    bool enter();
    void leave();
    // Refuses further work and waits until all work that entered has left.
    void end();

    // `work` wrapped to run only while the lifetime lets it begin, counted while it runs.
    static std::function<void()> guard(std::shared_ptr<QVXWorkLifetime> lifetime, std::function<void()> work);

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    int m_running = 0;
    bool m_ended = false;
};
