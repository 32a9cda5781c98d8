/*
 * Encodes a continuous sine tone with libspeex and packs it into fixed-size packets of a marker
 * byte plus a padded bit stream. The encoder and the tone position live on between calls, so
 * successive packets continue one recording and their bytes depend on what was encoded before.
 */
#include "tests/support/SpeexTestRecording.h"

#include <speex/speex.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int marker = 38;
constexpr int bitStreamBytes = 38;
constexpr int twoFramesFit = 2;  // quality 2: two frames take 238 of the 304 bits

} // namespace

struct SpeexTestRecording::Encoder
{
    explicit Encoder(double frequency) : frequency(frequency)
    {
        speex_bits_init(&bits);
        state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
        int quality = twoFramesFit;
        speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
    }
    ~Encoder()
    {
        speex_encoder_destroy(state);
        speex_bits_destroy(&bits);
    }

    void encodeFrame()
    {
        spx_int16_t samples[samplesPerFrame];
        for (spx_int16_t &sample : samples) {
            // The position counts samples at 8000 per second and runs on across frames, so the
            // tone has no jump at their borders.
            sample = spx_int16_t(8000.0 * std::sin(2.0 * std::numbers::pi * frequency * double(position) / 8000.0));
            ++position;
        }
        speex_encode_int(state, samples, &bits);
    }

    double frequency;
    long position = 0;
    SpeexBits bits{};
    void *state = nullptr;
};

SpeexTestRecording::SpeexTestRecording(double frequency) : m_encoder(std::make_unique<Encoder>(frequency)) {}

SpeexTestRecording::~SpeexTestRecording() = default;

QByteArray SpeexTestRecording::packet(int frames)
{
    // Empties only the bit buffer; the encoder state carries over.
    speex_bits_reset(&m_encoder->bits);
    for (int frame = 0; frame < frames; ++frame)
        m_encoder->encodeFrame();
    if (frames < 2) {
        // Wide-band bit 0 and mode 15: the end of the stream.
        speex_bits_pack(&m_encoder->bits, 0, 1);
        speex_bits_pack(&m_encoder->bits, 15, 4);
    }
    // Two frames fill 238 bits, so 30 bytes are written and the other 8 keep this zero padding.
    QByteArray bytes(bitStreamBytes, '\0');
    speex_bits_write(&m_encoder->bits, bytes.data(), bitStreamBytes);
    return char(marker) + bytes;
}

QByteArray SpeexTestRecording::packets(int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += packet();
    return all;
}

QByteArray SpeexTestRecording::corruptPacket()
{
    // Wide-band bit 0, then mode 9.
    QByteArray bytes(bitStreamBytes, '\0');
    // 0x48 is 0100 1000 in binary: the 0 bit, then 1001, which is 9.
    bytes[0] = char(0x48);
    return char(marker) + bytes;
}
