#pragma once

#include <QByteArray>

#include <memory>

// Recordings as the box stores them, made with libspeex's encoder: packets of
// a marker byte 38 and 38 bytes of narrow-band bit stream, each holding two
// 20 ms frames of a tone (a quality whose two frames fit 304 bits).
class SpeexTestRecording
{
public:
    static constexpr int samplesPerFrame = 160;
    static constexpr int packetSize = 39;

    explicit SpeexTestRecording(double frequency = 440.0);
    ~SpeexTestRecording();
    SpeexTestRecording(const SpeexTestRecording &) = delete;
    SpeexTestRecording &operator=(const SpeexTestRecording &) = delete;

    // One packet with one or two frames; after one frame the bit stream ends
    // with the Speex terminator.
    QByteArray packet(int frames = 2);
    // `count` packets of two frames: count × 40 ms.
    QByteArray packets(int count);
    // A packet whose first frame names a mode Speex does not have.
    static QByteArray corruptPacket();

private:
    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
};
