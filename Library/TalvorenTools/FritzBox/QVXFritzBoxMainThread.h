#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

// Hands work from the analysis thread to the main thread, where the records'
// observers and the user interface live. Calls handed over keep their order
// and the run scopes open where they were handed over (QVXFritzBoxRunScope).
namespace QVXFritzBoxMainThread {

bool isMainThread();
// Runs `work` on the main thread and waits for it; at once when called there
// (or when there is no application). The main thread must never wait for a
// lock the caller holds.
void run(const std::function<void()> &work);
// Hands `work` to the main thread and returns at once.
void post(std::function<void()> work);

// The same hand-over for an owner that may end before the application: once
// it is closed, work not yet run is dropped and every thread waiting on it
// returns, so the owner can wait for its threads on the main thread.
class Gate
{
public:
    Gate();
    // Closes.
    ~Gate();
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    // Main thread.
    void close();
    bool isClosed() const;

    // False when the gate closed before `work` ran.
    bool run(const std::function<void()> &work);
    void post(std::function<void()> work);

    // For work that completes later, from any thread but the main one: `start`
    // runs on the main thread and gets a `done` to call there once, when its
    // work is complete; it answers whether it started anything. Waits for
    // `done` up to `timeout`. True only when done was called; `done` may still
    // come after a false, and then does nothing.
    bool await(const std::function<bool(std::function<void()> done)> &start, std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace QVXFritzBoxMainThread
