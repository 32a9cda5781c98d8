#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

// Waits in a running event loop, not by sleeping between short turns of it
// (as QTest::qWaitFor does): the web engine's work is driven by the loop's
// events and timers, and sleeping in between slows each page by seconds.
inline bool waitInEventLoop(const std::function<bool()> &condition,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return condition();
}

// Lets the event loop run for a while.
inline void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}
