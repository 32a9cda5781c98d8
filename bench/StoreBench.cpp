// The store with a box's history of 50,000 entries: opening it until the first
// fetch answers, a fetch by unique id, and saving 1,000 changed entries.
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreContext.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int entries = 50000;

// The running number in the phone part keeps all ids distinct, while day, minute and duration
// repeat. For i = 61 the id is "1;6.03.26 10:1;030123461;1;5;0:7". The fetch benchmarks build
// their ids here again, so the same i must give the same text on every call.
QString uniqueId(int i)
{
    return QStringLiteral("1;%1.03.26 10:%2;0301234%3;1;5;0:%4").arg(i % 28 + 1).arg(i % 60).arg(i).arg(i % 9);
}

// One file per process, filled once.
const QString &filledStore()
{
    static QTemporaryDir folder;
    // The lambda runs on the first call only; later calls return the finished path. Its context is
    // gone when it returns, so the benchmarks open the file with contexts of their own. The folder
    // is declared first because the lambda needs it, and it lasts until the process ends.
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("parlovo Suite.sql"));
        StoreContext context;
        if (!context.switchToFile(file).ok())
            std::abort();
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < entries; ++i) {
            context.insert(StoreEntity::CallsListEntry,
                           {{ListEntryKey::uniqueId, uniqueId(i)},
                            {ListEntryKey::type, QStringLiteral("1")},
                            {ListEntryKey::name, QStringLiteral("Caller %1").arg(i)},
                            {ListEntryKey::remotePhoneNumber, QStringLiteral("0301234%1").arg(i)},
                            {ListEntryKey::date, start.addSecs(-i * 60)},
                            {ListEntryKey::duration, i % 3600}});
        }
        // One save writes all the entries. A failure ends the process, since timings on a partly
        // filled store would mean nothing.
        if (!context.save().ok())
            std::abort();
        return file;
    }();
    return path;
}

void BM_SwitchToLargeStoreUntilFirstFetch(benchmark::State &state)
{
    const QString &path = filledStore();
    for (auto _ : state) {
        StoreContext context;
        if (!context.switchToFile(path).ok())
            state.SkipWithError("switch failed");
        // The context is new in each iteration, so opening the file counts towards the time. The
        // id is that of entry 25,000, the middle of the history.
        benchmark::DoNotOptimize(CallsListEntry::withId(context, uniqueId(entries / 2)));
    }
}
BENCHMARK(BM_SwitchToLargeStoreUntilFirstFetch)->Unit(benchmark::kMillisecond);

void BM_FetchByUniqueId(benchmark::State &state)
{
    StoreContext context;
    if (!context.switchToFile(filledStore()).ok())
        state.SkipWithError("switch failed");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CallsListEntry::withId(context, uniqueId(i)));
        // 7919 shares no factor with 50,000, so the walk reaches every entry before it repeats
        // one: 0, 7919, and after seven steps 55,433, which wraps to 5,433. Neighbouring fetches
        // thus ask for entries far apart.
        i = (i + 7919) % entries;
    }
}
BENCHMARK(BM_FetchByUniqueId)->Unit(benchmark::kMicrosecond);

void BM_SaveThousandChangedEntries(benchmark::State &state)
{
    StoreContext context;
    if (!context.switchToFile(filledStore()).ok())
        state.SkipWithError("switch failed");
    // Fetched once, outside the timing; the same handles are changed again in each iteration.
    const Result<QList<EntryHandle>> all = context.fetch(QStringLiteral("AllCallsEntries"));
    bool unread = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Steps of 37 spread the changes over the list. The last index is 999 * 37 = 36,963, so
        // the fetch has to give more entries than that.
        for (int i = 0; i < 1000; ++i)
            context.setValue(all->at(i * 37), ListEntryKey::unread, unread);
        // Flipped so that the next iteration sets a value other than the one just saved; otherwise
        // there would be nothing changed to save.
        unread = !unread;
        state.ResumeTiming();
        if (!context.save().ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveThousandChangedEntries)->Unit(benchmark::kMillisecond);

} // namespace
