// The dial panel's completions in an address book of 10,000 people, as each
// keystroke asks for them on the main thread.
#include "Library/TalvorenTools/AddressBook/AddressBookNameIndex.h"
#include "Parlovo/Dial/QVXDialTokens.h"
#include "Platform/AddressBook/AddressBook.h"
#include "bench/TenThousandCards.h"

#include <benchmark/benchmark.h>

namespace {

// Every card's last name begins "Person": a three-letter prefix matches all 10,000.
void BM_CompletionsForAThreeLetterPrefix(benchmark::State &state)
{
    AddressBook book(TenThousandCards::folder());
    const auto snapshot = book.snapshot();
    if (snapshot->people.size() != TenThousandCards::People)
        state.SkipWithError("not every card was read");
    QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("Per")); // the index, built once per change
    qsizetype offered = 0;
    for (auto _ : state)
        offered += QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("Per")).size();
    benchmark::DoNotOptimize(offered);
}
BENCHMARK(BM_CompletionsForAThreeLetterPrefix)->Unit(benchmark::kMillisecond);

// A prefix that narrows to a few people, as the fourth and later keystrokes do.
void BM_CompletionsForANarrowPrefix(benchmark::State &state)
{
    AddressBook book(TenThousandCards::folder());
    const auto snapshot = book.snapshot();
    QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("Person123"));
    for (auto _ : state)
        benchmark::DoNotOptimize(QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("Person123")));
}
BENCHMARK(BM_CompletionsForANarrowPrefix)->Unit(benchmark::kMicrosecond);

// The first keystroke after the book changed builds the name index.
void BM_NameIndexOfTenThousandPeople(benchmark::State &state)
{
    AddressBook book(TenThousandCards::folder());
    const auto snapshot = book.snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(AddressBookNameIndex(snapshot));
}
BENCHMARK(BM_NameIndexOfTenThousandPeople)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
