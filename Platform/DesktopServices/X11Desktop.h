#pragma once

class QWindow;

// What the X server offers beyond Qt's own calls. Every function does nothing
// (or answers false) on another platform (Wayland, offscreen).
namespace X11Desktop {

// Running on an X server.
bool available();
// A compositing manager runs on the window's screen, so translucent windows show as such.
bool compositorRunning();
// Shows the window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF), now and once it is mapped.
void showOnAllDesktops(QWindow *window);
// The X server's bell.
void bell();

} // namespace X11Desktop
