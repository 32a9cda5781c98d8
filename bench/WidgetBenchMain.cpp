// The main of benchmarks of windows: a widgets application, offscreen unless
// a platform is named, and every connection held to loopback addresses.
#include "bench/BenchMain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QApplication>(argc, argv);
}
