#pragma once

#include <functional>
#include <memory>

// Hands work from a background thread to the main thread and waits for it to
// run there, as the list work does with every change to the store. The main
// thread never waits for the background thread, so the two cannot deadlock;
// and once the application has begun to quit (or this object has been closed)
// a waiting call gives up and the work no longer runs, so no background thread
// hangs on a main thread that has stopped handling events.
//
// Make one on the main thread for each owner of background work; its calls are
// safe from any thread.
class MainThreadWork
{
public:
    MainThreadWork();
    // Closes (see close()).
    ~MainThreadWork();
    MainThreadWork(const MainThreadWork &) = delete;
    MainThreadWork &operator=(const MainThreadWork &) = delete;

    // Runs `work` on the main thread and waits until it has run: true. False
    // when it will not run because quitting has begun or close() was called
    // (before or while waiting). On the main thread the work runs at once.
    bool run(const std::function<void()> &work) const;
    // Hands `work` to the main thread without waiting; it is dropped when it
    // comes due after quitting has begun or after close().
    void post(std::function<void()> work) const;

    // Gives up every waiting call and refuses later ones.
    void close();
    bool isClosed() const;

    // The application has begun to quit: every MainThreadWork gives up. Called
    // by QCoreApplication::aboutToQuit too; for tests and the shutdown path.
    static void beginQuit();
    static bool hasQuitBegun();
    // Forgets beginQuit(); for tests that quit more than once per process.
    static void resetQuitForTesting();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
