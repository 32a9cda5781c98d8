#pragma once

// Real-time scheduling for threads that carry call audio. Where the system
// refuses it (no privilege, no real-time budget) the thread runs at normal
// priority; that is logged once per process.
namespace RealTimeThread {

// Switches the calling thread to round-robin real-time scheduling at the
// policy's lowest priority; true when that took effect. Processes it starts
// do not inherit the priority.
bool raiseCurrentThread();

} // namespace RealTimeThread
