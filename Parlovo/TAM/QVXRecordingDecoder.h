#pragma once

#include <QString>

#include <cstdio>

// The box's answering-machine recordings to WAV. A recording is a stream of
// Speex narrow-band packets: a marker byte 38, then 38 bytes of bit stream
// holding up to two 20 ms frames; bytes before a marker are skipped. The
// frames become 16-bit PCM at 8 kHz, mono.

// What speexdec_simple answers.
enum QVXRecordingDecoderResult : int {
    QVXRecordingDecoded = 0,        // the input was read to its end (an empty one gives an empty WAV)
    QVXRecordingCannotOpen = 1,     // the input or the output cannot be opened; nothing was written
    QVXRecordingNotDecodable = 2,   // a non-empty input without one decodable frame; no output is kept
};

// Decodes `inputPath` into `outputPath`: a WAV file when the output's name ends
// in ".wav" or ".WAV", else the raw samples. A corrupt packet ends the decoding
// and what was decoded before stays, with correct lengths. The output is made
// 0600 and never written through a symbolic link. Diagnostics go to
// `errorStream` ("Decoding error: corrupted stream?", ...). Keeps no state.
int speexdec_simple(const QString &inputPath, const QString &outputPath, std::FILE *errorStream = stderr);

// Writes the 44-byte header of a 16-bit PCM WAV file with both length fields
// 0x7fffffff (patched once the length is known). False when it could not be written.
bool write_wav_header(std::FILE *file, int rate, int channels);
