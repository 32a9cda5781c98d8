#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The box model's repeating update timer. It lives and fires on the main
// thread; every operation may come from any thread and never waits for the
// main thread: from elsewhere it is handed over by a queued call, so a caller
// that holds a lock the main thread wants cannot deadlock.
class QVXFritzBoxUpdateTimer
{
public:
    // `fired` runs on the main thread.
    QVXFritzBoxUpdateTimer(std::chrono::milliseconds interval, std::function<void()> fired);
    ~QVXFritzBoxUpdateTimer();
    QVXFritzBoxUpdateTimer(const QVXFritzBoxUpdateTimer &) = delete;
    QVXFritzBoxUpdateTimer &operator=(const QVXFritzBoxUpdateTimer &) = delete;

    // Makes the timer if there is none and moves its next fire to `delay` from now.
    void startAndFireIn(std::chrono::milliseconds delay);
    // Moves the next fire of an existing timer; without one, nothing.
    void fireIn(std::chrono::milliseconds delay);
    // Drops the timer; a later startAndFireIn makes a new one.
    void drop();
    // Drops the timer for good: nothing makes it again.
    void invalidate();

    bool isInvalidated() const;
    // Whether a timer exists or is about to be made.
    bool exists() const;

private:
    struct Shared;
    void apply();
    std::shared_ptr<Shared> m_shared;
};
