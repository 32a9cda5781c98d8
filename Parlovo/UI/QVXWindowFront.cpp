/*
 * Unminimizes, shows, raises and activates a window, keeping its maximized or full-screen state.
 */
#include "Parlovo/UI/QVXWindowFront.h"

#include <QWidget>

namespace QVXWindowFront {

void orderFront(QWidget &window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace QVXWindowFront
