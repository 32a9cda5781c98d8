// CPU time of the software fax modem for one A4 page at fine resolution
// against the call time the page takes on the line. The modem runs on the
// backend's real-time job thread, so it must stay a small share of real time.
#include "Platform/Paths.h"
#include "tests/support/FaxReceiver.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/JobStore.h"
#include "wexmurefax/StatusLines.h"
#include "wexmurefax/TFax.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <ctime>

namespace {

// Counts only the CPU time of the calling thread: time spent asleep or on other threads does not
// show. Two seconds and 500,000,000 nanoseconds give 2.5.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void FaxModemOneA4Page(benchmark::State &state)
{
    TemporaryEnvironment environment;
    Paths::ensureFolder(Paths::sharedFaxFolder(), 0755);
    const StatusLines::Capture quiet;
    const QString document = environment.path() + QStringLiteral("/page.tiff");
    if (!FaxTestDocument::write(document, {FaxTestDocument::textPage(1)})) {
        state.SkipWithError("cannot write the page");
        return;
    }
    const FaxJobContext job{QStringLiteral("1"), {}, QStringLiteral("bench"), QStringLiteral("A4 page")};

    double modemSeconds = 0;
    double callSeconds = 0;
    int bitRate = 0;
    for (auto _ : state) {
        // Log, store and receiver are made anew for each iteration, but the job is the same one,
        // so its start page is removed before the fax is set up again.
        FaxLog log(job);
        JobStore store(job);
        store.removeJobStartPage();
        FaxReceiver receiver(environment.path() + QStringLiteral("/received.tiff"));

        double modem = 0;
        // Adds up the thread's CPU time around the modem's calls alone: set-up, each block sent or
        // received, and the finish. What the receiver does between those calls stays out of the
        // sum.
        auto timed = [&modem](auto &&work) {
            const double start = threadCpuSeconds();
            work();
            modem += threadCpuSeconds() - start;
        };
        std::unique_ptr<TFax> fax;
        timed([&] { fax = TFax::Fax_init(log, store, true, QFile::encodeName(document), "+49 30 1234567", "bench", 0); });
        // The last argument is 600 seconds' worth of samples at 8,000 a second, 4,800,000 in all.
        // The returned count divided by 8,000 is the length of the call.
        const qint64 samples = receiver.exchangeWith(
            {[&](uint8_t *bytes, int count) { timed([&] { fax->Fax_tx(bytes, count); }); },
             [&](const uint8_t *bytes, int count) { timed([&] { fax->Fax_rx(bytes, count); }); },
             [&] { return fax->phaseEDone(); }},
            8000 * 600);
        int result = 0;
        // Ownership moves into Fax_fini, so the fax must not be used after this.
        timed([&] { result = TFax::Fax_fini(std::move(fax)); });
        if (result != 0 || receiver.pagesReceived() != 1) {
            state.SkipWithError("the page did not get through");
            return;
        }
        // With UseManualTime this is the time reported for the iteration: the modem's CPU time,
        // not the wall time.
        state.SetIterationTime(modem);
        modemSeconds += modem;
        callSeconds += double(samples) / 8000.0;
        bitRate = receiver.bitRate();
    }
    state.counters["call_s"] = benchmark::Counter(callSeconds, benchmark::Counter::kAvgIterations);
    // A ratio of the two sums over all iterations: 0.6 seconds of modem work in a 60 second call
    // would be 1 percent.
    state.counters["modem_cpu_percent_of_call"] = 100.0 * modemSeconds / callSeconds;
    state.counters["bit_rate"] = bitRate;
}

} // namespace

BENCHMARK(FaxModemOneA4Page)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
