#pragma once

// Notices the system waking from sleep: logind's PrepareForSleep(false), sent on
// the system bus by org.freedesktop.login1 itself, posts
// QVXWorkspaceDidWakeNotification (NotificationCenter.h) on the default center,
// on the main thread. Code that reacts to waking observes that notification and
// so needs no bus. Without a system bus (containers, CI) the watcher logs once
// and never fires.
namespace SleepWatcher {

// Starts watching, once per process; later calls do nothing.
void start();
bool isWatching();

// What a wake does, on the calling thread; tests call it to act as if the system had woken.
void reportWake();

} // namespace SleepWatcher
