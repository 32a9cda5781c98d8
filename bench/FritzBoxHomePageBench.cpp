// How long reading a box's home page takes: model name and firmware of a page of
// the given size, found at its end (the worst case for the patterns).
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"

#include <benchmark/benchmark.h>

namespace {

QString homePage(qsizetype bytes)
{
    QString page = QStringLiteral("<html><head><title>FRITZ!Box</title></head><body>\n");
    const QString row = QStringLiteral("<tr><td class=\"c1\">Internet</td><td>verbunden seit 12.03.14</td></tr>\n");
    while (page.size() < bytes)
        page += row;
    page += QStringLiteral("<table class=\"tProdukt\"><tr><td>FRITZ!Box Fon WLAN 7390</td></tr></table>\n"
                           "<p>Telefonie</p><p>Firmware-Version 84.05.50</p></body></html>\n");
    return page;
}

void BM_ReadHomePage(benchmark::State &state)
{
    const QString page = homePage(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVXFritzBoxHomePage::modelName(page));
        benchmark::DoNotOptimize(QVXFritzBoxHomePage::firmware(page));
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ReadHomePage)->Arg(16 * 1024)->Arg(256 * 1024);

// A page without the product table: the second pattern has to run too.
void BM_ReadHomePageWithoutProductTable(benchmark::State &state)
{
    QString page = homePage(state.range(0));
    page.replace(QStringLiteral("tProdukt"), QStringLiteral("tOther"));
    page.replace(QStringLiteral("Firmware-Version"), QStringLiteral("FRITZ!Box, Firmware-Version"));
    for (auto _ : state)
        benchmark::DoNotOptimize(QVXFritzBoxHomePage::modelName(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ReadHomePageWithoutProductTable)->Arg(256 * 1024);

} // namespace

BENCHMARK_MAIN();
