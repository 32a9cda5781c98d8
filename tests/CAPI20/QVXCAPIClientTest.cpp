/*
 * Runs QVXCAPIClient against the simulated box over a real loopback connection. connectRaw() opens
 * a client and registers an application by writing the request itself, because the box needs an
 * application id to send to; raw frame bytes then go out through the peer service and come back
 * through waitForData() and read(). The tests cover reassembly, oversized messages, a connection
 * ending mid-frame, flow control, limits on waits and writes, and thread priority.
 */
#include "CAPI20/CapiManagement.h"
#include "CAPI20/QVXCAPIClient.h"
#include "tests/CAPI20/CapiTestBox.h"

#include "Platform/Log.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A raw client with an application registered on its connection, so the box
// can be told to send to it.
struct RawClient
{
    std::unique_ptr<QVXCAPIClient> client;
    quint16 applId = 0;
};

// On failure the returned client is null or applId is 0. EXPECT is used throughout because gtest's
// ASSERT macros can only return from functions without a result.
RawClient connectRaw(CapiTestBox &box)
{
    RawClient raw;
    Result<std::unique_ptr<QVXCAPIClient>> client
        = QVXCAPIClient::open(box.box().address(), box.box().port(NetworkTargets::Port::Capi));
    EXPECT_TRUE(client.ok());
    if (!client.ok())
        return raw;
    raw.client = std::move(*client);
    const QByteArray request = CapiManagement::registerRequest(1, 7, 2048);
    // write() reports the message's own length, without the framing bytes added on the wire.
    EXPECT_EQ(raw.client->write(request.constData(), request.size()), request.size());
    EXPECT_EQ(raw.client->waitForData(5), 1);
    QByteArray buffer(256, '\0');
    const qint64 length = raw.client->read(buffer.data(), buffer.size());
    const std::optional<CapiManagement::Confirmation> confirmation = CapiManagement::parseConfirmation(buffer.left(length));
    EXPECT_TRUE(confirmation.has_value());
    raw.applId = confirmation ? confirmation->applId : 0;
    return raw;
}

// Failures come back as marker texts, so a comparison in a test fails with a readable reason
// instead of needing its own check. A message longer than capacity yields "<error>".
QByteArray readOne(QVXCAPIClient &client, qsizetype capacity = 4096)
{
    if (client.waitForData(5) != 1)
        return QByteArray("<nothing>");
    QByteArray buffer(capacity, '\0');
    const qint64 length = client.read(buffer.data(), capacity);
    return length < 0 ? QByteArray("<error>") : buffer.left(length);
}

// The length goes low byte first: 300 bytes are 0x012c, written as 0x2c 0x01. Messages must stay
// within 65535 bytes.
QByteArray singleFrame(const QByteArray &message)
{
    return QByteArray(1, static_cast<char>(0x80)) + char(message.size() & 0xff) + char(message.size() >> 8) + message;
}

} // namespace

TEST(QVXCAPIClient, ReassemblesMessagesTheBoxSendsInContinuedFrames)
{
    CapiTestBox box;
    box.peer().setFrameShape(CapiPeerService::FrameShape::Continued, 3);
    RawClient raw = connectRaw(box);
    ASSERT_NE(raw.applId, 0) << "the registration's confirmation came in frames of three bytes";

    // 0x41 opens block 0 with "th" and 0x40 closes it with "ird!", giving "third!"; the last 0x40
    // frame stands alone as "z".
    const QByteArray joined = singleFrame("first") + singleFrame("second") + QByteArray("\x41\x02", 2) + "th"
                              + QByteArray("\x40\x04", 2) + "ird!" + QByteArray("\x40\x01", 2) + "z";
    ASSERT_TRUE(box.peer().sendRawToApplication(raw.applId, joined));
    EXPECT_EQ(readOne(*raw.client), QByteArray("first"));
    EXPECT_EQ(readOne(*raw.client), QByteArray("second"));
    EXPECT_EQ(readOne(*raw.client), QByteArray("third!"));
    EXPECT_EQ(readOne(*raw.client), QByteArray("z")) << "a short trailing frame wakes the waiter too";
}

TEST(QVXCAPIClient, AMessageLargerThanTheReadersBufferIsDroppedWhole)
{
    CapiTestBox box;
    RawClient raw = connectRaw(box);
    ASSERT_TRUE(box.peer().sendRawToApplication(raw.applId, singleFrame(QByteArray(300, 'L')) + singleFrame("after")));
    ASSERT_EQ(raw.client->waitForData(5), 1);
    QByteArray buffer(100, '\0');
    // Cleared first, so the value checked below can only come from this read.
    errno = 0;
    EXPECT_EQ(raw.client->read(buffer.data(), 100), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(readOne(*raw.client, 100), QByteArray("after")) << "no piece of the large message is taken for a new one";
}

TEST(QVXCAPIClient, ABoxThatClosesInsideAFrameEndsTheStreamAfterTheWholeMessages)
{
    CapiTestBox box;
    RawClient raw = connectRaw(box);
    // The explicit size of 7 keeps the zero byte inside the literal. The header announces 16 bytes
    // (0x10 0x00), but only the four of "half" follow.
    ASSERT_TRUE(box.peer().sendRawToApplication(raw.applId, singleFrame("whole") + QByteArray("\x80\x10\x00half", 7), true));
    EXPECT_EQ(readOne(*raw.client), QByteArray("whole"));
    // 1 means data is ready, 0 a timeout and -1 an ended stream, which shows only after the whole
    // message has been read.
    EXPECT_EQ(raw.client->waitForData(5), -1);
    QByteArray buffer(64, '\0');
    errno = 0;
    EXPECT_EQ(raw.client->read(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(raw.client->write("x", 1), -1) << "nothing is written on an ended connection";
}

TEST(QVXCAPIClient, ReceivingGoesOnAfterTheReaderFreesRoom)
{
    CapiTestBox box;
    RawClient raw = connectRaw(box);
    // Far more than the client holds for its reader: the stream thread must pause and resume.
    constexpr int Messages = 400;
    QByteArray burst;
    // Each message starts with its index, padded with dots to 2000 bytes. With three header bytes
    // each, 400 of them make 801200 bytes.
    for (int i = 0; i < Messages; ++i)
        burst += singleFrame(QByteArray::number(i).leftJustified(2000, '.'));
    ASSERT_TRUE(box.peer().sendRawToApplication(raw.applId, burst));
    for (int i = 0; i < Messages; ++i) {
        const QByteArray message = readOne(*raw.client);
        // The text before the first dot is the index, so a lost, repeated or reordered message
        // fails at once.
        ASSERT_EQ(message.left(message.indexOf('.')), QByteArray::number(i)) << "message " << i;
    }
}

TEST(QVXCAPIClient, WaitsAreBoundedAndWritesAreChecked)
{
    CapiTestBox box;
    RawClient raw = connectRaw(box);
    // The timeout is in seconds, so this waits 50 ms.
    EXPECT_EQ(raw.client->waitForData(0.05), 0);
    const QByteArray tooLong(65536, 'x');
    // -2 marks a message that is too long, distinct from the -1 of an ended connection.
    EXPECT_EQ(raw.client->write(tooLong.constData(), tooLong.size()), -2);
    const QByteArray longest(65535, 'x');
    EXPECT_EQ(raw.client->write(longest.constData(), longest.size()), 65535);
}

TEST(QVXCAPIClient, ConnectionsThatCannotBeMadeAreErrors)
{
    CapiTestBox box;
    EXPECT_FALSE(QVXCAPIClient::open(QHostAddress(QStringLiteral("127.0.0.99")), box.box().port(NetworkTargets::Port::Capi)).ok())
        << "nothing listens there";
    EXPECT_FALSE(QVXCAPIClient::open(QHostAddress(QStringLiteral("192.0.2.1")), 5031).ok()) << "outside loopback";
}

TEST(QVXCAPIClient, TheStreamThreadAsksForRealTimePriorityAndSaysOnceWhenRefused)
{
    CapiTestBox box;
    // Must exist before the clients are opened, or a refusal logged while connecting would be
    // missed.
    Log::Capture capture;
    RawClient first = connectRaw(box);
    RawClient second = connectRaw(box);
    int refusals = 0;
    for (const QString &line : capture.lines())
        refusals += line.contains(QLatin1String("real-time priority not granted"));
    // Whether the system grants the priority depends on the machine, so both outcomes pass as long
    // as the log agrees with the thread's state.
    if (first.client->streamThreadRunsRealTime()) {
        EXPECT_EQ(refusals, 0);
    } else {
        EXPECT_FALSE(second.client->streamThreadRunsRealTime());
        EXPECT_EQ(refusals, 1) << "said once per process";
    }
}
