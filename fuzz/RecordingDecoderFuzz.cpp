// A recording from the box's storage decoded to WAV.
#include "Parlovo/TAM/QVXRecordingDecoder.h"
#include "Parlovo/TAM/QVXWavFile.h"
#include "fuzz/FuzzInput.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One folder serves all runs of the process, so both file names are used again each time.
    static QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("rec"));
    const QString output = folder.filePath(QStringLiteral("rec.wav"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(FuzzInput::bytes(data, size));
    // Closed before decoding, so that the decoder finds all the bytes in the file.
    file.close();
    // Removes what an earlier run left; otherwise the check that a failed decoding writes no
    // output could meet an old file.
    QFile::remove(output);
    const int result = speexdec_simple(input, output, nullptr);
    if (result == QVXRecordingDecoded) {
        QFile wav(output);
        FUZZ_CHECK(wav.open(QIODevice::ReadOnly));
        const QByteArray bytes = wav.readAll();
        // The size check below leaves out 44 bytes of header. An input of 100 bytes holds two
        // whole units of 39, so at most 1,280 bytes of sound may follow.
        FUZZ_CHECK(QVXWavFile::duration(bytes).has_value());
        // Two frames of 160 samples at most per 39 bytes of input.
        FUZZ_CHECK(bytes.size() - 44 <= qsizetype(size / 39) * 640);
    } else {
        FUZZ_CHECK(result == QVXRecordingNotDecodable && !QFile::exists(output));
    }
    return 0;
}
