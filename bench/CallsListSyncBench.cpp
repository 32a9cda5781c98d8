// The calls list merged into the store on the main thread: a 10,000-call list
// into an empty store (its lookups queued, not awaited), the same list again
// when every call is known (each refresh's case), and the recent calls among
// 50,000 entries.
#include "Parlovo/CallsSync/QVXCallsListReader.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "bench/BenchMain.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

// Builds records numbered from offset to offset + calls - 1. Date, number and identifier all
// follow from that running number, so the same arguments give the same list again and ranges that
// do not overlap give different calls.
QVariantList callsList(int calls, int offset = 0)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    QVariantList records;
    records.reserve(calls);
    for (int i = offset; i < offset + calls; ++i) {
        // Calls are one minute apart, the finest step this format can show: record 1 is "01.01.24
        // 08:01". The text must be one dateFromString accepts, because its result is dereferenced
        // unchecked below.
        const QString date = start.addSecs(i * 60).toString(QStringLiteral("dd.MM.yy HH:mm"));
        // Record 42 gets 0301000042; starting at 1000000 keeps the numbers equally long.
        const QString number = QStringLiteral("030%1").arg(1000000 + i);
        // The type cycles through 1, 2 and 3. The identifier is made from the same type, date,
        // number, extension and own number as the fields, so a change to one of these belongs in
        // both places.
        records.append(QVariantMap{
            {QVXCallsListTypeKey, QString::number(i % 3 + 1)},
            {QVXCallsListDateKey, *QVXCallsListReader::dateFromString(date)},
            {QVXCallsListNameKey, QStringLiteral("Caller %1").arg(i)},
            {QVXCallsListPhoneNumberKey, number},
            {QVXCallsListExtensionKey, QStringLiteral("Küche")},
            {QVXCallsListOwnPhoneNumberKey, QStringLiteral("987654")},
            {QVXCallsListDurationKey, qint64(i % 3600)},
            {QVXCallsListUniqueIdKey,
             QVXCallsListReader::uniqueIdForCall(QString::number(i % 3 + 1), date, number, QStringLiteral("Küche"),
                                                 QStringLiteral("987654"), QStringLiteral("0:01"))},
        });
    }
    return records;
}

// A manager of a box that is not there (nothing to fetch) and its calls side.
struct Setup
{
    Setup()
    {
        box->setBoxHTTPHostName(QStringLiteral("127.0.0.1"));
        box->invalidate();
        manager = std::make_unique<QVXFritzDataManager>(box);
        sync = std::make_unique<QVXCallsListSynchronisation>(*manager);
        // Events queued during construction are handled and the manager's tasks waited for here,
        // so that they do not fall into a measurement.
        QCoreApplication::processEvents();
        manager->waitForTasks(-1);
    }

    bool switchToNewFile()
    {
        // The counter rises before use, giving 1.sql, 2.sql and so on; a name is never reused
        // within a Setup, so each switch starts with an empty store.
        return manager->managedObjectContext().switchToFile(folder.filePath(QStringLiteral("%1.sql").arg(++files))).ok();
    }

    // The lookups the merges queued, done and delivered.
    static void drainLookups()
    {
        // The order matters: the queue has to finish first, so that what the lookups posted to
        // this thread is there for processEvents to deliver.
        QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order: the synchronisation goes before the manager it
    // refers to, and the folder with the store files goes last.
    QTemporaryDir folder;
    int files = 0;
    std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    std::unique_ptr<QVXFritzDataManager> manager;
    std::unique_ptr<QVXCallsListSynchronisation> sync;
};

void BM_MergeTenThousandCallsIntoAnEmptyStore(benchmark::State &state)
{
    Setup setup;
    const QVariantList list = callsList(10000);
    for (auto _ : state) {
        // Only the merge is timed; changing files and draining the lookups happen while the clock
        // stands still.
        state.PauseTiming();
        if (!setup.switchToNewFile())
            state.SkipWithError("switch failed");
        state.ResumeTiming();
        setup.sync->mergeCalls(list);
        state.PauseTiming();
        // Leaves no lookup of this round to run into the next one, which works on another file.
        Setup::drainLookups();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeTenThousandCallsIntoAnEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MergeTenThousandKnownCallsAgain(benchmark::State &state)
{
    Setup setup;
    const QVariantList list = callsList(10000);
    if (!setup.switchToNewFile())
        state.SkipWithError("switch failed");
    // This untimed merge fills the store, so the timed ones below find every call already there.
    setup.sync->mergeCalls(list);
    Setup::drainLookups();
    for (auto _ : state)
        setup.sync->mergeCalls(list);
}
BENCHMARK(BM_MergeTenThousandKnownCallsAgain)->Unit(benchmark::kMillisecond);

void BM_RecentCallsAmongFiftyThousand(benchmark::State &state)
{
    Setup setup;
    if (!setup.switchToNewFile())
        state.SkipWithError("switch failed");
    // An empty starter takes the place of the lookups, so the merges below queue none and nothing
    // has to be drained.
    setup.sync->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    // Offsets 0, 10000 and so on to 40000 make 50,000 different calls.
    for (int part = 0; part < 5; ++part)
        setup.sync->mergeCalls(callsList(10000, part * 10000));
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.sync->recentCalls(10));
}
BENCHMARK(BM_RecentCallsAmongFiftyThousand)->Unit(benchmark::kMicrosecond);

// The lookups reach nothing but loopback, where no directory answers.
struct NoDirectories
{
    // runBenchmarks makes this after the application and before the first benchmark, so the
    // addresses are set before any lookup starts.
    NoDirectories()
    {
        NetworkTargets::setDirectoryUrl(QStringLiteral("XML"), QStringLiteral("http://127.0.0.1:9/"));
        NetworkTargets::setDirectoryUrl(QStringLiteral("AT"), QStringLiteral("http://127.0.0.1:9/"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The application object exists for the whole run, as the event processing in Setup needs it.
    return runBenchmarks<QCoreApplication, NoDirectories>(argc, argv);
}
