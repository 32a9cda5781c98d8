// Reading the page loader's snapshot of a large page (a phone book of many
// entries), and the page readers on it: both run on the main thread.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageReaders.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// What the snapshot script answers for a page of `rows` table rows of five cells
// and one form field each, plus the page's source.
QByteArray snapshotOfRows(int rows)
{
    QJsonArray elements;
    QJsonArray tableRows;
    QString source;
    for (int i = 0; i < rows; ++i) {
        QJsonArray cells;
        // Only the fourth cell names a child element, "uiEdit7" in row 7; the others carry an
        // empty id.
        for (int c = 1; c <= 5; ++c)
            cells.append(QJsonObject{{"className", QStringLiteral("c%1").arg(c)}, {"text", QStringLiteral("Zelle %1/%2").arg(i).arg(c)},
                                     {"rowSpan", 1}, {"firstChildId", c == 4 ? QStringLiteral("uiEdit%1").arg(i) : QString()}});
        tableRows.append(cells);
        // The cells go in twice, here with the row's own element and in the table's list of rows,
        // so the JSON grows with both copies.
        elements.append(QJsonObject{{"id", QStringLiteral("uiViewRow%1").arg(i)}, {"tag", "TR"}, {"attributes", QJsonObject{}},
                                    {"text", QStringLiteral("Zeile %1").arg(i)}, {"cells", cells}});
        // The value also stands twice, as an attribute in the markup and as the field's current
        // value.
        elements.append(QJsonObject{{"id", QStringLiteral("uiPostName%1").arg(i)}, {"tag", "INPUT"},
                                    {"attributes", QJsonObject{{"type", "hidden"}, {"value", QStringLiteral("Name %1").arg(i)}}},
                                    {"text", ""}, {"value", QStringLiteral("Name %1").arg(i)}});
        source += QStringLiteral("<tr id=\"uiViewRow%1\"><td class=\"c1\">Zelle</td><td class=\"c2\">Zelle</td></tr>").arg(i);
    }
    // The table can only be built once all its rows are known, but it is put in front, where a
    // page would have it before its rows. With 1,000 rows the list holds 2,001 elements.
    elements.prepend(QJsonObject{{"id", "tList"}, {"tag", "TABLE"}, {"attributes", QJsonObject{}}, {"text", ""}, {"rows", tableRows}});
    return QJsonDocument(QJsonObject{{"ok", true}, {"source", source}, {"elements", elements}}).toJson(QJsonDocument::Compact);
}

void BM_SnapshotFromJson(benchmark::State &state)
{
    // Built before the loop, so making the JSON is not timed.
    const QByteArray json = snapshotOfRows(int(state.range(0)));
    for (auto _ : state) {
        Result<QVXWebPageSnapshot> snapshot = QVXWebPageSnapshot::fromJson(json);
        benchmark::DoNotOptimize(snapshot.ok());
    }
    // Gives a throughput in bytes per second, which can be compared between page sizes.
    state.SetBytesProcessed(state.iterations() * json.size());
    state.counters["json_bytes"] = double(json.size());
}
// Each size is ten times the one before, so a cost that grows faster than the page shows up.
BENCHMARK(BM_SnapshotFromJson)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The JSON parse alone, for comparison.
void BM_JsonParseAlone(benchmark::State &state)
{
    const QByteArray json = snapshotOfRows(int(state.range(0)));
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(document.isObject());
    }
}
// The same 1,000 rows as the middle size above; the difference between the two times is what the
// snapshot adds to the plain parse.
BENCHMARK(BM_JsonParseAlone)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DevicesPageReader(benchmark::State &state)
{
    // The page is read once, outside the timing, so only the reader's work counts.
    const Result<QVXWebPageSnapshot> page = QVXWebPageSnapshot::fromJson(snapshotOfRows(1000));
    // One box takes the page in every iteration, so all but the first run on a box that has
    // already been given it.
    const std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    for (auto _ : state)
        QVXFritzBoxPageReaders::devicesPageDidLoad(*box, *page);
}
BENCHMARK(BM_DevicesPageReader)->Unit(benchmark::kMicrosecond);

} // namespace
