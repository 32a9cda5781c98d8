// One fax page sent by the fax call engine through the simulated box's remote
// CAPI to its fax answering station, the two in lock step over loopback TCP.
// The figure that matters: call time (8,000 samples a second) per second of
// wall time, which bounds how much of a real call the engine's loop may use.
#include "Platform/Paths.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/CapiFaxEngine.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/JobStore.h"
#include "wexmurefax/StatusLines.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

void BM_FaxPageThroughTheBox(benchmark::State &state)
{
    TemporaryEnvironment environment;
    Paths::ensureFolder(Paths::sharedFaxFolder(), 0755);
    const StatusLines::Capture quiet;
    FakeBoxNetwork network;
    FakeBox *box = network.addFixtureBox(QStringLiteral("faxstation")).value();
    network.applyToNetworkTargets();

    CapiConnectionSettings settings;
    settings.controller = 1;
    settings.capiHost = box->address().toString();
    settings.localStationIdentifier = "+49 30 1234567";
    settings.destinationNumber = "0301234567";
    settings.fileToSend = environment.path() + QStringLiteral("/page.tiff");
    if (!FaxTestDocument::write(settings.fileToSend, {FaxTestDocument::textPage(1)})) {
        state.SkipWithError("cannot write the page");
        return;
    }
    const FaxJobContext job{QStringLiteral("1"), {}, QStringLiteral("bench"), QStringLiteral("A4 page")};
    FaxLog log(job);
    JobStore store(job);

    double callSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        store.removeJobStartPage();
        QElapsedTimer wall;
        wall.start();
        if (transmit_fax(settings, log, store) != 0) {
            state.SkipWithError("the fax did not go through");
            return;
        }
        wallSeconds += double(wall.nsecsElapsed()) / 1e9;
        callSeconds += double(box->service<CapiPeerService>()->calls().last().audioFromClient.size()) / 8000.0;
    }
    state.counters["call_s_per_page"] = callSeconds / double(state.iterations());
    state.counters["call_s_per_wall_s"] = callSeconds / wallSeconds;
}
BENCHMARK(BM_FaxPageThroughTheBox)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
