// A metadata file of 1,000 messages read into the store on the main thread: the
// first reading (1,000 new entries) and a repeated one (all known).
#include "Parlovo/Store/StoreContext.h"
#include "Parlovo/TamSync/QVXTamMessageMerge.h"
#include "Parlovo/TamSync/QVXTamMetadata.h"
#include "tests/Parlovo/TamSync/TamMetadataRecords.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int messages = 1000;

const QByteArray &thousandRecords()
{
    // Built once and kept, so both benchmarks read identical bytes. The ids 0 to 999 are distinct,
    // which makes each record a message of its own.
    static const QByteArray meta = [] {
        QByteArray all;
        for (int i = 0; i < messages; ++i) {
            TamMetadataRecord record;
            record.messageId = quint32(i);
            record.isNew = i % 3 == 0;
            record.caller = "030" + QByteArray::number(1000000 + i);
            record.fileName = "rec.0." + QByteArray::number(i);
            // Days stop at 28, so every combination with a month is a real date. Message 30 gets
            // day 3, month 7 and the time 6:30.
            record.day = qint8(1 + i % 28);
            record.month = qint8(1 + i % 12);
            record.hour = qint8(i % 24);
            record.minute = qint8(i % 60);
            all += record.bytes();
        }
        return all;
    }();
    return meta;
}

// Parses the bytes anew on each call and then merges the result, so both benchmarks time the two
// steps together.
void readInto(StoreContext &context, const QString &folder)
{
    const QVXTamMetadata::Reading reading = QVXTamMetadata::read(thousandRecords(), QVXTamMetadata::BigEndian, 0);
    benchmark::DoNotOptimize(QVXTamMessageMerge::merge(context, 0, QStringLiteral("Anrufbeantworter"), reading, folder));
}

void BM_ReadThousandNewMessages(benchmark::State &state)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        // Each iteration needs an empty store, or the messages would already be known from the one
        // before. Creating and destroying it stays outside the timing.
        state.PauseTiming();
        auto context = std::make_unique<StoreContext>();
        state.ResumeTiming();
        readInto(*context, folder.path());
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadThousandNewMessages)->Unit(benchmark::kMillisecond);

void BM_ReadThousandKnownMessages(benchmark::State &state)
{
    QTemporaryDir folder;
    StoreContext context;
    // This untimed first reading puts the messages into the store, so the timed ones meet only
    // known messages.
    readInto(context, folder.path());
    for (auto _ : state)
        readInto(context, folder.path());
}
BENCHMARK(BM_ReadThousandKnownMessages)->Unit(benchmark::kMillisecond);

} // namespace
