/*
 * Plays whole calls through the CAPI codec against the fake box: outgoing and incoming calls,
 * audio both ways, clearing from either side, information and facility messages, and breaches of
 * the protocol. The helpers dial and connectB3 take an outgoing call through its message sequence
 * and return the PLCI or NCCI on which a test goes on. Messages have to be read in the order they
 * arrive, and an indication is answered with its own message number. Many tests close by asking
 * the peer for protocol errors or unanswered indications, which shows whether the client's side
 * was complete.
 */
#include "tests/CAPI20/CapiTestBox.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The far end of the test calls: a known pattern out, everything in recorded by the box.
class PatternHandler final : public CapiCallHandler
{
public:
    // Starts from the number of bytes already recorded for the call, so successive blocks continue
    // one pattern. Block two of 160 bytes begins with 160 * 13 % 256 = 32.
    QByteArray audioToClient(CapiCall &call, int count) override
    {
        QByteArray samples(count, '\0');
        const qint64 start = call.record().audioToClient.size();
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<char>((start + i) * 13 % 256);
        return samples;
    }
};

// Gives the bytes from position start of an endless sequence, so a test can build it block by
// block. It repeats every 253 bytes, which divides none of the block sizes used here, so
// neighbouring blocks differ and a lost or swapped one shows. Position 160 gives 160 * 31 % 253 =
// 153.
QByteArray pattern(qint64 start, int count)
{
    QByteArray samples(count, '\0');
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<char>((start + i) * 31 % 253);
    return samples;
}

// Builds a CAPI struct, a length byte followed by the contents: prefix 0x80 and digits 0301 become
// 5, 0x80, 0, 3, 0, 1. The result points into storage, which must stay alive and unchanged until
// the message has been sent. The single length byte limits the contents to less than 255 bytes.
unsigned char *number(QByteArray &storage, const QByteArray &prefix, const QByteArray &digits)
{
    storage = QByteArray(1, static_cast<char>(prefix.size() + digits.size())) + prefix + digits;
    return reinterpret_cast<unsigned char *>(storage.data());
}

// Places a call and returns its PLCI once CONNECT_CONF said yes (0 otherwise, with the Info in `info`).
quint32 dial(unsigned applId, const QByteArray &called, unsigned *info = nullptr, const QByteArray &userUserData = {})
{
    // One storage for each element, since all the pointers are in use at once in the request
    // below.
    QByteArray calledStorage, callingStorage, userStorage;
    _cmsg cmsg;
    unsigned char *uud = userUserData.isEmpty() ? nullptr : number(userStorage, {}, userUserData);
    // Message number 7 on controller 1 with CIP value 4. The protocols 1, 1, 0 are the B1, B2 and
    // B3 values that a later test reads back from the box's record. The calling number takes two
    // prefix bytes, the called number one.
    const unsigned put = CONNECT_REQ(&cmsg, static_cast<_cword>(applId), 7, 1, 4,
                                     number(calledStorage, QByteArray(1, char(0x80)), called),
                                     number(callingStorage, QByteArray("\x00\x80", 2), "123"), nullptr, nullptr, 1, 1, 0,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     uud, nullptr, nullptr);
    EXPECT_EQ(put, 0u);
    const std::optional<_cmsg> confirmation = nextMessage(applId);
    EXPECT_TRUE(confirmation && confirmation->Command == CAPI_CONNECT && confirmation->Subcommand == CAPI_CONF);
    if (!confirmation)
        return 0;
    // A confirmation repeats the message number of its request, which is how an application
    // matches the two.
    EXPECT_EQ(confirmation->Messagenumber, 7);
    if (info)
        *info = confirmation->Info;
    // A refused call yields 0 even if the confirmation names a PLCI, so callers can test the
    // result alone.
    return confirmation->Info == 0 ? confirmation->adr.adrPLCI : 0;
}

// Dials and brings the B3 connection up; the NCCI.
quint32 connectB3(unsigned applId, const QByteArray &called = "0301")
{
    const quint32 plci = dial(applId, called);
    // The box answers the call by itself, so the next message must be the active indication;
    // anything else in between fails the test here.
    std::optional<_cmsg> active = nextMessage(applId);
    EXPECT_TRUE(active && active->Command == CAPI_CONNECT_ACTIVE && active->Subcommand == CAPI_IND);
    if (!active)
        return 0;
    EXPECT_EQ(active->adr.adrPLCI, plci);
    _cmsg cmsg;
    // The active indication is answered before B3 is requested. A response gets no confirmation,
    // so the next message read belongs to CONNECT_B3_REQ.
    EXPECT_EQ(CONNECT_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), active->Messagenumber, plci), 0u);
    EXPECT_EQ(CONNECT_B3_REQ(&cmsg, static_cast<_cword>(applId), 0, plci, nullptr), 0u);
    const std::optional<_cmsg> confirmation = nextMessage(applId);
    EXPECT_TRUE(confirmation && confirmation->Command == CAPI_CONNECT_B3 && confirmation->Info == 0);
    const std::optional<_cmsg> b3Active = nextMessage(applId);
    EXPECT_TRUE(b3Active && b3Active->Command == CAPI_CONNECT_B3_ACTIVE && b3Active->Subcommand == CAPI_IND);
    // The EXPECT lines above record a failure but do not return, so this guard keeps the empty
    // results from being dereferenced below.
    if (!confirmation || !b3Active)
        return 0;
    // The NCCI is first known from the B3 confirmation, and it identifies the connection from here
    // on.
    EXPECT_EQ(CONNECT_B3_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), b3Active->Messagenumber, confirmation->adr.adrNCCI), 0u);
    return confirmation->adr.adrNCCI;
}

unsigned registerApplication(unsigned blockLength = 2048)
{
    unsigned applId = 0;
    EXPECT_EQ(capi20_register(1, 7, blockLength, &applId), 0u);
    return applId;
}

// Puts the peer's own list of errors into the failure message, since the bare check would not tell
// what went wrong.
void expectCleanProtocol(CapiPeerService &peer)
{
    EXPECT_TRUE(peer.protocolErrors().isEmpty()) << qPrintable(peer.protocolErrors().join(QLatin1Char('\n')));
}

} // namespace

// One run of the audio test: the length of a block in both directions and, if wanted, a fixed
// ApplID.
struct RoundTrip
{
    int blockBytes;
    quint16 forcedApplId;  // 0: as the box assigns
};

class Capi20DataB3 : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(Capi20DataB3, AudioBlocksTravelBothWaysByteForByte)
{
    const RoundTrip trip = GetParam();
    CapiTestBox box;
    // The factory has to be in place before the call is dialled, since the box takes the call's
    // audio from the handler.
    box.peer().setCallHandlerFactory([](const CapiCallRecord &) { return std::make_unique<PatternHandler>(); });
    box.peer().setAudioPacing(trip.blockBytes, 2 * trip.blockBytes);
    if (trip.forcedApplId)
        box.peer().setNextApplId(trip.forcedApplId);
    const unsigned applId = registerApplication(2048);
    if (trip.forcedApplId) {
        ASSERT_EQ(applId, trip.forcedApplId);
    }
    const quint32 ncci = connectB3(applId);
    ASSERT_NE(ncci, 0u);

    // Answer every block with one of the same length, as a fax modem does.
    constexpr int Blocks = 24;
    QByteArray received, sent;
    quint16 dataHandle = 0;
    // Runs until 24 blocks have come in, 3,840 bytes at 160 each or 49,152 at 2048. Confirmations
    // of the client's own blocks arrive in between, in no fixed place, and are passed over.
    while (received.size() < Blocks * trip.blockBytes) {
        std::optional<_cmsg> message = nextMessage(applId);
        ASSERT_TRUE(message.has_value());
        if (message->Command == CAPI_DATA_B3 && message->Subcommand == CAPI_CONF) {
            EXPECT_EQ(message->Info, 0);
            continue;
        }
        ASSERT_EQ(message->Command, CAPI_DATA_B3);
        ASSERT_EQ(message->Subcommand, CAPI_IND);
        ASSERT_EQ(message->DataLength, trip.blockBytes);
        // The data is copied before the response goes out, because the response gives the receive
        // buffer back for reuse.
        received.append(reinterpret_cast<const char *>(message->Data), message->DataLength);
        _cmsg cmsg;
        ASSERT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci, message->DataHandle), 0u);
        // The pattern goes on from all that was sent before, so the comparison at the end covers
        // the order of the blocks as well as their contents.
        const QByteArray block = pattern(sent.size(), trip.blockBytes);
        ASSERT_EQ(DATA_B3_REQ(&cmsg, static_cast<_cword>(applId), 0, ncci, const_cast<char *>(block.constData()),
                              static_cast<_cword>(block.size()), dataHandle++, 0), 0u);
        sent.append(block);
    }
    // The last blocks may still be on their way when the loop ends, so the comparison waits until
    // the box has recorded as many bytes as were sent.
    ASSERT_TRUE(box.peer().waitUntil([&](const CapiPeer &peer) {
        return !peer.calls().isEmpty() && peer.calls().first().audioFromClient.size() == sent.size();
    }));
    const CapiCallRecord call = box.peer().calls().first();
    EXPECT_EQ(call.audioFromClient, sent) << "what the client sent reached the box unchanged";
    // The box may have sent more blocks than the loop read, so only the beginning of its record is
    // compared.
    EXPECT_EQ(call.audioToClient.left(received.size()), received) << "what the box sent reached the client unchanged";
    expectCleanProtocol(box.peer());
    EXPECT_EQ(capi20_release(applId), 0u);
}

// The sizes are a small block and the full registered length of 2048. ApplID 300 does not fit in
// one byte, so cutting it to eight bits anywhere on the way would fail the third run.
INSTANTIATE_TEST_SUITE_P(Blocks, Capi20DataB3,
                         ::testing::Values(RoundTrip {160, 0}, RoundTrip {2048, 0}, RoundTrip {160, 300}),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) {
                             // Gives 160Bytes, 2048Bytes and 160BytesApplId300. Without the suffix
                             // the first and the third would clash, and gtest needs unique names
                             // made of letters, digits and underscores.
                             return std::to_string(info.param.blockBytes) + "Bytes"
                                    + (info.param.forcedApplId ? "ApplId" + std::to_string(info.param.forcedApplId) : "");
                         });

TEST(Capi20Calls, AnOutgoingCallCarriesItsNumbersAndEndsCleanly)
{
    CapiTestBox box;
    const unsigned applId = registerApplication();
    const quint32 ncci = connectB3(applId, "0301");
    ASSERT_NE(ncci, 0u);
    // QList::value returns an empty record if there is no call, so the comparisons below fail
    // instead of reading past the end.
    CapiCallRecord call = box.peer().calls().value(0);
    EXPECT_EQ(call.calledNumber, QByteArray("0301"));
    EXPECT_EQ(call.callingNumber, QByteArray("123"));
    EXPECT_EQ(call.cipValue, 4);
    EXPECT_EQ(call.b1Protocol, 1);
    EXPECT_EQ(call.b2Protocol, 1);
    EXPECT_EQ(call.b3Protocol, 0);

    _cmsg cmsg;
    // A call is taken down in the reverse of its building: first the B3 connection, then the call
    // itself. Each request brings a confirmation and then an indication, which needs its response.
    ASSERT_EQ(DISCONNECT_B3_REQ(&cmsg, static_cast<_cword>(applId), 0, ncci, nullptr), 0u);
    // The box's audio may still lie in the queue ahead of the confirmation, so data messages are
    // skipped.
    std::optional<_cmsg> message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT_B3 && message->Subcommand == CAPI_CONF);
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT_B3 && message->Subcommand == CAPI_IND);
    ASSERT_EQ(DISCONNECT_B3_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci), 0u);
    // The low 16 bits of the NCCI are the PLCI, as in 0x10101 & 0xffff = 0x101.
    ASSERT_EQ(DISCONNECT_REQ(&cmsg, static_cast<_cword>(applId), 0, ncci & 0xffff, nullptr, nullptr, nullptr, nullptr), 0u);
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT && message->Subcommand == CAPI_CONF);
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT && message->Subcommand == CAPI_IND);
    ASSERT_EQ(DISCONNECT_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, message->adr.adrPLCI), 0u);

    ASSERT_TRUE(box.peer().waitUntil([](const CapiPeer &peer) { return peer.calls().value(0).state == QLatin1String("ended"); }));
    // Read after the wait above, so the last response has had time to reach the box.
    EXPECT_EQ(box.peer().unansweredIndications(), 0);
    expectCleanProtocol(box.peer());
}

TEST(Capi20Calls, TheNetworkEndsCallsWithItsCauses)
{
    CapiTestBox box;
    // Two ways for a call to fail: Clear confirms the call and then disconnects it with the given
    // reason, while Refuse already puts its code into the confirmation.
    box.peer().setDialOutcome("555", {CapiDialOutcome::Clear, 0x3491});
    box.peer().setDialOutcome("666", {CapiDialOutcome::Refuse, 0x2002});
    const unsigned applId = registerApplication();

    const quint32 plci = dial(applId, "555");
    ASSERT_NE(plci, 0u);
    std::optional<_cmsg> message = nextMessage(applId);
    // No B3 connection was up, so the disconnect comes at once, with no DISCONNECT_B3 before it.
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT && message->Subcommand == CAPI_IND);
    // CAPI reports a network cause as 0x34xx, with the cause in the low byte and its top bit set:
    // 0x91 is cause 17.
    EXPECT_EQ(message->Reason, 0x3491) << "user busy";
    _cmsg cmsg;
    ASSERT_EQ(DISCONNECT_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, plci), 0u);

    unsigned info = 0;
    // A refused call leaves nothing to answer. If any message followed, connectB3 below would read
    // it in place of its own confirmation.
    EXPECT_EQ(dial(applId, "666", &info), 0u);
    EXPECT_EQ(info, 0x2002u) << "CONNECT_CONF carries the refusal";

    const quint32 ncci = connectB3(applId, "0301");
    ASSERT_NE(ncci, 0u);
    // The newest call is the one just connected; the two calls above are already over.
    box.peer().hangUp(box.peer().calls().last().id, 0x349f);
    // When the box hangs up, its indications come in the same order as in an orderly end: B3
    // first, then the call with the reason.
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT_B3 && message->Subcommand == CAPI_IND);
    ASSERT_EQ(DISCONNECT_B3_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci), 0u);
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT && message->Subcommand == CAPI_IND);
    EXPECT_EQ(message->Reason, 0x349f);
    ASSERT_EQ(DISCONNECT_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci & 0xffff), 0u);
    ASSERT_TRUE(box.peer().waitUntil([](const CapiPeer &peer) { return peer.unansweredIndications() == 0; }));
    expectCleanProtocol(box.peer());
}

TEST(Capi20Calls, TheDialPlanOfTheFixtureDecidesHowCallsEnd)
{
    CapiTestBox box(QStringLiteral("capi-custom"));
    const unsigned applId = registerApplication();
    struct Case
    {
        QByteArray number;
        unsigned confirmationInfo;
        int disconnectReason;  // -1: the call is answered
    };
    // The numbers cover an answered call, one cleared as busy, one refused in the confirmation,
    // and one cleared with cause 18, no user responding.
    for (const Case &c : {Case {"0301", 0, -1}, Case {"555", 0, 0x3491}, Case {"666", 0x2002, 0}, Case {"777", 0, 0x3492}}) {
        unsigned info = 0;
        const quint32 plci = dial(applId, c.number, &info);
        EXPECT_EQ(info, c.confirmationInfo) << c.number.constData();
        // A refused call has no PLCI and sends no further message, so there is nothing to read or
        // answer.
        if (c.confirmationInfo != 0)
            continue;
        std::optional<_cmsg> message = nextMessage(applId);
        ASSERT_TRUE(message.has_value());
        _cmsg cmsg;
        // The answered call is ended from the client's side without ever opening B3. After that,
        // message holds the disconnect indication, as it does for the calls the network cleared,
        // and both paths share the checks below.
        if (c.disconnectReason < 0) {
            EXPECT_EQ(message->Command, CAPI_CONNECT_ACTIVE) << c.number.constData();
            ASSERT_EQ(CONNECT_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, plci), 0u);
            ASSERT_EQ(DISCONNECT_REQ(&cmsg, static_cast<_cword>(applId), 0, plci, nullptr, nullptr, nullptr, nullptr), 0u);
            message = nextMessage(applId);
            ASSERT_TRUE(message && message->Command == CAPI_DISCONNECT && message->Subcommand == CAPI_CONF);
            message = nextMessage(applId);
            ASSERT_TRUE(message.has_value());
        }
        ASSERT_EQ(message->Command, CAPI_DISCONNECT) << c.number.constData();
        // A call that the client ended itself carries reason 0.
        EXPECT_EQ(message->Reason, c.disconnectReason < 0 ? 0 : c.disconnectReason) << c.number.constData();
        ASSERT_EQ(DISCONNECT_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, plci), 0u);
    }
    expectCleanProtocol(box.peer());
}

TEST(Capi20Calls, AnIncomingCallIsOfferedToTheListener)
{
    CapiTestBox box;
    const unsigned applId = registerApplication();
    _cmsg cmsg;
    // In the CIP mask, bit n stands for CIP value n. This one listens for value 16 only, so the
    // call with value 4 is not offered; the second request sets bit 4.
    ASSERT_EQ(LISTEN_REQ(&cmsg, static_cast<_cword>(applId), 1, 2, 0, 1 << 16, 0, nullptr, nullptr), 0u);
    std::optional<_cmsg> message = nextMessage(applId);
    ASSERT_TRUE(message && message->Command == CAPI_LISTEN && message->Info == 0);
    EXPECT_EQ(box.peer().ring(2, "0301234", "42", 4), -1) << "not listened for that service";
    ASSERT_EQ(LISTEN_REQ(&cmsg, static_cast<_cword>(applId), 2, 2, 0, 1 << 4, 0, nullptr, nullptr), 0u);
    ASSERT_TRUE(nextMessage(applId).has_value());
    // The listener now matches, and ring returns a positive number instead of -1.
    ASSERT_GT(box.peer().ring(2, "0301234", "42", 4), 0);

    message = nextMessage(applId);
    ASSERT_TRUE(message && message->Command == CAPI_CONNECT && message->Subcommand == CAPI_IND);
    EXPECT_EQ(message->CIPValue, 4);
    ASSERT_NE(message->CallingPartyNumber, nullptr);
    // The element starts with its length, then two bytes of number type and presentation, then the
    // digits. For 0301234 the length is 9, so 9 - 2 = 7 digits are read from offset 3.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(message->CallingPartyNumber) + 3, message->CallingPartyNumber[0] - 2),
              QByteArray("0301234"));
    const quint32 plci = message->adr.adrPLCI;
    // Kept because message is overwritten by the alert's confirmation, while CONNECT_RESP has to
    // carry the number of the indication it answers.
    const _cword offered = message->Messagenumber;
    ASSERT_EQ(ALERT_REQ(&cmsg, static_cast<_cword>(applId), 0, plci, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
    message = nextMessage(applId);
    ASSERT_TRUE(message && message->Command == CAPI_ALERT && message->Info == 0);
    // The 0 after the PLCI is the reject value and accepts the call; 1, 1, 0 choose the same
    // protocols as dial does.
    ASSERT_EQ(CONNECT_RESP(&cmsg, static_cast<_cword>(applId), offered, plci, 0, 1, 1, 0, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);
    message = nextMessage(applId);
    ASSERT_TRUE(message && message->Command == CAPI_CONNECT_ACTIVE && message->Subcommand == CAPI_IND);
    ASSERT_EQ(CONNECT_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, plci), 0u);
    message = nextMessage(applId);
    ASSERT_TRUE(message && message->Command == CAPI_CONNECT_B3 && message->Subcommand == CAPI_IND)
        << "the calling side opens the B3 connection";
    // On an incoming call the NCCI arrives with this indication rather than in a confirmation.
    const quint32 ncci = message->adr.adrNCCI;
    ASSERT_EQ(CONNECT_B3_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci, 0, nullptr), 0u);
    message = nextMessage(applId);
    ASSERT_TRUE(message && message->Command == CAPI_CONNECT_B3_ACTIVE && message->Subcommand == CAPI_IND);
    ASSERT_EQ(CONNECT_B3_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci), 0u);
    // The state changes only when the box has handled the last response, so it is polled.
    ASSERT_TRUE(box.peer().waitUntil([](const CapiPeer &peer) { return peer.calls().value(0).state == QLatin1String("b3 active"); }));
    EXPECT_FALSE(box.peer().calls().value(0).outgoing);
    expectCleanProtocol(box.peer());
}

TEST(Capi20Calls, InformationAndSupplementaryServices)
{
    class AnsweringHandler final : public CapiCallHandler
    {
    public:
        void infoRequested(CapiCall &call, const QByteArray &, const QByteArray &userUserData) override
        {
            // The length is given because the first byte is zero and would otherwise end the
            // string at once.
            if (userUserData.startsWith(QByteArray("\x00\x77", 2)))
                call.sendInfo(0x7e, QByteArray::fromHex("007709808100d5000603881f"));
        }
    };
    CapiTestBox box;
    box.peer().setCallHandlerFactory([](const CapiCallRecord &) { return std::make_unique<AnsweringHandler>(); });
    const unsigned applId = registerApplication(128);
    _cmsg cmsg;
    // Information mask 8 sets bit 3, which asks for user-to-user information; the answer below is
    // then delivered as an INFO indication with element code 0x7e.
    ASSERT_EQ(LISTEN_REQ(&cmsg, static_cast<_cword>(applId), 1, 1, 8, 0, 0, nullptr, nullptr), 0u);
    ASSERT_TRUE(nextMessage(applId).has_value());

    const quint32 ncci = connectB3(applId, "0301");
    ASSERT_NE(ncci, 0u);
    // The length byte 4 and then the four bytes. The array is named because INFO_REQ gets a
    // pointer into it.
    QByteArray block = QByteArray(1, char(4)) + QByteArray("\x00\x77\x0d\x80", 4);
    ASSERT_EQ(INFO_REQ(&cmsg, static_cast<_cword>(applId), 0, ncci & 0xffff, nullptr, nullptr, nullptr,
                       reinterpret_cast<unsigned char *>(block.data()), nullptr, nullptr),
              0u);
    std::optional<_cmsg> message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_INFO && message->Subcommand == CAPI_CONF && message->Info == 0);
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_INFO && message->Subcommand == CAPI_IND);
    EXPECT_EQ(message->InfoNumber, 0x7e);
    ASSERT_NE(message->InfoElement, nullptr);
    // The first byte is the length, here 12, and the contents follow it.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(message->InfoElement) + 1, message->InfoElement[0]),
              QByteArray::fromHex("007709808100d5000603881f"));
    ASSERT_EQ(INFO_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, message->adr.adrPLCI), 0u);
    // The box records the contents without their length byte.
    EXPECT_EQ(box.peer().calls().value(0).infoUserUserData, QList<QByteArray>({QByteArray("\x00\x77\x0d\x80", 4)}));

    // The leading 3 is the struct's length and covers the three zero bytes after it.
    QByteArray request = QByteArray::fromHex("03000000");
    ASSERT_EQ(FACILITY_REQ(&cmsg, static_cast<_cword>(applId), 1, 1, 3, reinterpret_cast<unsigned char *>(request.data())), 0u);
    message = nextMessageSkippingData(applId);
    ASSERT_TRUE(message && message->Command == CAPI_FACILITY && message->Subcommand == CAPI_CONF);
    EXPECT_EQ(message->Info, 0);
    ASSERT_NE(message->FacilityConfirmationParameter, nullptr);
    // A length of 9 makes bytes 1 to 9 valid, so the 32-bit value read at offset 6 is the last
    // thing in the struct.
    ASSERT_EQ(message->FacilityConfirmationParameter[0], 9);
    EXPECT_EQ(CAPIMSG_U32(message->FacilityConfirmationParameter, 6), 1u);
    expectCleanProtocol(box.peer());
}

TEST(Capi20Calls, ContractBreachesAreErrorsNotAborts)
{
    CapiTestBox box;
    const unsigned applId = registerApplication(128);
    const auto appl = static_cast<quint16>(applId);
    const QByteArray samples(16, 'a');
    // All three blocks belong to one connection. The second repeats data handle 9 while the first
    // is still unanswered; the third has a handle of its own.
    ASSERT_TRUE(box.peer().sendToApplication(appl, dataIndication(appl, 0x10101, 9, samples, 1)));
    ASSERT_TRUE(box.peer().sendToApplication(appl, dataIndication(appl, 0x10101, 9, samples, 2)));
    ASSERT_TRUE(box.peer().sendToApplication(appl, dataIndication(appl, 0x10101, 10, samples, 3)));

    std::optional<_cmsg> first = nextMessage(applId);
    ASSERT_TRUE(first.has_value());
    unsigned info = 0;
    // The repeated block is dropped and costs one failed read, after which the third is delivered
    // as usual.
    EXPECT_FALSE(nextMessage(applId, 5000, &info).has_value());
    EXPECT_EQ(info, 0x1102u) << "a repeated data handle not yet answered";
    std::optional<_cmsg> third = nextMessage(applId);
    ASSERT_TRUE(third.has_value()) << "the stream goes on";

    _cmsg cmsg;
    EXPECT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 1, 0x10101, 999), 0x2007u) << "a handle never handed out";
    // The handle is valid but was given out for NCCI 0x10101. The refusal leaves it in place, so
    // the correct response on the next line still succeeds.
    EXPECT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 1, 0x10201, first->DataHandle), 0x2007u) << "another connection's";
    EXPECT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 1, 0x10101, first->DataHandle), 0u);
    // The first response gave the buffer back, so its handle no longer stands for anything.
    EXPECT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 1, 0x10101, first->DataHandle), 0x2007u) << "answered twice";
    ASSERT_TRUE(box.peer().waitUntil([](const CapiPeer &peer) { return !peer.receivedMessages().isEmpty() && peer.receivedMessages().last().command == 0x86; }));
    const CapiWireMessage response = box.peer().receivedMessages().last();
    // In a DATA_B3 message the data handle follows the 8-byte header and the 4-byte NCCI, low byte
    // first. The application answers with the handle it was given, and the library puts the box's
    // own 9 back in.
    EXPECT_EQ(response.bytes.mid(12, 2), QByteArray("\x09\x00", 2)) << "the box sees its own data handle";
}

TEST(Capi20Calls, ABlockLongerThanRegisteredIsAnsweredToTheBoxAndReportedLost)
{
    CapiTestBox box;
    box.peer().setCallHandlerFactory([](const CapiCallRecord &) { return std::make_unique<PatternHandler>(); });
    box.peer().setAudioPacing(128, 7 * 128);
    // The box's third block carries 2,500 bytes: more than a 128-byte block's buffer holds.
    box.peer().setDataLengthFault({3, 2500, 2500});
    // A registered length of 128 gives buffers of 2048 bytes, the minimum seen in the pool test,
    // so the 2,500-byte block does not fit.
    const unsigned applId = registerApplication(128);
    const quint32 ncci = connectB3(applId);
    ASSERT_NE(ncci, 0u);

    int blocks = 0;
    int lost = 0;
    quint16 dataHandle = 0;
    for (;;) {
        unsigned info = 0;
        // The short wait is what ends the loop: silence for that long means that no more blocks
        // are coming.
        std::optional<_cmsg> message = nextMessage(applId, 500, &info);
        if (!message) {
            if (info == 0x1104u)
                break; // the box has sent what it paces
            // CAPI's code for a lost message. Any other error stops the test rather than being
            // counted.
            ASSERT_EQ(info, 0x1105u) << "the lost block is reported";
            ++lost;
            continue;
        }
        if (message->Command == CAPI_DATA_B3 && message->Subcommand == CAPI_CONF)
            continue;
        ASSERT_EQ(message->Command, CAPI_DATA_B3);
        ASSERT_EQ(message->Subcommand, CAPI_IND);
        EXPECT_EQ(message->DataLength, 128);
        ++blocks;
        _cmsg cmsg;
        ASSERT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), message->Messagenumber, ncci, message->DataHandle), 0u);
        // The client sends only for its first 20 blocks, so that the exchange runs dry and the
        // loop can end.
        if (blocks <= 20) {
            const QByteArray block = pattern(blocks * 128, 128);
            ASSERT_EQ(DATA_B3_REQ(&cmsg, static_cast<_cword>(applId), 0, ncci, const_cast<char *>(block.constData()),
                                  static_cast<_cword>(block.size()), dataHandle++, 0),
                      0u);
        }
    }
    EXPECT_EQ(lost, 1);
    EXPECT_GT(blocks, 20) << "the call went on after the lost block";
    // Every block the box sent was answered, the lost one with the box's own data handle.
    ASSERT_TRUE(box.peer().waitUntil([](const CapiPeer &peer) { return peer.unansweredIndications() == 0; }));
    expectCleanProtocol(box.peer());
    EXPECT_EQ(capi20_release(applId), 0u);
}

TEST(Capi20Calls, DisconnectReturnsTheBuffersOfItsCallOnly)
{
    CapiTestBox box;
    unsigned applId = 0;
    ASSERT_EQ(capi20_register(1, 1, 128, &applId), 0u);  // 1 x (1 + 1) + 2 = 4 receive buffers
    const auto appl = static_cast<quint16>(applId);
    const QByteArray samples(8, 's');
    // Three blocks for the first call and one for the second take all four buffers, so the
    // disconnect behind them finds none free.
    for (quint16 handle = 1; handle <= 3; ++handle)
        ASSERT_TRUE(box.peer().sendToApplication(appl, dataIndication(appl, 0x10101, handle, samples, handle)));
    ASSERT_TRUE(box.peer().sendToApplication(appl, dataIndication(appl, 0x10201, 4, samples, 4)));
    ASSERT_TRUE(box.peer().sendToApplication(appl, disconnectIndication(appl, 0x101, 0x3490, 5)));

    QList<_cmsg> held;
    for (int i = 0; i < 4; ++i) {
        std::optional<_cmsg> message = nextMessage(applId);
        ASSERT_TRUE(message && message->Command == CAPI_DATA_B3);
        // The messages are kept without a response, which is what holds their buffers.
        held.append(*message);
    }
    unsigned info = 0;
    EXPECT_FALSE(nextMessage(applId, 5000, &info).has_value());
    // The disconnect indication is not lost by this failed read; it stays queued and is delivered
    // once a buffer is free.
    EXPECT_EQ(info, 0x1108u) << "every buffer holds unanswered data";

    _cmsg cmsg;
    // Answering one block frees one buffer, enough to read the disconnect.
    ASSERT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 1, 0x10101, held[0].DataHandle), 0u);
    std::optional<_cmsg> disconnect = nextMessage(applId);
    ASSERT_TRUE(disconnect && disconnect->Command == CAPI_DISCONNECT);
    // Delivering the disconnect for PLCI 0x101 has already returned the buffers of this call, so a
    // late response names a handle that is no longer held.
    EXPECT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 2, 0x10101, held[1].DataHandle), 0x2007u)
        << "the disconnected call's buffers are free again";
    // NCCI 0x10201 belongs to PLCI 0x201, so the disconnect did not touch its buffer.
    EXPECT_EQ(DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), 4, 0x10201, held[3].DataHandle), 0u)
        << "the other call's buffer stayed with its data";
}
