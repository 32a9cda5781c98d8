// The sent faxes read on the main thread when "Sent Faxes" holds 1,000 PDFs
// the store knows already (each fax refresh's case).
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_RefreshThousandKnownSentFaxes(benchmark::State &state)
{
    QTemporaryDir home;
    // Set before the folder for sent faxes is asked for, so that a path derived from this variable
    // lies in the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const std::optional<QString> sent = QVXFritzDataManager::basePathForSentFaxes();
    const QString first = *sent + QStringLiteral("/first.pdf");
    {
        // The inner block ends the painter first and then the writer, so the PDF is complete on
        // disk before it is copied.
        QPdfWriter writer(first);
        QPainter painter(&writer);
        painter.fillRect(100, 100, 2000, 300, Qt::black);
    }
    for (int i = 0; i < 1000; ++i) {
        // The running number keeps the names distinct, which QFile::copy needs because it does not
        // overwrite. Days stay within 01 to 28: number 61 becomes
        // "alice_61_2024.03.06_10.01.00_0301234567_Report 61.pdf".
        const QString name = QStringLiteral("alice_%1_2024.03.%2_10.%3.00_0301234567_Report %1.pdf")
                                 .arg(i)
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        QFile::copy(first, *sent + QLatin1Char('/') + name);
    }
    QFile::remove(first);

    std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    box->setBoxHTTPHostName(QStringLiteral("127.0.0.1"));
    box->invalidate();
    QVXFritzDataManager manager(box);
    QVXFaxSynchronisation sync(manager);
    // An empty starter, so no lookup of the numbers runs beside the measurement.
    sync.setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    QCoreApplication::processEvents();
    if (!manager.managedObjectContext().switchToFile(home.filePath(QStringLiteral("store.sql"))).ok())
        state.SkipWithError("no store");
    // The first refresh meets the files as new and is not timed. Its page counting is waited for
    // without a time limit, the events queued meanwhile are handled, and the result is saved, so
    // the timed refreshes find known faxes only.
    sync.refreshSentFaxes();
    sync.pageCounter().waitForDone(-1);
    QCoreApplication::processEvents();
    manager.saveChanges();

    for (auto _ : state)
        sync.refreshSentFaxes();
    state.counters["entries"] = double(manager.managedObjectContext().rows(StoreEntity::FaxListEntry)->size());
}
BENCHMARK(BM_RefreshThousandKnownSentFaxes)->Unit(benchmark::kMillisecond);

} // namespace
