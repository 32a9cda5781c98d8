// A box as its analysis finds it: the store switches to its serial's folder and
// the messages of both its answering machines arrive there.
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreQueries.h"
#include "Parlovo/TAM/QVXWavFile.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"

#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QDir>

namespace {

using AnalysedBoxTest = AnalysisTest;

// A folder that does not exist yet gives an empty list, so this can be polled before the store has
// moved. Hidden files are left out.
QStringList wavsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files);
}

TEST_F(AnalysedBoxTest, MessagesOfBothMachinesArriveInTheBoxsFolder)
{
    UserDefaults::install(nullptr);
    FakeBox *box = addBox(QStringLiteral("answering-machines"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QStringLiteral("7590-geheim"));
    ASSERT_TRUE(model->setStoragePassword(QStringLiteral("tam-stick")).ok());
    auto manager = std::make_unique<QVXFritzDataManager>(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->isLuaTestFinished(); }, 20000));
    auto sync = std::make_unique<QVXTamSynchronisation>(*manager);
    // Replaces the lookup of callers by one that does nothing.
    sync->setLookupStarter([](StoreContext &, const EntryHandle &, const QString &) {});

    // Unlike in the other tests no machines are offered by hand: the analysis fills the model, and
    // the manager and the synchronisation, both already waiting, must react to that.
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->tr064Serial(), QStringLiteral("3CE82A9F0C11"));
    EXPECT_TRUE(model->supportsTam());
    const QString messages = Paths::applicationSupportFolder() + QStringLiteral("/3CE82A9F0C11/TAM Messages/");
    // Counts recordings instead of waiting for idle tasks, since the analysis, the change of
    // folder and the downloads follow one another. Two files are due for each machine, named by
    // its index.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wavsIn(messages + u'0').size() == 2 && wavsIn(messages + u'1').size() == 2; },
                                60000));
    EXPECT_EQ(manager->persistentStorePath(), Paths::applicationSupportFolder() + QStringLiteral("/3CE82A9F0C11"));
    const Result<QList<EntryHandle>> all = manager->managedObjectContext().fetch(StoreQueries::allTamEntries);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 4);
    QStringList titles;
    for (const EntryHandle &handle : *all)
        titles.append(TamListEntry(&manager->managedObjectContext(), handle).title());
    // Sorted because the check is about which titles there are, not about the order of the fetch.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Anrufbeantworter", "Anrufbeantworter", "Büro", "Büro"}));

    // The synchronisation was built on the manager, so it goes first; the manager follows when its
    // tasks have ended.
    sync.reset();
    ASSERT_TRUE(manager->waitForTasks(30000));
    manager.reset();
}

} // namespace
