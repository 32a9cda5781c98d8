/*
 * Drives a QVXCAPIConnection against a simulated CAPI box and checks both ends of the line: what
 * the delegate is told and which messages the box received. The Recorder is that delegate and
 * keeps each report in order, while the fixture owns box, connection and recorder. A test makes a
 * request or lets the box act, then calls pumpUntil(), which keeps handling incoming messages
 * until the expected result shows. peer().waitUntil() waits on the box's side instead. Many tests
 * end with expectCleanProtocol(), which requires that the box got an answer to each indication and
 * saw no protocol error.
 */
#include "Parlovo/TAM/QVXCAPIConnection.h"

#include "Platform/Log.h"
#include "tests/Parlovo/TAM/CapiConnectionTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace CapiWire;

// Hears everything the connection reports, in order.
class Recorder final : public QVXCAPIConnectionDelegate
{
public:
    // Both lists grow together, so equal positions belong to one report. Tests that clear only
    // `states` give up that pairing and may then use just the last identifier.
    void connectionChangedState(int connectionID, const QString &state) override
    {
        states.append(state);
        stateIDs.append(connectionID);
    }
    bool connectionIncomingCall(int connectionID, const QString &callingNumber) override
    {
        incoming.append({connectionID, callingNumber});
        // Copied during the report, because a call that is not taken soon leaves the connection's
        // table.
        offered.append(connection->connectionForConnectionID(connectionID));
        // The call is answered from inside the report, before the return value tells the
        // connection whether it was taken.
        if (takesCalls)
            connection->answerCall(connectionID, 0, 1, 1, 0);
        return takesCalls;
    }
    // The identifier is dropped, so a test that looks at data should have one call at a time.
    void connectionDataAvailable(int, const QByteArray &bytes) override { data.append(bytes); }
    void connectionDataHandleConfirmed(int, quint16 dataHandle, quint16 info) override
    {
        confirmedData.append({dataHandle, info});
    }
    void connectionInfoAvailable(int connectionID, quint16 infoNumber, const QByteArray &element) override
    {
        infos.append({connectionID, infoNumber, element});
    }

    struct Info
    {
        int connectionID;
        quint16 number;
        QByteArray element;
    };

    // Must be set before the first call comes in, since connectionIncomingCall() uses it without a
    // check. The fixture's SetUp() does so.
    QVXCAPIConnection *connection = nullptr;
    bool takesCalls = false;
    QStringList states;
    QList<int> stateIDs;
    QList<std::pair<int, QString>> incoming;
    QList<QVariantMap> offered;  // the connection as it stood when offered
    QList<QByteArray> data;
    QList<std::pair<quint16, quint16>> confirmedData;  // data handle, Info
    QList<Info> infos;
};

class CapiConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection = QVXCAPIConnection::connectionWithServerAddress(box.box().address().toString());
        // The pointer is null when the box refuses the registration, and nothing in the fixture
        // could work then.
        ASSERT_TRUE(connection);
        recorder.connection = connection.get();
        connection->setDelegate(&recorder);
    }

    CapiPeerService &peer() { return box.peer(); }

    // Dials `number` on controller 1 and waits until the call is connected; its identifier.
    int dialConnected(const QString &number = QStringLiteral("0301"))
    {
        // Keeps -1 if connect() fails. The checks here are EXPECT and not ASSERT because a fatal
        // assertion cannot be used in a function that returns a value.
        int id = -1;
        EXPECT_EQ(connection->connect(number, QStringLiteral("123"), 0x10, 1, 1, 0, 1, &id), 0u);
        // Looks for the state anywhere in the list, so `states` must be cleared before a second
        // dial or this returns at once.
        EXPECT_TRUE(pumpUntil(*connection, [&] { return recorder.states.contains(QVXCAPIConnectionConnectedStateString); }));
        return id;
    }

    // The box numbers its calls independently of the connection; this is its newest one, or -1 if
    // it has none.
    int boxCallId() { return peer().calls().isEmpty() ? -1 : peer().calls().last().id; }

    void expectCleanProtocol()
    {
        // The box may still be reading the last response, so this waits before the errors are
        // looked at.
        EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) { return peer.unansweredIndications() == 0; }));
        EXPECT_TRUE(peer().protocolErrors().isEmpty()) << qPrintable(peer().protocolErrors().join(QLatin1Char('\n')));
    }

    // Declared before the connection so that it is destroyed after it.
    CapiTestBox box;
    std::unique_ptr<QVXCAPIConnection> connection;
    Recorder recorder;
};

} // namespace

TEST_F(CapiConnection, AnAnsweredCallGoesThroughEveryStateAndLeavesTheTableWhenCleared)
{
    const int id = dialConnected();
    EXPECT_EQ(recorder.states, (QStringList {QStringLiteral("DConnectPending"), QStringLiteral("DConnected"),
                                             QStringLiteral("BConnectPending"), QStringLiteral("Connected")}));
    const QVariantMap call = connection->connectionForConnectionID(id);
    EXPECT_FALSE(QVXCAPIConnection::initiatorForConnection(call));  // cleared once B3 is up
    EXPECT_EQ(QVXCAPIConnection::PLCIForConnection(call), peer().calls().last().plci);
    EXPECT_EQ(QVXCAPIConnection::NCCIForConnection(call), peer().calls().last().ncci);
    EXPECT_EQ(call.value(QVXCAPIConnectionControllerKey).toUInt(), 1u);
    EXPECT_EQ(peer().calls().last().calledNumber, "0301");
    EXPECT_EQ(peer().calls().last().callingNumber, "123");
    // dialConnected() passes the service mask 0x10, whose lowest set bit is number 4.
    EXPECT_EQ(peer().calls().last().cipValue, 4);

    // From here on the list holds the clearing alone.
    recorder.states.clear();
    EXPECT_EQ(connection->disconnect(id), 0u);
    ASSERT_TRUE(pumpUntil(*connection, [&] { return recorder.states.contains(QVXCAPIConnectionDisconnectedStateString); }));
    // The B channel is cleared first, which drops the call back to DConnected, and only then the D
    // channel.
    EXPECT_EQ(recorder.states, (QStringList {QStringLiteral("BDisconnectPending"), QStringLiteral("DConnected"),
                                             QStringLiteral("DDisconnectPending"), QStringLiteral("Disconnected")}));
    EXPECT_EQ(connection->countOfConnections(), 0);
    EXPECT_TRUE(connection->connectionForConnectionID(id).isEmpty());
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) { return peer.calls().last().state == QLatin1String("ended"); }));
    expectCleanProtocol();
}

TEST_F(CapiConnection, ARefusedCallIsAnnouncedPendingThenDisconnectedAndIsGone)
{
    // Has to be set before dialling, as it decides how the box treats this number.
    peer().setDialOutcome("0666", CapiDialOutcome {CapiDialOutcome::Refuse, 0x2002});
    Log::Capture log;
    int id = -1;
    ASSERT_EQ(connection->connect(QStringLiteral("0666"), {}, 0x10, 1, 1, 0, 1, &id), 0u);
    // Waits for the second report, so a third state in between would fail the exact comparison
    // that follows.
    ASSERT_TRUE(pumpUntil(*connection, [&] { return recorder.states.size() == 2; }));
    EXPECT_EQ(recorder.states, (QStringList {QStringLiteral("DConnectPending"), QStringLiteral("Disconnected")}));
    EXPECT_EQ(recorder.stateIDs, (QList<int> {id, id}));
    EXPECT_EQ(connection->countOfConnections(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Info value 0x2002 indicates error")));
}

TEST_F(CapiConnection, WhenTheFarEndHangsUpTheCallFallsBackAndEndsWithoutARequestOfOurs)
{
    const int id = dialConnected();
    recorder.states.clear();
    peer().hangUp(boxCallId(), 0x3490);
    ASSERT_TRUE(pumpUntil(*connection, [&] { return recorder.states.contains(QVXCAPIConnectionDisconnectedStateString); }));
    EXPECT_EQ(recorder.states, (QStringList {QStringLiteral("DConnected"), QStringLiteral("Disconnected")}));
    EXPECT_TRUE(connection->connectionForConnectionID(id).isEmpty());
    // The box started the clearing, so the connection only responds to it. A request of its own
    // would cross with the box's messages.
    EXPECT_EQ(receivedCount(peer(), Disconnect, Req), 0);
    EXPECT_EQ(receivedCount(peer(), DisconnectB3, Req), 0);
    expectCleanProtocol();
}

TEST_F(CapiConnection, DataIsHandedOnUnlessEmptyAndEveryBlockIsAnswered)
{
    // Set before the call is up; otherwise the box's own audio could mix with the two blocks
    // below.
    peer().setAudioPacing(160, 0);  // the box sends only what the test asks for
    dialConnected();
    ASSERT_TRUE(peer().sendDataBlock(boxCallId(), {}));
    ASSERT_TRUE(peer().sendDataBlock(boxCallId(), "abc"));
    // Two blocks get two responses although only "abc" reaches the delegate: the empty one is
    // answered but not passed on.
    ASSERT_TRUE(pumpUntil(*connection, [&] { return receivedCount(peer(), DataB3, Resp) == 2; }));
    EXPECT_EQ(recorder.data, (QList<QByteArray> {"abc"}));
    expectCleanProtocol();
}

TEST_F(CapiConnection, DataIsSentOnlyOnAConnectedCallAndWithinTheRegisteredBlockLength)
{
    _cmsg message {};
    // prepareConnect() enters the call in the table without sending anything, which gives an
    // identifier that is valid but not connected.
    const int unsent = connection->prepareConnect(QStringLiteral("0301"), {}, 0x10, 1, 1, 0, 1, message);
    EXPECT_EQ(connection->sendData(unsent, "early", 1), 0x2001u);
    const int id = dialConnected();
    // 129 bytes are one more than a block may hold and are refused; the 128 of the next call just
    // fit.
    EXPECT_EQ(connection->sendData(id, QByteArray(129, 'x'), 1), 0x300cu);
    EXPECT_EQ(connection->sendData(id, QByteArray(128, 'x'), 7), 0u);
    EXPECT_TRUE(pumpUntil(*connection, [&] { return !recorder.confirmedData.isEmpty(); }));
    // Handle 7 returns with Info 0. The two refused sends left no confirmation.
    EXPECT_EQ(recorder.confirmedData, (QList<std::pair<quint16, quint16>> {{7, 0}}));
    EXPECT_EQ(peer().calls().last().audioFromClient, QByteArray(128, 'x'));
}

TEST_F(CapiConnection, EveryIndicationOfCapiIsAnswered)
{
    struct Case
    {
        quint8 command;
        QByteArray parameters;
    };
    const Case cases[] = {
        {Facility, QByteArray::fromHex("01000000" "0300" "00")},
        {0xff, QByteArray::fromHex("01000000" "41564d00" "01000000" "02000000" "00")},  // MANUFACTURER_IND
        {0x87, QByteArray::fromHex("01010100" "00")},                                    // RESET_B3_IND
        {0x88, QByteArray::fromHex("01010100" "00")},                                    // CONNECT_B3_T90_ACTIVE_IND
        {Info, QByteArray::fromHex("01010000" "1c00" "00")},                             // for no call of ours
    };
    for (const Case &c : cases)
        ASSERT_GE(peer().sendIndication(static_cast<quint16>(connection->applicationID()), c.command, c.parameters), 0);
    // An indication the connection does not otherwise use still needs its response, or the box
    // would go on counting it as unanswered.
    EXPECT_TRUE(pumpUntil(*connection, [&] { return peer().unansweredIndications() == 0; }));
    expectCleanProtocol();
    // The Info indication names no call in the table, so it is answered without being reported.
    EXPECT_TRUE(recorder.infos.isEmpty());
}

TEST_F(CapiConnection, MessagesNoApplicationMaySeeAreDroppedAndLoggedAndTheConnectionGoesOn)
{
    Log::Capture log;
    const quint16 applId = static_cast<quint16>(connection->applicationID());
    const QList<Malformed> malformed = malformedMessages(applId);
    for (const Malformed &message : malformed)
        ASSERT_TRUE(peer().sendToApplication(applId, message.message)) << message.what;
    const auto dropped = [&] { return log.lines().filter(QStringLiteral("dropped a message")).size(); };
    // Asks for exactly one log line per malformed message, so none is swallowed silently and none
    // is logged twice.
    EXPECT_TRUE(pumpUntil(*connection, [&] { return dropped() == malformed.size(); }))
        << qPrintable(log.lines().join(QLatin1Char('\n')));
    EXPECT_EQ(connection->countOfConnections(), 0);
    // A call that now connects shows that the bad messages did not upset the connection.
    dialConnected();
    EXPECT_EQ(connection->countOfConnections(), 1);
}

TEST_F(CapiConnection, AnOfferedCallIsRungAndAnsweredByTheDelegateOrLeftToOthers)
{
    // Both rounds use the same connection, so anything left from the first would show in the
    // second.
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "taken" : "left");
        recorder.takesCalls = takes;
        // Needed for the wait on `last` below: the first round ends in Disconnected, and that old
        // entry would end the second round's wait before the call was dealt with.
        recorder.states.clear();
        recorder.incoming.clear();
        recorder.offered.clear();
        // The box keeps its received messages across rounds, so the test counts from here and
        // expects one more. The alerts below are handled the same way.
        const int listens = receivedCount(peer(), Listen, Req);
        ASSERT_EQ(connection->listen(0x1, 0, 1), 0u);
        // The box rings only applications whose listen it has taken.
        ASSERT_TRUE(peer().waitUntil(
            [&](const CapiPeer &peer) { return countOf(peer.receivedMessages(), Listen, Req) == listens + 1; }));
        const int alerts = receivedCount(peer(), Alert, Req);
        ASSERT_GT(peer().ring(1, "0301234567", "987", 1), 0);
        ASSERT_TRUE(pumpUntil(*connection, [&] { return !recorder.incoming.isEmpty(); }));
        EXPECT_EQ(recorder.incoming.first().second, QStringLiteral("0301234567"));
        EXPECT_EQ(QVXCAPIConnection::callingPartyNumberForConnection(recorder.offered.first()), QStringLiteral("0301234567"));
        // The alert goes out in both rounds, whether the delegate takes the call or not.
        EXPECT_TRUE(peer().waitUntil(
            [&](const CapiPeer &peer) { return countOf(peer.receivedMessages(), Alert, Req) == alerts + 1; }));
        const QString last = takes ? QVXCAPIConnectionConnectedStateString : QVXCAPIConnectionDisconnectedStateString;
        ASSERT_TRUE(pumpUntil(*connection, [&] { return recorder.states.contains(last); }));
        EXPECT_EQ(recorder.states.first(), QVXCAPIConnectionDConnectPendingStateString);
        // A call left to others is already gone by now; only a taken one has to be cleared before
        // the next round.
        if (takes) {
            connection->disconnect(recorder.incoming.first().first);
            ASSERT_TRUE(pumpUntil(*connection, [&] { return connection->countOfConnections() == 0; }));
        }
        expectCleanProtocol();
    }
}

TEST_F(CapiConnection, CallingPartyNumbersAreReadWithinTheMessageOnly)
{
    ASSERT_EQ(connection->listen(0x1, 0, 1), 0u);
    ASSERT_TRUE(pumpUntil(*connection, [&] { return receivedCount(peer(), Listen, Req) == 1; }));
    const quint16 applId = static_cast<quint16>(connection->applicationID());
    // PLCI, CIP value and the called party number, then the calling party number as it stands.
    const QByteArray start = QByteArray::fromHex("01020000" "0100" "0480393837");
    Log::Capture log;
    // The long form: a reader that took its first byte for the length would read 255 bytes.
    ASSERT_GE(peer().sendIndication(applId, Connect, start + QByteArray::fromHex("ff0900" "0080" "30333031323334")
                                                          + QByteArray(5, '\0') + QByteArray(1, '\0')),
              0);
    ASSERT_TRUE(pumpUntil(*connection, [&] { return recorder.incoming.size() == 1; }));
    // The length byte ff announces a two-byte length, here 0900 for 9: two leading bytes and the
    // seven digits 0301234. The zero bytes after that belong to other parameters.
    EXPECT_EQ(recorder.incoming[0].second, QStringLiteral("0301234"));

    // One that reaches past the message never reaches the connection.
    ASSERT_GE(peer().sendIndication(applId, Connect, start + QByteArray::fromHex("0c" "0080" "3033")), 0);
    // The number claims 0c, that is 12 bytes, but only four follow, so the whole message is
    // dropped before the delegate could hear of it.
    ASSERT_TRUE(pumpUntil(*connection, [&] { return log.contains(QStringLiteral("dropped a message")); }));
    EXPECT_EQ(recorder.incoming.size(), 1);
}

TEST_F(CapiConnection, InformationElementsArriveWithoutTheirLengthAndAnEmptyOneAsEmpty)
{
    dialConnected();
    // Taken from the box because an element is reported only when its PLCI belongs to a known
    // call.
    const quint32 plci = peer().calls().last().plci;
    const quint16 applId = static_cast<quint16>(connection->applicationID());
    // Builds the parameters by hand: the PLCI with its lowest byte first, so 0x0101 becomes 01 01
    // 00 00, then the number 0x7e as 7e 00, then the element with its length.
    const auto info = [&](const QByteArray &element) {
        QByteArray parameters(4, '\0');
        for (int i = 0; i < 4; ++i)
            parameters[i] = static_cast<char>((plci >> (8 * i)) & 0xff);
        return parameters + QByteArray::fromHex("7e00") + element;
    };
    // The same kind of element in three lengths: 03 with three bytes, the long form ff 02 00 with
    // two, and 00 with none.
    ASSERT_GE(peer().sendIndication(applId, Info, info(QByteArray::fromHex("03aabbcc"))), 0);
    ASSERT_GE(peer().sendIndication(applId, Info, info(QByteArray::fromHex("ff0200ddee"))), 0);
    ASSERT_GE(peer().sendIndication(applId, Info, info(QByteArray::fromHex("00"))), 0);
    ASSERT_TRUE(pumpUntil(*connection, [&] { return recorder.infos.size() == 3; }));

    // An INFO_REQ naming a called party number, prepared and then sent.
    _cmsg request {};
    // One call exists, so the last reported identifier is the one dialConnected() returned.
    const int id = recorder.stateIDs.last();
    ASSERT_TRUE(connection->prepareInfo(id, QStringLiteral("4711"), request));
    // The length 5 counts the 80 and the four digits but not the closing zero, which makes 7 bytes
    // in all. The literal is split because "\x80" would otherwise take in the digits after it.
    EXPECT_EQ(connection->connectionForConnectionID(id).value(QVXCAPIConnectionCalledPartyKey).toByteArray(),
              QByteArray("\x05\x80" "4711\x00", 7));
    EXPECT_EQ(connection->sendInfoPrepared(id, request), 0u);
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) { return peer.calls().last().infoUserUserData.size() == 1; }));
    EXPECT_EQ(recorder.infos[0].number, 0x7e);
    EXPECT_EQ(recorder.infos[0].element, QByteArray::fromHex("aabbcc"));
    EXPECT_EQ(recorder.infos[1].element, QByteArray::fromHex("ddee"));
    EXPECT_TRUE(recorder.infos[2].element.isEmpty());
    expectCleanProtocol();
}

TEST_F(CapiConnection, DisconnectingACallThatHasNothingToClearSendsNothing)
{
    _cmsg message {};
    const int id = connection->prepareConnect(QStringLiteral("0301"), {}, 0x10, 1, 1, 0, 1, message);
    ASSERT_GE(id, 0);
    // Taken before disconnect(), so anything sent afterwards shows as a longer list.
    const int before = peer().receivedMessages().size();
    EXPECT_EQ(connection->disconnect(id), 0u);
    // The call was never sent, so it goes straight to Disconnected, and its entry can still be
    // looked up.
    EXPECT_EQ(connection->connectionForConnectionID(id).value(QVXCAPIConnectionStateKey).toString(),
              QVXCAPIConnectionDisconnectedStateString);
    // Expected to time out: 200 ms of pumping pass without a new message at the box.
    EXPECT_FALSE(pumpUntil(*connection, [&] { return peer().receivedMessages().size() > before; }, 200));
}

TEST_F(CapiConnection, ConnectionIdentifiersWrapAfter65534AndSkipThoseInUse)
{
    // Sets the identifier to be tried next, which saves making 65534 calls first.
    connection->setLastConnectionID(65534);
    _cmsg message {};
    EXPECT_EQ(connection->prepareConnect(QStringLiteral("1"), {}, 0, 1, 1, 0, 1, message), 65534);
    EXPECT_EQ(connection->prepareConnect(QStringLiteral("2"), {}, 0, 1, 1, 0, 1, message), 0);
    connection->setLastConnectionID(65534);
    // Both 65534 and, after the wrap, 0 are still held by the calls above, so the search ends at
    // 1.
    EXPECT_EQ(connection->prepareConnect(QStringLiteral("3"), {}, 0, 1, 1, 0, 1, message), 1);
    // Despite its name the value is the next candidate, one past the identifier just given out.
    EXPECT_EQ(connection->lastConnectionID(), 2u);
}

TEST_F(CapiConnection, TheLowestServiceBitGivesTheCipValue)
{
    // The value is the number of the lowest set bit: 0x400 gives 10, and 0x6 has bits 1 and 2 and
    // gives 1. An empty mask gives 0, just as bit 0 does, and so does bit 31, while bit 30 still
    // counts.
    const std::pair<quint32, int> cases[] = {{0x400, 10}, {0, 0}, {0x1, 0}, {0x10, 4}, {0x6, 1}, {0x80000000, 0}, {0x40000000, 30}};
    for (const auto &[mask, cip] : cases) {
        // A fresh, zeroed message each round, so a value from the previous case cannot pass for
        // the new one.
        _cmsg message {};
        ASSERT_GE(connection->prepareConnect(QStringLiteral("1"), {}, mask, 1, 1, 0, 1, message), 0);
        EXPECT_EQ(message.CIPValue, cip) << std::hex << mask;
    }
}

TEST_F(CapiConnection, PartyNumbersAreStoredAsStructuresWithATrailingZero)
{
    _cmsg message {};
    const int id = connection->prepareConnect(QStringLiteral("**600"), QStringLiteral("**601"), 0, 1, 1, 0, 5, message);
    const QVariantMap call = connection->connectionForConnectionID(id);
    // Length 6 covers the 80 and the five characters; with the length byte and the closing zero
    // that makes 8 bytes.
    EXPECT_EQ(call.value(QVXCAPIConnectionCalledPartyKey).toByteArray(), QByteArray("\x06\x80**600\x00", 8));
    // A calling number has two bytes before its digits, 00 and 80, so the length is 7 and the
    // whole is 9 bytes.
    EXPECT_EQ(call.value(QVXCAPIConnectionCallingPartyKey).toByteArray(), QByteArray("\x07\x00\x80**601\x00", 9));
    EXPECT_EQ(QVXCAPIConnection::callingPartyNumberForConnection(call), QStringLiteral("**601"));
    // An empty number becomes a single zero byte, a structure of length nothing, without the 80.
    const int empty = connection->prepareConnect({}, {}, 0, 1, 1, 0, 5, message);
    EXPECT_EQ(connection->connectionForConnectionID(empty).value(QVXCAPIConnectionCalledPartyKey).toByteArray(),
              QByteArray(1, '\0'));
    // With the 80 in front, 254 digits need a length of 255, which is the mark of the long form,
    // so the call is refused with -1. 253 digits give 254 and still fit.
    EXPECT_EQ(connection->prepareConnect(QString(254, QLatin1Char('1')), {}, 0, 1, 1, 0, 5, message), -1);
    EXPECT_GE(connection->prepareConnect(QString(253, QLatin1Char('1')), {}, 0, 1, 1, 0, 5, message), 0);
}

TEST_F(CapiConnection, ControllersAndBChannelsComeFromTheProfile)
{
    EXPECT_EQ(connection->numController(), 5);
    // Controller mask 0 stands for all of them: the box gets five LISTEN_REQ, one for each
    // controller counted above.
    EXPECT_EQ(connection->listen(0, 0, -1), 0u);  // every controller
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) { return countOf(peer.receivedMessages(), Listen, Req) == 5; }));
    EXPECT_EQ(connection->numOfSupportedBChannels(1), 2);
    EXPECT_EQ(connection->freeController(), 1);
    dialConnected();
    // The call made by dialConnected() counts on controller 1 only.
    EXPECT_EQ(connection->numberOfConnections(1), 1);
    EXPECT_EQ(connection->numberOfConnections(2), 0);
}

TEST(CapiConnectionRegistration, ARefusedRegistrationGivesNoConnectionAndALogLine)
{
    CapiTestBox box;
    // Must be set before the connection is made, because registering is part of making it.
    box.peer().setRegistrationAnswer(0x1008, 0);
    Log::Capture log;
    EXPECT_FALSE(QVXCAPIConnection::connectionWithServerAddress(box.box().address().toString()));
    // The log prints the box's answer in decimal: 0x1008 is 4104.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXCAPIConnection> Error registering CAPI! (4104)")));
    EXPECT_TRUE(log.contains(QStringLiteral("<QVXCAPIConnection> Initializing CAPI server ")));
}
