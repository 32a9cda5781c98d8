// The main of benchmarks that paint without windows: a GUI application,
// offscreen unless a platform is named, and every connection held to loopback
// addresses.
#include "bench/BenchMain.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QGuiApplication>(argc, argv);
}
