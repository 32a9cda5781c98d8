/*
 * Turns a marker-framed Speex stream into 16-bit samples, with a WAV header when the output's name
 * asks for one. speexdec_simple() opens the input and prepares the decoder before it creates the
 * output, so a failure in either leaves an existing output file untouched. decodePackets() writes
 * the samples and counts their bytes, and patchWavHeader() then puts the real lengths in the
 * header. The output is removed again when writing failed or when a non-empty input gave no frame.
 */
#include "Parlovo/TAM/QVXRecordingDecoder.h"

#include <QFile>
#include <QtEndian>

#include <speex/speex.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The value 38 has two roles: here it is the byte searched for, in packetBytes the number of bytes
// read after it.
constexpr int packetMarker = 38;
constexpr int packetBytes = 38;
constexpr int framesPerPacket = 2;
constexpr int sampleRate = 8000;
constexpr int channels = 1;
constexpr quint32 unpatchedLength = 0x7fffffff;

void report(std::FILE *errors, const char *text)
{
    if (errors)
        std::fputs(text, errors);
}

void reportPath(std::FILE *errors, const QByteArray &path, int error)
{
    if (errors)
        std::fprintf(errors, "%s: %s\n", path.constData(), std::strerror(error));
}

bool writeLittleEndian32(std::FILE *file, quint32 value)
{
    // WAV fields are little-endian, so the value is converted first and comes out the same on a
    // big-endian host.
    const quint32 bytes = qToLittleEndian(value);
    return std::fwrite(&bytes, sizeof bytes, 1, file) == 1;
}

bool writeLittleEndian16(std::FILE *file, quint16 value)
{
    const quint16 bytes = qToLittleEndian(value);
    return std::fwrite(&bytes, sizeof bytes, 1, file) == 1;
}

std::FILE *openInput(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "rb");
    // A failed fdopen() leaves the descriptor open, so it has to be closed here.
    if (!file)
        ::close(fd);
    return file;
}

// 0600 and never through a link: the recordings are the user's.
std::FILE *openOutput(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // The mode given to open() counts only for a file it creates; fchmod() also narrows one that
    // existed with wider permissions.
    std::FILE *file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        // close() may change errno, which the caller prints as the reason.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

// Owns the Speex bit buffer and decoder state together. A null state means that the decoder could
// not be made, and the caller has to check it before decoding. Copying is deleted because two
// copies would release the same state.
struct SpeexDecoder
{
    SpeexDecoder()
    {
        speex_bits_init(&bits);
        state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
        if (!state)
            return;
        int enhance = 1;
        speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
        // Sizes the sample buffer in decodePackets(): a narrow-band frame has 160 samples, which
        // is 20 ms at 8 kHz.
        speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
        int rate = sampleRate;
        speex_decoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);
    }
    ~SpeexDecoder()
    {
        if (state)
            speex_decoder_destroy(state);
        speex_bits_destroy(&bits);
    }
    SpeexDecoder(const SpeexDecoder &) = delete;
    SpeexDecoder &operator=(const SpeexDecoder &) = delete;

    SpeexBits bits{};
    void *state = nullptr;
    int frameSize = 0;
};

// What decodePackets() achieved up to where it ended. A corrupt packet is not marked here, so the
// frames before it still count as a result; only a failed write sets writeFailed.
struct Decoded
{
    quint64 frames = 0;
    quint64 dataBytes = 0;
    bool writeFailed = false;
};

// Packet by packet until the input ends or a packet is corrupt.
Decoded decodePackets(std::FILE *input, std::FILE *output, SpeexDecoder &decoder, std::FILE *errors)
{
    Decoded decoded;
    std::array<char, packetBytes> packet{};
    std::vector<spx_int16_t> samples(size_t(decoder.frameSize) * channels);
    for (;;) {
        int byte = 0;
        // Skips to the next marker, which also finds the stream again after stray bytes between
        // packets.
        do
            byte = ::getc_unlocked(input);
        while (byte != EOF && byte != packetMarker);
        // A last packet cut short by the end of the input is dropped whole.
        if (byte == EOF || std::fread(packet.data(), 1, packet.size(), input) != packet.size())
            return decoded;
        // Replaces the whole bit buffer, so bits left over from the previous packet do not run
        // into this one.
        speex_bits_read_from(&decoder.bits, packet.data(), packetBytes);
        for (int frame = 0; frame < framesPerPacket; ++frame) {
            const int result = speex_decode_int(decoder.state, &decoder.bits, samples.data());
            if (result == -1)
                break;  // the packet's bit stream ends here
            if (result == -2) {
                report(errors, "Decoding error: corrupted stream?\n");
                return decoded;
            }
            // A negative count means that the frame took more bits than the packet holds, so it is
            // dropped before being written.
            if (speex_bits_remaining(&decoder.bits) < 0) {
                report(errors, "Decoding overflow: corrupted stream?\n");
                return decoded;
            }
            // Converted in place, as the samples are stored little-endian and the next decode
            // overwrites the buffer anyway.
            for (spx_int16_t &sample : samples)
                sample = qToLittleEndian(sample);
            if (std::fwrite(samples.data(), sizeof(spx_int16_t), samples.size(), output) != samples.size()) {
                decoded.writeFailed = true;
                return decoded;
            }
            ++decoded.frames;
            // A frame of 160 samples adds 320 bytes, so a packet with two frames adds 640.
            decoded.dataBytes += samples.size() * sizeof(spx_int16_t);
        }
    }
}

void patchWavHeader(std::FILE *output, quint64 dataBytes, std::FILE *errors)
{
    // The RIFF length also counts the 36 header bytes that follow it before the samples. The cap
    // keeps the sum within 32 bits; 640 bytes of samples give 676 and 640.
    const quint32 length = quint32(std::min<quint64>(dataBytes, 0xffffffffULL - 36));
    if (std::fseek(output, 4, SEEK_SET) != 0) {
        report(errors, "Cannot seek on wave file, size will be incorrect\n");
        return;
    }
    writeLittleEndian32(output, length + 36);
    // The first length ends at offset 8, so 32 bytes further is offset 40, where the data chunk's
    // length stands.
    if (std::fseek(output, 32, SEEK_CUR) != 0) {
        report(errors, "First seek worked, second didn't\n");
        return;
    }
    writeLittleEndian32(output, length);
}

} // namespace

bool write_wav_header(std::FILE *file, int rate, int channelCount)
{
    // Each step runs only if those before it succeeded, so the first failed write ends the header.
    bool written = std::fwrite("RIFF", 1, 4, file) == 4;
    written = written && writeLittleEndian32(file, unpatchedLength);
    written = written && std::fwrite("WAVEfmt ", 1, 8, file) == 8;
    written = written && writeLittleEndian32(file, 16);
    written = written && writeLittleEndian16(file, 1);
    written = written && writeLittleEndian16(file, quint16(channelCount));
    written = written && writeLittleEndian32(file, quint32(rate));
    // Bytes per second: 8000 Hz with 2 bytes and one channel gives 16000. The next field is the
    // bytes per sample frame, here 2.
    written = written && writeLittleEndian32(file, quint32(rate * 2 * channelCount));
    written = written && writeLittleEndian16(file, quint16(channelCount * 2));
    written = written && writeLittleEndian16(file, 16);
    written = written && std::fwrite("data", 1, 4, file) == 4;
    return written && writeLittleEndian32(file, unpatchedLength);
}

int speexdec_simple(const QString &inputPath, const QString &outputPath, std::FILE *errors)
{
    const QByteArray inputName = QFile::encodeName(inputPath);
    const QByteArray outputName = QFile::encodeName(outputPath);
    std::FILE *input = openInput(inputName);
    if (!input) {
        reportPath(errors, inputName, errno);
        return QVXRecordingCannotOpen;
    }
    SpeexDecoder decoder;
    if (!decoder.state) {
        report(errors, "This doesn't look like a Speex file\n");
        std::fclose(input);
        return QVXRecordingNotDecodable;
    }
    std::FILE *output = openOutput(outputName);
    if (!output) {
        reportPath(errors, outputName, errno);
        std::fclose(input);
        return QVXRecordingCannotOpen;
    }
    const bool wav = outputPath.endsWith(QLatin1String(".wav")) || outputPath.endsWith(QLatin1String(".WAV"));
    bool failed = wav && !write_wav_header(output, sampleRate, channels);

    const Decoded decoded = failed ? Decoded{} : decodePackets(input, output, decoder, errors);
    failed = failed || decoded.writeFailed;
    struct stat inputStatus{};
    // Asked while the input is still open. It tells an empty recording, which is a valid result,
    // from one in which nothing could be decoded.
    const bool emptyInput = ::fstat(::fileno(input), &inputStatus) == 0 && inputStatus.st_size == 0;
    if (!failed && wav)
        patchWavHeader(output, decoded.dataBytes, errors);
    // Also catches failed writes in patchWavHeader(), whose results are not checked there.
    failed = std::ferror(output) != 0 || failed;
    // fclose() stands first so that it runs even after a failure. It writes out buffered data, so
    // a full disk may show only here.
    failed = std::fclose(output) != 0 || failed;
    std::fclose(input);

    if (failed) {
        // With errno at zero the message would read as a success, so EIO is reported instead.
        reportPath(errors, outputName, errno ? errno : EIO);
        ::unlink(outputName.constData());
        return QVXRecordingCannotOpen;
    }
    // Not one frame from something: another format, or damaged from its start.
    if (decoded.frames == 0 && !emptyInput) {
        ::unlink(outputName.constData());
        return QVXRecordingNotDecodable;
    }
    // Also the answer when a corrupt packet ended the decoding after at least one good frame.
    return QVXRecordingDecoded;
}
