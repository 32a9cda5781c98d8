// The main of benchmarks without windows (the simulated box's among them): a Qt
// application for the event loop and the services, and every connection held
// to loopback addresses.
#include "bench/BenchMain.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
