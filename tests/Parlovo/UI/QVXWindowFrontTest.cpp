/*
 * Checks that bringing a window to the front also shows it when it was hidden or minimized before.
 */
#include "Parlovo/UI/QVXWindowFront.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowFront, AHiddenOrMinimizedWindowComesBackShown)
{
    QWidget window;
    QVXWindowFront::orderFront(window);
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    QVXWindowFront::orderFront(window);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
