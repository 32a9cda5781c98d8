// The main of benchmarks that run the simulated box: a Qt application for its
// services, and every connection held to loopback addresses.
#include "Platform/NetworkTargets.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    NetworkTargets::setLoopbackOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
