// Loading and searching an address book of 10,000 people.
#include "Library/TalvorenTools/AddressBook/AddressBookPhoneIndex.h"
#include "Platform/AddressBook/AddressBook.h"
#include "bench/TenThousandCards.h"

#include <benchmark/benchmark.h>

namespace {

using TenThousandCards::People;

void BM_LoadTenThousandCards(benchmark::State &state)
{
    // Fetched before the loop, so that making the cards is not timed.
    const QString folder = TenThousandCards::folder();
    for (auto _ : state) {
        AddressBook book(folder);
        if (book.people().size() != People)
            state.SkipWithError("not every card was read");
    }
    // Counts people, not books, so the rate reported is cards per second.
    state.SetItemsProcessed(state.iterations() * People);
}
BENCHMARK(BM_LoadTenThousandCards)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstLookupBuildsTheIndex(benchmark::State &state)
{
    // One book serves the whole run; reading its cards stays outside the timing.
    AddressBook book(TenThousandCards::folder());
    for (auto _ : state) {
        const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(
            QStringLiteral("DE"), QString::number(state.iterations() + 100)); // new rules: a new index
        benchmark::DoNotOptimize(AddressBookPhoneIndex::peopleMatchingPhoneNumber(book, QStringLiteral("0301000001"),
                                                                                  *numbering));
    }
}
BENCHMARK(BM_FirstLookupBuildsTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LookupInTenThousandPeople(benchmark::State &state)
{
    AddressBook book(TenThousandCards::folder());
    const auto berlin = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                         QStringLiteral("30"));
    // Spellings differ on purpose in what the index must cope with: with and without country code,
    // with a slash, with a bracketed zero, and one number from abroad. The time reported is an
    // average over all six.
    const QStringList numbers{QStringLiteral("+49 30 1004711"), QStringLiteral("1009999"),
                              QStringLiteral("0170/2005000"), QStringLiteral("+49 (0)221 3000042"),
                              QStringLiteral("0301234"), QStringLiteral("+44 20 7946 0000")};
    AddressBookPhoneIndex::peopleMatchingPhoneNumber(book, numbers.first(), *berlin); // the index, built once
    qsizetype i = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        found += AddressBookPhoneIndex::peopleMatchingPhoneNumber(book, numbers.at(i), *berlin).size();
        // Steps through the six numbers and starts again at the first, so consecutive lookups
        // never ask for the same one.
        i = (i + 1) % numbers.size();
    }
    // Using the sum keeps the compiler from dropping the lookups as unused work.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupInTenThousandPeople)->Unit(benchmark::kMicrosecond);

} // namespace

// Expands to a main that parses the benchmark flags and runs what was registered above; it makes
// no Qt application object.
BENCHMARK_MAIN();
