/*
 * Deletes answering-machine messages through the controller on a simulated box and compares the
 * result it returns with what the box received, stored and deleted. The controller registers with
 * the box when it is constructed, and each deletion then places a call, sends three blocks, waits
 * for the answer and clears the call before it returns. Faults of the box are therefore set before
 * the constructor if they concern registration, and after it if they concern the exchange. The box
 * works alongside the test, so its side is often waited for, while the controller's side is
 * checked at once.
 */
#include "Parlovo/TAM/QVXFritzCAPIController.h"

#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "tests/Parlovo/TAM/CapiConnectionTestSupport.h"
#include "tests/fakebox/capi/TamControlStation.h"
#include "tests/fakebox/storage/StorageService.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace CapiWire;

// The applications registered on the box so far.
int registrations(const CapiPeerService &peer)
{
    // Held in a local so that begin and end belong to the same list. The size is checked before
    // byte 11 is read, so a shorter message cannot be read past its end.
    const QList<CapiWireMessage> messages = peer.receivedMessages();
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const CapiWireMessage &message) {
        return message.command == Management && message.bytes.size() == 20 && message.bytes[11] == 0;
    }));
}

// Short enough for tests, long enough for a loaded machine to clear a call.
const QVXFritzCAPIControllerLimits TestLimits {std::chrono::milliseconds(400), std::chrono::seconds(5)};

// The `basic` box's answering machine 0: message 0 (new) is number 1, message 1 number 2.
class TamControlTest : public ::testing::Test
{
protected:
    CapiPeerService &peer() { return box.peer(); }
    QString host() { return box.box().address().toString(); }
    QString voicebox() { return box.box().service<StorageService>()->rootFolder() + QStringLiteral("/Generic-FlashDisk-01/FRITZ/voicebox"); }

    QByteArray meta()
    {
        QFile file(voicebox() + QStringLiteral("/meta0"));
        // A file that cannot be opened gives no bytes, which messagesLeft() reports as an empty
        // list, just as if the messages had been deleted.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The message indices left in meta0 (big-endian records of 348 bytes).
    QList<int> messagesLeft()
    {
        QList<int> indices;
        const QByteArray bytes = meta();
        // An incomplete record at the end is left out: 696 bytes give the offsets 0 and 348, so
        // two indices. Only the lowest byte of the index is read, which is enough below 256, and
        // the cast keeps values from 128 on from turning negative.
        for (qsizetype offset = 0; offset + 348 <= bytes.size(); offset += 348)
            indices.append(static_cast<quint8>(bytes[offset + 7]));
        return indices;
    }

    // With renumbers the box counts its messages anew before each exchange; without it they keep
    // the numbers they had at the start.
    void setAnswer(TamControlSettings::Answer answer, bool renumbers = true)
    {
        TamControlSettings settings;
        settings.answer = answer;
        settings.renumbers = renumbers;
        peer().setTamControl(settings);
    }

    void expectCleanProtocol()
    {
        // The controller's last replies may still be on their way when deleteTAMMessage() returns,
        // so the errors are read only after the box has its answers.
        EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) { return peer.unansweredIndications() == 0; }));
        EXPECT_TRUE(peer().protocolErrors().isEmpty()) << qPrintable(peer().protocolErrors().join(QLatin1Char('\n')));
    }

    // Every call the box had ended, and the controller's table is empty.
    void expectCallsCleared(const QVXFritzCAPIController &controller)
    {
        // The connection is used in the next line, so a missing one has to end the check here.
        ASSERT_TRUE(controller.capiConnection());
        EXPECT_EQ(controller.capiConnection()->countOfConnections(), 0);
        EXPECT_EQ(controller.action(), QVXFritzCAPIController::Action::Idle);
        EXPECT_TRUE(controller.finished());
        // The box learns of the end in its own time and is waited for. all_of is also true for an
        // empty list, so a test that needs a call checks the number of calls itself.
        EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) {
            const QList<CapiCallRecord> calls = peer.calls();
            return std::all_of(calls.begin(), calls.end(),
                               [](const CapiCallRecord &call) { return call.state == QLatin1String("ended"); });
        }));
    }

    CapiTestBox box;
};

// The parameter is the form of the box's answer; the whole test runs once for the long and once
// for the short one, and both must count as confirmation.
class ConfirmedAnswer : public TamControlTest, public ::testing::WithParamInterface<TamControlSettings::Answer>
{
};

} // namespace

TEST_P(ConfirmedAnswer, TheBoxDeletesTheNamedMessageAndTheDeletionIsConfirmed)
{
    setAnswer(GetParam());
    QVXFritzCAPIController controller(host(), TestLimits);
    ASSERT_TRUE(controller.capiConnection());
    // Numbers start at 1 and the box's indices at 0, so number 1 is index 0 with the recording
    // rec.0.000.
    EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::Confirmed);

    const QList<CapiCallRecord> calls = peer().calls();
    ASSERT_EQ(calls.size(), 1);
    const CapiCallRecord &call = calls.first();
    EXPECT_EQ(call.controller, 5u);
    EXPECT_EQ(call.calledNumber, "**600");
    EXPECT_EQ(call.callingNumber, "**600");
    EXPECT_EQ(call.cipValue, 10);
    EXPECT_EQ(std::tuple(call.b1Protocol, call.b2Protocol, call.b3Protocol), std::tuple(1, 1, 0));
    // The literal is split after \x00 because the A that follows would otherwise be read as a
    // further hex digit. The length, one byte and ten letters, is given because the text starts
    // with a zero byte.
    EXPECT_EQ(call.userUserData, QByteArray("\x00" "AVMTAMCTRL", 11));
    EXPECT_EQ(call.sendingComplete, QByteArray("\x01\x00", 2));
    // ASSERT, because the loop below indexes the three blocks. They count from 1 and the list from
    // 0.
    ASSERT_EQ(call.infoUserUserData.size(), 3);
    for (int block = 1; block <= 3; ++block)
        EXPECT_EQ(call.infoUserUserData[block - 1], TamControlStation::expectedBlock(block, 1)) << block;

    // The message that stays keeps its stored index 1; the deletion removes a record and does not
    // renumber the others.
    EXPECT_EQ(messagesLeft(), (QList<int> {1}));
    EXPECT_FALSE(QFile::exists(voicebox() + QStringLiteral("/rec/rec.0.000")));
    EXPECT_TRUE(QFile::exists(voicebox() + QStringLiteral("/rec/rec.0.001")));
    const QList<TamDelete> deletes = peer().tamDeletes();
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(std::tuple(deletes[0].number, deletes[0].machine, deletes[0].messageIndex, deletes[0].file),
              std::tuple(1, 0, 0u, QStringLiteral("rec.0.000")));
    QFile log(box.box().runFolder() + QStringLiteral("/tam-control.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The line holds number, machine, index and file, the same four values as the tuple above.
    EXPECT_EQ(log.readAll(), "1 0 0 rec.0.000\n");

    expectCallsCleared(controller);
    expectCleanProtocol();
}

INSTANTIATE_TEST_SUITE_P(LongAndShort, ConfirmedAnswer,
                         ::testing::Values(TamControlSettings::Long, TamControlSettings::Short));

TEST_F(TamControlTest, AnswersThatConfirmNothingEndTheExchangeWithTheCallCleared)
{
    struct Case
    {
        TamControlSettings::Answer answer;
        // Null where no particular line is expected in the log.
        const char *logged;
    };
    // The 0.4 s in the texts are the 400 ms of TestLimits. The box does delete the message before
    // its bogus answer, so NotConfirmed does not mean that the message is still there.
    const Case cases[] = {
        {TamControlSettings::Bogus, "ERROR <QVXFritzCAPIController> bogus message length 7 < 18"},
        {TamControlSettings::Other, "no answer to deleting message 2 within 0.4 s"},
        {TamControlSettings::None, "no answer to deleting message 2 within 0.4 s"},
        {TamControlSettings::HangUp, nullptr},
    };
    // One controller serves the four cases, so that the single registration counted at the end
    // shows that no failed exchange cost the application.
    QVXFritzCAPIController controller(host(), TestLimits);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        setAnswer(c.answer, false);
        // A new capture for each case: two cases expect the same text, and the earlier line must
        // not satisfy the later one.
        Log::Capture log;
        EXPECT_EQ(controller.deleteTAMMessage(2), QVXTAMDeleteResult::NotConfirmed);
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << qPrintable(log.lines().join(QLatin1Char('\n')));
        }
        // Cleared before the method returned: the controller's table is empty at once.
        expectCallsCleared(controller);
    }
    EXPECT_EQ(registrations(peer()), 1);
    EXPECT_EQ(peer().calls().size(), 4);
    // The box deleted message 2 for the first of those answers; it never hangs up with a deletion.
    EXPECT_EQ(messagesLeft(), (QList<int> {0}));
    EXPECT_EQ(peer().tamDeletes().size(), 1);
    expectCleanProtocol();
}

TEST_F(TamControlTest, NumbersThatDoNotFitTheByteAreRefusedBeforeAnyCall)
{
    QVXFritzCAPIController controller(host(), TestLimits);
    // Cut to one byte these would name other messages: 256 would become 0, 300 would become 44 and
    // -1 would become 255.
    for (const int number : {256, 300, -1}) {
        Log::Capture log;
        EXPECT_EQ(controller.deleteTAMMessage(number), QVXTAMDeleteResult::Refused) << number;
        EXPECT_TRUE(log.contains(QStringLiteral("message number %1 cannot be sent").arg(number)));
    }
    EXPECT_EQ(receivedCount(peer(), Connect, Req), 0);
    EXPECT_EQ(messagesLeft(), (QList<int> {0, 1}));
}

TEST_F(TamControlTest, TheHighestNumberTravelsInByteFourteen)
{
    QVXFritzCAPIController controller(host(), TestLimits);
    // Confirmed tells that the box answered, not that a recording went: the box has no message 255
    // and still confirms.
    EXPECT_EQ(controller.deleteTAMMessage(255), QVXTAMDeleteResult::Confirmed);
    ASSERT_EQ(peer().calls().size(), 1);
    // value(2) gives an empty array if the third block is missing, so the comparison fails instead
    // of reading past the list.
    EXPECT_EQ(peer().calls().first().infoUserUserData.value(2), TamControlStation::expectedBlock(3, 255));
    EXPECT_EQ(messagesLeft(), (QList<int> {0, 1}));  // the box has no message 255
    expectCleanProtocol();
}

TEST_F(TamControlTest, DeletionsInARowEachConnectEvenAfterOneRanIntoTheTimeLimit)
{
    struct Case
    {
        bool renumbers;
        QList<int> numbers;
        // The box's own indices, counted from 0, unlike the numbers sent.
        QList<quint32> deletedIndices;
    };
    const Case cases[] = {
        // Counted anew before each exchange, the second message is number 1 once the first is gone.
        {true, {1, 1}, {0, 1}},
        // Counted as the storage was at the start, numbers keep their gaps.
        {false, {1, 2}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.renumbers);
        // Each case needs its own box, as the deletions use up the stored messages.
        CapiTestBox fresh;
        QVXFritzCAPIController controller(fresh.box().address().toString(), TestLimits);
        TamControlSettings settings;
        settings.renumbers = c.renumbers;
        settings.answer = TamControlSettings::None;
        fresh.peer().setTamControl(settings);
        // Without an answer the controller cannot know, but the box has deleted index 0. With
        // renumbering the remaining message is now number 1, without it still number 2, and both
        // ways the second deletion must hit index 1.
        EXPECT_EQ(controller.deleteTAMMessage(c.numbers[0]), QVXTAMDeleteResult::NotConfirmed);
        settings.answer = TamControlSettings::Long;
        fresh.peer().setTamControl(settings);
        EXPECT_EQ(controller.deleteTAMMessage(c.numbers[1]), QVXTAMDeleteResult::Confirmed);
        // Both in the same application: the first call was cleared before the second was placed.
        EXPECT_EQ(registrations(fresh.peer()), 1);
        EXPECT_EQ(fresh.peer().calls().size(), 2);
        QList<quint32> deleted;
        for (const TamDelete &done : fresh.peer().tamDeletes())
            deleted.append(done.messageIndex);
        EXPECT_EQ(deleted, c.deletedIndices);
        EXPECT_EQ(countOf(fresh.peer().receivedMessages(), Connect, Req), 2);
        EXPECT_TRUE(fresh.peer().protocolErrors().isEmpty()) << qPrintable(fresh.peer().protocolErrors().join(QLatin1Char('\n')));
    }
}

TEST_F(TamControlTest, ACallTheBoxNeverClearsIsGivenUpWithItsApplicationAndTheNextDeletionConnects)
{
    // The first limit is for the box's answer, the second for the clearing of the call; only the
    // second runs out here.
    QVXFritzCAPIController controller(host(), {std::chrono::milliseconds(400), std::chrono::milliseconds(500)});
    peer().setIgnoringDisconnects(true);
    Log::Capture log;
    // The answer alone decides the result; a call that is not cleared afterwards does not take the
    // confirmation back.
    EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::Confirmed);
    EXPECT_TRUE(log.contains(QStringLiteral("the call deleting message 1 was not cleared within 0.5 s")));
    // The controller has registered anew by the time it returns, so one application is left on the
    // box after the old one is released.
    ASSERT_TRUE(controller.capiConnection());
    // Releasing the application ended the call on the box.
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &peer) {
        return peer.calls().first().state == QLatin1String("ended") && peer.applications().size() == 1;
    }));

    peer().setIgnoringDisconnects(false);
    // The storage is counted anew, so number 1 now is the message with index 1 and nothing is left
    // after it.
    EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::Confirmed);
    EXPECT_EQ(messagesLeft(), QList<int>());
    expectCallsCleared(controller);
}

TEST_F(TamControlTest, GarbageFromTheBoxIsLoggedAndTheExchangeEndsWithinItsLimits)
{
    setAnswer(TamControlSettings::None);
    QVXFritzCAPIController controller(host(), TestLimits);
    const quint16 applId = static_cast<quint16>(controller.capiConnection()->applicationID());
    // deleteTAMMessage() blocks this thread, so the garbage has to come from another. The sender
    // waits for the third block, when the controller is waiting for its answer; only then do the
    // messages fall into the exchange.
    std::thread sender([&] {
        if (!peer().waitUntil([](const CapiPeer &peer) {
                return !peer.calls().isEmpty() && peer.calls().first().infoUserUserData.size() == 3;
            }))
            return;
        for (const Malformed &message : malformedMessages(applId))
            peer().sendToApplication(applId, message.message);
    });
    Log::Capture log;
    EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::NotConfirmed);
    // Joined before the locals go, because the thread's lambda holds them by reference.
    sender.join();
    // What a loaded machine delivered only after the exchange is read now.
    EXPECT_TRUE(pumpUntil(*controller.capiConnection(), [&] {
        return log.lines().filter(QStringLiteral("dropped a message")).size() == malformedMessages(applId).size();
    }));
    expectCallsCleared(controller);
}

TEST_F(TamControlTest, ASilentBoxEndsTheExchangeWithinItsLimitsAndLeavesNoConnection)
{
    QVXFritzCAPIController controller(host(), {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
    // Only after the constructor, since the registration itself needs an answer.
    peer().setAnswering(false);
    Log::Capture log;
    // Both limits run out one after the other, so this takes about 0.6 s.
    EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::NotConfirmed);
    EXPECT_TRUE(log.contains(QStringLiteral("no answer to deleting message 1 within 0.3 s")));
    EXPECT_TRUE(log.contains(QStringLiteral("was not cleared within 0.3 s")));
    // Registering anew failed on the silent box: later deletions return at once.
    EXPECT_FALSE(controller.capiConnection());
    EXPECT_EQ(controller.deleteTAMMessage(2), QVXTAMDeleteResult::NoConnection);
}

TEST_F(TamControlTest, WithoutACapiApplicationEveryDeletionGivesNoConnection)
{
    struct Case
    {
        const char *what;
        std::function<void(CapiPeerService &)> breakBox;
    };
    const Case cases[] = {
        {"a closed CAPI port", [](CapiPeerService &peer) { peer.stop(); }},
        {"a refused registration", [](CapiPeerService &peer) { peer.setRegistrationAnswer(0x1008, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CapiTestBox broken;
        // The box is broken before the controller is made, because the constructor registers.
        c.breakBox(broken.peer());
        QVXFritzCAPIController controller(broken.box().address().toString(), TestLimits);
        EXPECT_FALSE(controller.capiConnection());
        EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::NoConnection);
        // Asked twice to show that a failed first deletion does not change the result of the next.
        EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::NoConnection);
    }
}

TEST(TamControlHost, WithoutAHostTheBoxIsFoundByItsStandardNameOrNotAtAll)
{
    // Only this box may answer to the standard name.
    NetworkTargets::reset();
    CapiTestBox box;
    {
        // An empty host makes the controller look for the box itself. The block ends this
        // controller before the targets are changed.
        QVXFritzCAPIController controller({}, TestLimits);
        EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::Confirmed);
        EXPECT_EQ(box.peer().tamDeletes().size(), 1);
    }
    const QString standardName = NetworkTargets::standardBoxHostName();
    const QHostAddress factory = NetworkTargets::factoryAddress();
    const bool loopbackOnly = NetworkTargets::loopbackOnly();
    // Names ending in .invalid are reserved and do not resolve, and the address is refused off
    // loopback, so both ways to a box are closed.
    NetworkTargets::setStandardBoxHostName(QStringLiteral("no-box.invalid"));
    NetworkTargets::setFactoryAddress(QHostAddress(QStringLiteral("192.0.2.1")));  // refused off loopback
    NetworkTargets::setLoopbackOnly(true);
    Log::Capture log;
    QVXFritzCAPIController controller({}, TestLimits);
    // The search happens in the constructor, so the targets are put back before the first check.
    // No ASSERT stands between the change and this point, as it would leave the process with the
    // wrong targets.
    NetworkTargets::setStandardBoxHostName(standardName);
    NetworkTargets::setFactoryAddress(factory);
    NetworkTargets::setLoopbackOnly(loopbackOnly);
    EXPECT_TRUE(log.contains(QStringLiteral("Fritz!Box not found at default name and address!")));
    EXPECT_FALSE(controller.capiConnection());
    EXPECT_EQ(controller.deleteTAMMessage(1), QVXTAMDeleteResult::NoConnection);
}
