// The box's Speex recordings decoded to WAV files.
#include "Parlovo/TAM/QVXRecordingDecoder.h"
#include "tests/support/SpeexTestRecording.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace {

// A decoded sample takes two bytes, so a WAV result is expected to be 44 + frames * frameBytes
// long, and a raw one just frames * frameBytes.
constexpr int frameBytes = SpeexTestRecording::samplesPerFrame * 2;

// What the decoder wrote to its error stream.
class ErrorStream
{
public:
    // std::tmpfile() gives a file without a name that vanishes when closed, so the destructor
    // needs no other cleanup.
    ErrorStream() : m_file(std::tmpfile()) {}
    ~ErrorStream() { std::fclose(m_file); }
    std::FILE *file() const { return m_file; }
    QString text() const
    {
        // Writing and reading share one position and one buffer. The flush and rewind must come
        // before the first fread, and reading to the end leaves the position where further
        // messages are appended, so text() can be called more than once.
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[256];
        while (const size_t read = std::fread(buffer, 1, sizeof buffer, m_file))
            bytes.append(buffer, qsizetype(read));
        return QString::fromLocal8Bit(bytes);
    }

private:
    std::FILE *m_file;
};

// Does not check bounds: callers assert the size of the file first.
quint32 word32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 word16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Google Test makes a new fixture for each test, so files and messages never carry over from one
// test to the next.
class RecordingDecoderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }

    // WriteOnly truncates, so a second write to the same name replaces the contents. The file is
    // closed on return, which puts all bytes on disk before the decoder opens it.
    QString write(const QString &name, const QByteArray &contents) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    }

    // A file that is missing or cannot be opened reads as empty, so the size assertions fail
    // cleanly.
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    int decode(const QByteArray &input, const QString &outputName = QStringLiteral("out.wav"))
    {
        return speexdec_simple(write(QStringLiteral("in"), input), path(outputName), m_errors.file());
    }

    QTemporaryDir m_folder;
    ErrorStream m_errors;
};

TEST_F(RecordingDecoderTest, WavHeaderDescribesSixteenBitMonoAtEightKilohertz)
{
    SpeexTestRecording tone;
    ASSERT_EQ(decode(tone.packets(3)), QVXRecordingDecoded);
    const QByteArray wav = read(path(QStringLiteral("out.wav")));
    // Each of these packets carries two frames, so three give six. The 44 bytes ahead of them are
    // 12 for RIFF and WAVE, 24 for the format chunk and 8 for the head of the data chunk.
    ASSERT_EQ(wav.size(), 44 + 6 * frameBytes);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own eight leading bytes, which makes it 36 plus the sample
    // bytes.
    EXPECT_EQ(word32(wav, 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(word32(wav, 16), 16u);
    EXPECT_EQ(word16(wav, 20), 1u);
    EXPECT_EQ(word16(wav, 22), 1u);
    EXPECT_EQ(word32(wav, 24), 8000u);
    // 8000 samples a second at 2 bytes each.
    EXPECT_EQ(word32(wav, 28), 16000u);
    EXPECT_EQ(word16(wav, 32), 2u);
    EXPECT_EQ(word16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(word32(wav, 40), quint32(6 * frameBytes));
    EXPECT_TRUE(m_errors.text().isEmpty()) << m_errors.text().toStdString();
}

TEST_F(RecordingDecoderTest, InputsGiveTheirFrames)
{
    struct Case
    {
        const char *what;
        QByteArray input;
        int frames;
        const char *message;
    };
    SpeexTestRecording tone;
    const QByteArray two = tone.packets(2);
    const QByteArray one = tone.packet(1);
    // The frames add up by packet: two + one + two is 4 + 1 + 4 = 9. After the corrupt packet the
    // total is 4 instead of 8, with one message, yet the call still counts as decoded. A packet
    // cut to 20 bytes adds neither a frame nor a message.
    const QList<Case> table{
        {"empty input", QByteArray(), 0, ""},
        {"junk before the first packet", QByteArray("\x01\x02junk\xff\x00", 10) + two, 4, ""},
        {"junk between packets", two + QByteArray("\x10\x11") + two, 8, ""},
        {"a packet whose stream ends after one frame", two + one + two, 9, ""},
        {"a corrupt packet in the middle", two + SpeexTestRecording::corruptPacket() + two, 4,
         "Decoding error: corrupted stream?\n"},
        {"an incomplete packet at the end", two + tone.packet().left(20), 4, ""},
    };
    for (const Case &each : table) {
        SCOPED_TRACE(each.what);
        // A stream for each row, since m_errors would collect the messages of earlier rows.
        ErrorStream errors;
        // All rows write the same out.wav. The 4 frames after the row with 9 also show that a
        // longer older file leaves no tail.
        const int result = speexdec_simple(write(QStringLiteral("in"), each.input), path(QStringLiteral("out.wav")),
                                           errors.file());
        EXPECT_EQ(result, QVXRecordingDecoded);
        const QByteArray wav = read(path(QStringLiteral("out.wav")));
        ASSERT_EQ(wav.size(), 44 + each.frames * frameBytes);
        EXPECT_EQ(word32(wav, 4), quint32(36 + each.frames * frameBytes));
        EXPECT_EQ(word32(wav, 40), quint32(each.frames * frameBytes));
        EXPECT_EQ(errors.text(), QString::fromLatin1(each.message));
    }
}

TEST_F(RecordingDecoderTest, DecodedSamplesCarryTheTone)
{
    SpeexTestRecording tone(500.0);
    ASSERT_EQ(decode(tone.packets(50)), QVXRecordingDecoded);
    const QByteArray wav = read(path(QStringLiteral("out.wav")));
    ASSERT_EQ(wav.size(), 44 + 100 * frameBytes);
    // The last second, past the decoder's settling: 500 Hz crosses zero 1,000 times.
    int crossings = 0;
    qint16 previous = 0;
    // Starts after 50 of the 100 frames; at + 1 keeps both bytes of a sample inside the array.
    for (int at = 44 + 50 * frameBytes; at + 1 < wav.size(); at += 2) {
        const qint16 sample = qFromLittleEndian<qint16>(wav.constData() + at);
        // Zero counts as positive, so a sample of exactly 0 cannot be counted as two crossings.
        // Starting from 0 adds at most one, far within the tolerance of 60.
        if ((sample >= 0) != (previous >= 0))
            ++crossings;
        previous = sample;
    }
    EXPECT_NEAR(crossings, 1000, 60);
}

TEST_F(RecordingDecoderTest, HeaderOnlyForWavNames)
{
    SpeexTestRecording tone;
    const QByteArray packets = tone.packets(2);
    // The ending is matched without regard to case.
    ASSERT_EQ(decode(packets, QStringLiteral("upper.WAV")), QVXRecordingDecoded);
    EXPECT_EQ(read(path(QStringLiteral("upper.WAV"))).left(4), "RIFF");
    EXPECT_EQ(read(path(QStringLiteral("upper.WAV"))).size(), 44 + 4 * frameBytes);

    // Any other ending gets bare samples: the size has no 44 bytes on top.
    ASSERT_EQ(decode(packets, QStringLiteral("samples.raw")), QVXRecordingDecoded);
    EXPECT_EQ(read(path(QStringLiteral("samples.raw"))).size(), 4 * frameBytes);
}

TEST_F(RecordingDecoderTest, InputWithoutOneFrameIsNoRecording)
{
    // A WAV file and a text, neither with a marker byte.
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02"
                   "\x00\x10\x00data\x00\x00\x00\x00",
                   44);
    wav += QByteArray(800, '\x11');
    for (const QByteArray &input : {wav, QByteArray("Nothing but text, no recording at all.\n")}) {
        ErrorStream errors;
        const QString in = write(QStringLiteral("in"), input);
        EXPECT_EQ(speexdec_simple(in, path(QStringLiteral("out.wav")), errors.file()), QVXRecordingNotDecodable);
        // Holds in the second round only if the first left no file either.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.wav"))));
        EXPECT_EQ(read(in), input);
    }
}

TEST_F(RecordingDecoderTest, UnopenableFilesWriteNothing)
{
    SpeexTestRecording tone;
    const QString in = write(QStringLiteral("in"), tone.packets(2));
    EXPECT_EQ(speexdec_simple(path(QStringLiteral("missing")), path(QStringLiteral("out.wav")), m_errors.file()),
              QVXRecordingCannotOpen);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.wav"))));
    EXPECT_TRUE(m_errors.text().contains(QStringLiteral("missing: No such file or directory")));

    // The decoder must not create the missing folder.
    EXPECT_EQ(speexdec_simple(in, path(QStringLiteral("no-folder/out.wav")), m_errors.file()), QVXRecordingCannotOpen);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("no-folder"))));

    // A link planted where the recording goes is not followed.
    const QString target = path(QStringLiteral("elsewhere"));
    // The target does not exist yet, so an open that followed the link would create it and the
    // last check would see it.
    ASSERT_TRUE(QFile::link(target, path(QStringLiteral("link.wav"))));
    EXPECT_EQ(speexdec_simple(in, path(QStringLiteral("link.wav")), m_errors.file()), QVXRecordingCannotOpen);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(RecordingDecoderTest, RecordingIsTheUsersOnly)
{
    SpeexTestRecording tone;
    write(QStringLiteral("out.wav"), "an older file");
    // A mode passed when opening applies only to a new file. Starting with an existing one that
    // others may read shows that its old permissions do not survive.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("out.wav")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_EQ(decode(tone.packets(1)), QVXRecordingDecoded);
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("out.wav"))).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

} // namespace
