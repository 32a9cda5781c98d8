#pragma once

// Ends the program's event loop as its own Quit does when it gets SIGTERM,
// SIGINT or SIGHUP (the session ending, Ctrl-C, the terminal going away): the
// signal handler writes one byte to a socket pair, and the event loop, reading
// it, quits the application. Call once, on the main thread, with the
// application object made.
namespace QuitOnSignals {

void install();

} // namespace QuitOnSignals
