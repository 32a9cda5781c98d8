#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// Facts read from a WAV file's header.
namespace QVXWavFile {

// The bytes begin as a WAV file does: a RIFF header of form WAVE.
bool isWav(const QByteArray &bytes);
// How long the samples play: the data chunk's size over the byte rate of the
// format chunk. Nothing for what is not a readable RIFF WAVE header.
std::optional<std::chrono::milliseconds> duration(const QByteArray &wav);
// The same for a file or resource (only its header is read).
std::optional<std::chrono::milliseconds> durationOfFile(const QString &path);

} // namespace QVXWavFile
