/*
 * Works out a WAV file's playing time by walking its chunks, without needing the samples.
 * duration() takes the byte rate from the format chunk and divides the data chunk's stated size by
 * it, so the format chunk has to come first. durationOfFile() hands it only the beginning of the
 * file.
 */
#include "Parlovo/TAM/QVXWavFile.h"

#include <QFile>
#include <QtEndian>

namespace {

quint32 word32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

namespace QVXWavFile {

bool isWav(const QByteArray &bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE";
}

std::optional<std::chrono::milliseconds> duration(const QByteArray &wav)
{
    if (!isWav(wav))
        return std::nullopt;
    std::optional<quint32> byteRate;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = word32(wav, at + 4);
        if (id == "fmt ") {
            // The byte rate is at bytes 8 to 11 of the chunk's body, so 12 body bytes must be
            // present.
            if (size < 16 || at + 8 + 12 > wav.size())
                return std::nullopt;
            byteRate = word32(wav, at + 8 + 8);
        } else if (id == "data") {
            if (!byteRate || *byteRate == 0)
                return std::nullopt;
            // 32000 bytes at 16000 per second give 2000 ms. The product needs 64 bits, as it
            // passes 32 bits from about 4.3 MB.
            return std::chrono::milliseconds(quint64(size) * 1000 / *byteRate);
        }
        // Chunks are padded to an even length.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> durationOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Header chunks come first; a few kilobytes hold them in any file we play.
    return duration(file.read(4096));
}

} // namespace QVXWavFile
