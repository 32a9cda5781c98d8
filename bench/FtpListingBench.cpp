// How fast a LIST answer becomes RemoteFiles: a fax folder of a well-used box.
#include "Parlovo/FTP/FtpListing.h"

#include <benchmark/benchmark.h>

namespace {

// The entries differ only in the index before ".pdf", so line length grows with the digits of the
// count; 0 entries give an empty listing.
QByteArray unixListing(int entries)
{
    QByteArray listing;
    for (int i = 0; i < entries; ++i)
        listing += QByteArray("-rw-r--r--   1 ftpuser  ftpuser    48213 Mar 14 09:30 14.03.10_09.30_Telefax.0301234")
            + QByteArray::number(i) + ".pdf\r\n";
    return listing;
}

void BM_ParseUnixListing(benchmark::State &state)
{
    // Built once, ahead of the loop, so that parsing alone is timed and listing.size() holds for
    // each iteration.
    const QByteArray listing = unixListing(static_cast<int>(state.range(0)));
    const QString url = QStringLiteral("ftp://fritz.box/Generic-FlashDisk-01/FRITZ/faxbox/");
    for (auto _ : state)
        benchmark::DoNotOptimize(FtpListing::parse(listing, url, 1276603200));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Bytes are counted beside entries, as the time depends on line length too.
    state.SetBytesProcessed(state.iterations() * listing.size());
}
BENCHMARK(BM_ParseUnixListing)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
