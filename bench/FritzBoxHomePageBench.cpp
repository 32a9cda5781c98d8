// How long reading a box's home page takes: model name and firmware of a page of
// the given size, found at its end (the worst case for the patterns).
#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"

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

// Pages made of places where a match could start, 100 KB each: read in one
// pass, as long as an ordinary page of that size.
void BM_ReadCraftedPage(benchmark::State &state)
{
    const QString pieces[] = {QStringLiteral("<table "), QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\""),
                              QStringLiteral("Firmware-Version "), QStringLiteral(">")};
    const QString &piece = pieces[state.range(0)];
    const QString page = piece.repeated(100 * 1024 / piece.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVXFritzBoxHomePage::modelName(page));
        benchmark::DoNotOptimize(QVXFritzBoxHomePage::firmware(page));
        benchmark::DoNotOptimize(QVXFritzBoxLogin::sessionIdOfPage(page));
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.SetLabel(piece.toStdString());
}
BENCHMARK(BM_ReadCraftedPage)->DenseRange(0, 3);

// HTML references in 400,000 "&", with and without a ";" at the end.
void BM_ReplaceHTMLEntitiesInAmpersands(benchmark::State &state)
{
    const QString text = QStringLiteral("&").repeated(400000) + (state.range(0) ? QStringLiteral(";") : QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(QVXStringAdditions::stringByReplacingHTMLEntities(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReplaceHTMLEntitiesInAmpersands)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
