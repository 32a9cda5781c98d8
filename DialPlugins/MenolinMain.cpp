#include "DialPlugins/DialHelpers.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    // Run from a terminal or a script without a desktop, Menolin still opens what it is given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return DialHelpers::menolin(QGuiApplication::arguments().mid(1), *DesktopServices::current());
}
