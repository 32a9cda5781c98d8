// The calls list over 20,000 stored calls, shown offscreen: the list filtered
// again for a search of two words, and 1,000 new calls of a refresh merged
// and shown (with the same merge without a list beside it).
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"
#include "Parlovo/CallsSync/QVXCallsListReader.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Record i takes name i % 5, so each name, and each word found in only one of them, belongs to a
// fifth of the calls.
const QStringList names{QStringLiteral("Jürgen Müller"), QStringLiteral("Bäckerei Schmidt"), QStringLiteral("Erika Mustermann"),
                        QStringLiteral("Praxis Dr. Özdemir"), QStringLiteral("Café am Markt")};

QVariantList callsList(int calls, int offset)
{
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    QVariantList records;
    records.reserve(calls);
    for (int i = offset; i < offset + calls; ++i) {
        // Calls are ten minutes apart. The cast comes before the multiplication, which in int
        // would overflow from record 3,579,140 on.
        const QString date = start.addSecs(qint64(i) * 600).toString(QStringLiteral("dd.MM.yy HH:mm"));
        const QString number = QStringLiteral("030%1").arg(1000000 + i);
        // Record 120 is "Jürgen Müller 120" with number 0301000120. The identifier holds the
        // running number alone, so it is unique as long as ranges do not overlap.
        records.append(QVariantMap{
            {QVXCallsListTypeKey, QString::number(i % 4 + 1)},
            {QVXCallsListDateKey, *QVXCallsListReader::dateFromString(date)},
            {QVXCallsListNameKey, QStringLiteral("%1 %2").arg(names.at(i % names.size())).arg(i)},
            {QVXCallsListPhoneNumberKey, number},
            {QVXCallsListExtensionKey, QStringLiteral("Küche")},
            {QVXCallsListOwnPhoneNumberKey, QStringLiteral("987654")},
            {QVXCallsListDurationKey, qint64(i % 3600)},
            {QVXCallsListUniqueIdKey, QStringLiteral("call %1").arg(i)},
        });
    }
    return records;
}

// A store file of 20,000 calls, its calls side without lookups, and (when
// asked for) the list shown.
struct Setup
{
    explicit Setup(bool withList)
    {
        box->setBoxHTTPHostName(QStringLiteral("127.0.0.1"));
        box->invalidate();
        manager = std::make_unique<QVXFritzDataManager>(box);
        sync = std::make_unique<QVXCallsListSynchronisation>(*manager);
        // Set before the first merge, so that none of the stored calls starts a lookup.
        sync->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
        QCoreApplication::processEvents();
        manager->waitForTasks(-1);
        manager->managedObjectContext().switchToFile(folder.filePath(QStringLiteral("calls.sql")));
        // Stores records 0 to 19999 in four parts; nextCall below has to start where these end.
        for (int part = 0; part < 4; ++part)
            sync->mergeCalls(callsList(5000, part * 5000));
        if (withList) {
            // Made only after the store is filled, so the list opens on all 20,000 calls instead
            // of following each merge.
            list = std::make_unique<QVXFritzCallsListViewController>(*manager, *sync);
            list->resize(900, 600);
            list->show();
            QCoreApplication::processEvents();
        }
    }

    // Destroyed from the bottom up: the list goes before the synchronisation and the manager it
    // was given, and the folder goes last.
    QTemporaryDir folder;
    std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    std::unique_ptr<QVXFritzDataManager> manager;
    std::unique_ptr<QVXCallsListSynchronisation> sync;
    std::unique_ptr<QVXFritzCallsListViewController> list;
    int nextCall = 20000;
};

void BM_FilterTwentyThousandCallsForTwoWords(benchmark::State &state)
{
    Setup setup(true);
    // The search texts are folded once, when first searched for.
    setup.list->onSearch(QStringLiteral("müller 12"));
    // Clears the search again, so the first timed search starts from the whole list.
    setup.list->onSearch(QString());
    // "müller" is in one name in five, and so is "bäckerei"; "0301" begins every number generated
    // here, so that word alone narrows nothing.
    const QStringList searches{QStringLiteral("müller 12"), QStringLiteral("bäckerei 0301")};
    int next = 0;
    for (auto _ : state) {
        // Alternates between the two texts, so each iteration brings a changed search and not a
        // repeat of the last.
        setup.list->onSearch(searches.at(next++ % 2));
        // Inside the timing, so that work the list puts off to the event loop is counted too.
        QCoreApplication::processEvents();
    }
    // Holds the result of the last search only: "müller 12" after an odd number of iterations,
    // "bäckerei 0301" after an even one.
    state.counters["shown"] = double(setup.list->shownEntries().size());
}
BENCHMARK(BM_FilterTwentyThousandCallsForTwoWords)->Unit(benchmark::kMillisecond);

// Body of the two benchmarks below, which differ only in whether a list is shown; the difference
// between their times is what the list costs.
void mergeThousand(benchmark::State &state, bool withList)
{
    Setup setup(withList);
    for (auto _ : state) {
        // Building the records is timed as well, in both variants alike.
        setup.sync->mergeCalls(callsList(1000, setup.nextCall));
        // Moves on so that the next merge brings only new calls; merging the same range again
        // would measure known ones.
        setup.nextCall += 1000;
        QCoreApplication::processEvents();
    }
    // Without a list the pointer is null.
    if (withList)
        state.counters["shown"] = double(setup.list->shownEntries().size());
}

void BM_ShowThousandNewCallsOfARefresh(benchmark::State &state)
{
    mergeThousand(state, true);
}
// Each iteration adds 1,000 calls, so ten take the store from 20,000 to 30,000. The same fixed
// count in the variant below keeps the two comparable.
BENCHMARK(BM_ShowThousandNewCallsOfARefresh)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MergeThousandNewCallsWithoutAList(benchmark::State &state)
{
    mergeThousand(state, false);
}
BENCHMARK(BM_MergeThousandNewCallsWithoutAList)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
