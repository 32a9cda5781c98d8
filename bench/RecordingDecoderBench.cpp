// Decoding a minute of the box's Speex recording into a WAV file.
#include "Parlovo/TAM/QVXRecordingDecoder.h"
#include "tests/support/SpeexTestRecording.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_DecodeOneMinuteToWav(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("rec.0.000"));
    const QString output = folder.filePath(QStringLiteral("message.wav"));
    {
        // The block closes the file, and so flushes it, before the first decoding reads it.
        // Packets have one fixed size, which makes a short write easy to tell; without a complete
        // input there is nothing to measure.
        SpeexTestRecording tone;
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(tone.packets(1500)) != 1500 * SpeexTestRecording::packetSize)
            std::abort();
    }
    // Each iteration decodes the same input to the same output path.
    for (auto _ : state) {
        if (speexdec_simple(input, output, nullptr) != QVXRecordingDecoded)
            state.SkipWithError("decoding failed");
    }
}
BENCHMARK(BM_DecodeOneMinuteToWav)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
