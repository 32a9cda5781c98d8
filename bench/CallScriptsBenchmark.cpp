// A report through the call scripts' filters to the handler of a cached
// script, with five scripts installed and one enabled. The time runs from the
// hand-over to the end of the (empty) handler, so it bounds the time to the
// handler's entry from above.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/CallScriptRunner.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Writes five small scripts and stores one settings entry for each, keyed by the script's path.
// Returns false as soon as the folder, a file or the settings fail, and the benchmark is then
// skipped.
bool installScripts()
{
    const QString folder = MonitorActionsFolders::userFolder();
    if (!Paths::ensureFolder(folder).ok())
        return false;
    QVariantMap actions;
    for (int n = 1; n <= 5; ++n) {
        const QString path = folder + QStringLiteral("/script%1.js").arg(n);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("var calls = 0;\nfunction fritzBoxConnection(from, given) { calls++; }\n");
        // Only script3.js is stored as enabled; the other four are there to be filtered out.
        actions.insert(path, QVariantMap{{QVXMonitorActionEnabledKey, n == 3}});
    }
    return UserDefaults::standard()->setValue(QVXMonitorActionsKey, actions).ok();
}

void BM_ReportToCachedScriptsHandler(benchmark::State &state)
{
    // Declared before the runner, so it is destroyed after it and outlasts any work the runner
    // still has.
    TemporaryEnvironment environment;
    if (!installScripts()) {
        state.SkipWithError("the scripts could not be installed");
        return;
    }
    CallScriptRunner runner;
    // The same report is handed over in every iteration, so the timings differ only by what the
    // runner does with it.
    const QVariantMap report{{QVXFritzMonitorConnectionIDKey, QStringLiteral("0")},
                             {QVXFritzMonitorConnectionTypeKey, 0},
                             {QVXFritzMonitorRemoteNumberKey, QStringLiteral("0301234567")},
                             {QVXFritzMonitorLocalNumberKey, QStringLiteral("5551234")},
                             {QVXFritzMonitorConnectionChannelKey, QStringLiteral("SIP0")},
                             {QVXFritzMonitorEventDateKey, QStringLiteral("23.06.10 14:03:17")},
                             {QVXFritzMonitorRemoteInfoKey, QStringLiteral("0301234567")},
                             {QVXFritzMonitorAdditionalRemoteInfoKey, QString()}};
    // The first report loads the script into the cache.
    runner.runScriptsForConnection(report);
    // Without this wait the loading of the script would run into the first measurement.
    if (!runner.waitUntilIdle(std::chrono::seconds(10))) {
        state.SkipWithError("the first report did not finish");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        // One report is finished before the next is handed over, so no latency includes waiting
        // behind an earlier report.
        const Clock::time_point handedOver = Clock::now();
        runner.runScriptsForConnection(report);
        if (!runner.waitUntilIdle(std::chrono::seconds(10))) {
            state.SkipWithError("a report did not finish");
            return;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - handedOver).count());
    }
    // The lambda below picks values by position, which gives percentiles only in sorted order.
    std::sort(latencies.begin(), latencies.end());
    // With 2000 samples, 0.5 picks index 1000 and 0.99 picks index 1980, the lowest of the slowest
    // twenty. The minimum keeps a fraction of 1 on the last element. At least one sample is
    // needed, since size() - 1 wraps around on an empty vector.
    const auto at = [&](double fraction) {
        return latencies.at(std::min(latencies.size() - 1, static_cast<size_t>(fraction * latencies.size())));
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
}
// The fixed count gives the percentiles the same number of samples in each run.
BENCHMARK(BM_ReportToCachedScriptsHandler)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
