#pragma once

#include "Platform/NetworkTargets.h"

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line names inside an application of type
// `Application`, every connection held to loopback addresses.
template <typename Application>
int runBenchmarks(int argc, char **argv)
{
    Application application(argc, argv);
    NetworkTargets::setLoopbackOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
