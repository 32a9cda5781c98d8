#pragma once

#include "Platform/NetworkTargets.h"

#include <benchmark/benchmark.h>

struct NoBenchSetup
{
};

// Runs the benchmarks the command line names inside an application of type
// `Application`, every connection held to loopback addresses; a `Setup` made
// before they start stands for the whole run.
template <typename Application, typename Setup = NoBenchSetup>
int runBenchmarks(int argc, char **argv)
{
    Application application(argc, argv);
    NetworkTargets::setLoopbackOnly(true);
    [[maybe_unused]] const Setup setup{};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
