/*
 * Checks the CMTP framing layer without any connection, by comparing hand-written frame bytes with
 * what the encoder writes and what CmtpReassembler gives back. The reassembler is fed pieces of a
 * stream, counts completed and discarded messages per call, and queues finished messages until
 * drain() takes them. The cases cover split and joined frames, interleaved blocks, cancelled parts
 * and messages that grow too long.
 */
#include "CAPI20/CmtpFraming.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// The payload is appended as given and never compared with the length in the header, so each
// caller has to keep the two in step.
QByteArray frame(std::initializer_list<int> header, const QByteArray &payload)
{
    QByteArray bytes;
    for (int byte : header)
        bytes.append(static_cast<char>(byte));
    return bytes + payload;
}

QList<QByteArray> drain(CmtpReassembler &reassembler)
{
    QList<QByteArray> messages;
    while (reassembler.hasMessage())
        messages.append(reassembler.takeMessage());
    return messages;
}

} // namespace

TEST(CmtpFraming, SingleFramesCarryTheirLengthInTwoBytes)
{
    char out[8];
    ASSERT_TRUE(Cmtp::encodeSingleFrame(QByteArrayView("hello", 5), out));
    EXPECT_EQ(QByteArray(out, 8), frame({0x80, 0x05, 0x00}, "hello"));

    // Room for the longest payload plus the three header bytes.
    std::vector<char> big(65535 + 3);
    EXPECT_TRUE(Cmtp::encodeSingleFrame(QByteArray(65535, 'x'), big.data()));
    EXPECT_EQ(static_cast<unsigned char>(big[1]), 0xff);
    EXPECT_EQ(static_cast<unsigned char>(big[2]), 0xff);
    // 65536 needs a seventeenth bit, so the length field cannot hold it. The refusal has to come
    // before any copying, as the buffer is one byte too small as well.
    EXPECT_FALSE(Cmtp::encodeSingleFrame(QByteArray(65536, 'x'), big.data()));
}

TEST(CmtpFraming, AMessageIsReadyOnlyWhenItsLastByteHasArrived)
{
    const QByteArray bytes = frame({0x80, 0x05, 0x00}, "abcde");
    CmtpReassembler reassembler;
    // Stops one byte short, so every prefix of the frame, header included, is seen as an
    // unfinished message.
    for (qsizetype i = 0; i < bytes.size() - 1; ++i) {
        EXPECT_EQ(reassembler.feed(bytes.constData() + i, 1).completed, 0) << "after byte " << i;
        EXPECT_TRUE(reassembler.insideMessage());
    }
    EXPECT_EQ(reassembler.feed(bytes.constData() + bytes.size() - 1, 1).completed, 1);
    EXPECT_EQ(drain(reassembler), QList<QByteArray>({"abcde"}));
    EXPECT_FALSE(reassembler.insideMessage());
}

TEST(CmtpFraming, FramesAreTakenApartAndJoinedHoweverTheyArrive)
{
    struct Case
    {
        const char *name;
        QByteArray stream;
        QList<QByteArray> messages;
        int discarded;
    };
    // In a header byte the top two bits choose the length field (01 one byte, 10 two bytes, 00 and
    // 11 none), the next four are the block, and the low two say how the block goes on. So 0x4d is
    // 01 0011 01: one length byte, block 3, more to follow; 0x4c ends that block, and 0x4e and
    // 0x4f cancel it.
    const QList<Case> cases = {
        {"two frames joined in one read",
         frame({0x80, 0x02, 0x00}, "ab") + frame({0x40, 0x03}, "cde"), {"ab", "cde"}, 0},
        {"a continued message of block 3",
         frame({0x4d, 0x03}, "abc") + frame({0x4c, 0x02}, "de"), {"abcde"}, 0},
        {"a cancel code drops the pending part",
         frame({0x4d, 0x03}, "abc") + frame({0x4e, 0x00}, "") + frame({0x4c, 0x02}, "de"), {"de"}, 1},
        {"code 11 cancels as well",
         frame({0x4d, 0x03}, "abc") + frame({0x4f, 0x00}, "") + frame({0x80, 0x01, 0x00}, "z"), {"z"}, 1},
        {"blocks continue independently",
         frame({0x45, 0x02}, "A1") + frame({0x49, 0x02}, "B1") + frame({0x44, 0x02}, "A2") + frame({0x48, 0x02}, "B2"),
         {"A1A2", "B1B2"}, 0},
        {"a header without a length field is an empty frame, not a message",
         frame({0x00}, "") + frame({0xc0}, "") + frame({0x80, 0x01, 0x00}, "x"), {"x"}, 0},
    };
    for (const Case &c : cases) {
        // Whole streams test joined frames; pieces of one and two bytes also cut through headers,
        // length fields and payloads.
        for (const qsizetype chunk : {c.stream.size(), qsizetype(1), qsizetype(2)}) {
            CmtpReassembler reassembler;
            int discarded = 0;
            for (qsizetype offset = 0; offset < c.stream.size(); offset += chunk)
                discarded += reassembler.feed(c.stream.constData() + offset, std::min(chunk, c.stream.size() - offset)).discarded;
            EXPECT_EQ(drain(reassembler), c.messages) << c.name << ", fed " << chunk << " at a time";
            EXPECT_EQ(discarded, c.discarded) << c.name;
        }
    }
}

TEST(CmtpFraming, AContinuedMessageLongerThanAMessageCanBeIsDroppedWhole)
{
    CmtpReassembler reassembler;
    const QByteArray piece(60000, 'p');
    // The length is little-endian: 0x60 0xea is 0xea60, which is 60000.
    const QByteArray continued = frame({0x81, 0x60, 0xea}, piece);  // block 0, more follow, 60000 bytes
    int discarded = 0;
    discarded += reassembler.feed(continued.constData(), continued.size()).discarded;
    // Two pieces make 120000 bytes, past the 65535 a message can have.
    discarded += reassembler.feed(continued.constData(), continued.size()).discarded;
    // The closing frame of the dropped message must neither surface as a message "e" nor count as
    // a second discard, and the next frame must still be read.
    const QByteArray last = frame({0x40, 0x01}, "e") + frame({0x80, 0x02, 0x00}, "ok");
    discarded += reassembler.feed(last.constData(), last.size()).discarded;
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(drain(reassembler), QList<QByteArray>({"ok"}));
}
