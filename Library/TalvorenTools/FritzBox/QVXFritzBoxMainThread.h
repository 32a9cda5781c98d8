#pragma once

#include <functional>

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

} // namespace QVXFritzBoxMainThread
