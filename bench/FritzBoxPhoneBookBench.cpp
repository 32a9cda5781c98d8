// The phone book's work on large books, on one core: checking an entry against
// the book, sorting in the box's order, reading the classic page, merging a reload.
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookMerge.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookOrder.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPage.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookValidator.h"

#include <benchmark/benchmark.h>

namespace {

QVariantMap bookEntry(int i)
{
    QVariantMap entry = QVXFritzBoxPhoneBookEntry::newEntry(true);
    // The factor spreads the names so that their order differs from the order of the IDs and
    // sorting has work to do: entries 0, 1 and 13 get 0, 7919 and 2947. It shares no divisor with
    // 100,000, so names stay distinct up to that many entries.
    entry.insert(QVXPhoneBookNameKey, QStringLiteral("Kontakt %1 Müller").arg((i * 7919) % 100000));
    entry.insert(QVXPhoneBookFritzIDKey, QString::number(i));
    // Only the first 100 entries have a speed dial and a vanity code, each of them unique; the
    // others get empty strings. Entry 5 has 0301000005, "**705" and "**8V5".
    entry.insert(QVXPhoneBookLabelHome, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("030%1").arg(1000000 + i)},
                                                    {QVXPhoneBookSpeedDialKey, i < 100 ? QStringLiteral("**7%1").arg(i, 2, 10, QLatin1Char('0')) : QString()},
                                                    {QVXPhoneBookVanityKey, i < 100 ? QStringLiteral("**8V%1").arg(i) : QString()}});
    entry.insert(QVXPhoneBookLabelMobile, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0170%1").arg(2000000 + i)}});
    return entry;
}

QVariantList book(int size)
{
    QVariantList entries;
    for (int i = 0; i < size; ++i)
        entries.append(bookEntry(i));
    return entries;
}

QVXFritzBoxPhoneBookPageCell cell(const QString &className, const QString &text, int rowSpan = 1, const QString &id = {})
{
    return {className, text, rowSpan, id};
}

// Lays the book out as a heading row and two rows per entry, so entry i fills rows 2i + 1 and 2i +
// 2, and 100 entries make 201 rows.
QVXFritzBoxPhoneBookPage pageOf(const QVariantList &entries)
{
    QVXFritzBoxPhoneBookPage page;
    page.hasEntryCountElement = true;
    QList<QVXFritzBoxPhoneBookPage::Row> rows{{cell(QStringLiteral("c1"), QStringLiteral("Kurzwahl")), cell(QStringLiteral("c3"), QStringLiteral("Nummer"))}};
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        using namespace QVXFritzBoxPhoneBookEntry;
        // The name and the edit cell span two rows, so the row after this one leaves them out and
        // holds just the mobile number and its type. The number in the edit cell's ID is the
        // entry's index in the list.
        rows.append({cell(QStringLiteral("c5"), entry.value(QVXPhoneBookNameKey).toString(), 2),
                     cell(QStringLiteral("c1"), slotText(entry, QVXPhoneBookLabelHome, QVXPhoneBookSpeedDialKey)),
                     cell(QStringLiteral("c3"), slotText(entry, QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey)),
                     cell(QStringLiteral("c7"), QStringLiteral("privat")),
                     cell(QStringLiteral("c4"), QString(), 2, QStringLiteral("uiEdit%1").arg(i))});
        rows.append({cell(QStringLiteral("c3"), slotText(entry, QVXPhoneBookLabelMobile, QVXPhoneBookPhoneNumberKey)),
                     cell(QStringLiteral("c7"), QStringLiteral("mobil"))});
    }
    page.entryTable = rows;
    return page;
}

void BM_ValidateEntryAgainstBook(benchmark::State &state)
{
    const QVXFritzBoxPhoneBookValidator validator(true, book(int(state.range(0))), nullptr);
    // Has the same ID, name and numbers as the sixth entry of the book it is checked against.
    const QVariantMap edited = QVXFritzBoxPhoneBookEntry::withUID(bookEntry(5));
    for (auto _ : state) {
        // Each iteration starts from an unchanged entry. The copy is cheap, since a QVariantMap
        // shares its data until one side is modified.
        QVariantMap entry = edited;
        benchmark::DoNotOptimize(validator.validateEntry(entry));
    }
}
// The sizes differ by a factor of 20, so a time that grows by much more than that points to worse
// than linear work.
BENCHMARK(BM_ValidateEntryAgainstBook)->Arg(100)->Arg(2000);

void BM_SortAsBox(benchmark::State &state)
{
    const QVariantList entries = book(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QVXFritzBoxPhoneBookOrder::sortedAsBox(entries, true));
    // Counts entries rather than calls, which makes the rates of the two sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortAsBox)->Arg(100)->Arg(2000);

void BM_ReadPage(benchmark::State &state)
{
    // The book and its page are built before the loop, so only the reader is timed.
    const QVXFritzBoxPhoneBookPage page = pageOf(book(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(QVXFritzBoxPhoneBookPageReader::read(page));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadPage)->Arg(100)->Arg(2000);

void BM_MergeReload(benchmark::State &state)
{
    const QVariantList loaded = book(int(state.range(0)));
    // Merging into an empty book gives the state after a first load. The timed merges then bring
    // in the same entries again, a reload in which the box's data has not changed.
    const QVariantList shown = QVXFritzBoxPhoneBookMerge::merge({}, loaded).phoneBook;
    for (auto _ : state)
        benchmark::DoNotOptimize(QVXFritzBoxPhoneBookMerge::merge(shown, loaded));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MergeReload)->Arg(100)->Arg(2000);

} // namespace

BENCHMARK_MAIN();
