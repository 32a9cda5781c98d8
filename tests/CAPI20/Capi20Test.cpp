/*
 * Drives the capi20_* functions against a fake box in the same process: registration and release,
 * queries, waiting, dropped messages and the choice of host. A test sets up the box, calls the C
 * interface as an application would, and compares the return codes with what the peer recorded on
 * its side. The two sides run apart in time, so effects at the box are polled with waitUntil
 * rather than read at once. An ApplID can be held only once in the process, which is why tests
 * that go through several boxes release before they register again.
 */
#include "CAPI20/CapiHost.h"
#include "Platform/Log.h"
#include "tests/CAPI20/CapiTestBox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// CAPI uses the 0x11xx range for errors of the message functions, here an ApplID that is not
// registered.
constexpr unsigned IllegalApplId = 0x1101;
constexpr unsigned OsResourceError = 0x1108;
// The 0x10xx range belongs to registration. The tests expect this code when no connection comes
// about or the ApplID cannot be used, but 0x1108 when a connected box stays silent.
constexpr unsigned OsResourceErrorAtRegistration = 0x1008;

// Uses EXPECT because gtest's ASSERT macros only work in functions that return void. After a
// failure the caller therefore goes on, with whatever capi20_register left in applId.
unsigned registerApplication(unsigned connections = 1, unsigned blocks = 7, unsigned length = 2048)
{
    unsigned applId = 0;
    const unsigned result = capi20_register(connections, blocks, length, &applId);
    EXPECT_EQ(result, 0u);
    return applId;
}

} // namespace

TEST(Capi20, RegistersAndReleasesOverAConnectionOfItsOwn)
{
    CapiTestBox box;
    EXPECT_EQ(capi20_isinstalled(), 0u);
    const unsigned first = registerApplication(2, 7, 0x10800);  // the block length is cut to 16 bits
    const unsigned second = registerApplication();
    EXPECT_NE(first, second);
    // Each registration opens a connection of its own, so two applications make two; the last
    // check of this block confirms that the two records name different ones.
    EXPECT_EQ(box.peer().connectionCount(), 2);
    const QList<CapiPeer::ApplicationRecord> applications = box.peer().applications();
    ASSERT_EQ(applications.size(), 2);
    EXPECT_EQ(applications[0].applId, first);
    EXPECT_EQ(applications[0].maxLogicalConnections, 2);
    EXPECT_EQ(applications[0].maxDataBlocks, 7);
    // 0x10800 & 0xffff = 0x800, which is 2048 bytes.
    EXPECT_EQ(applications[0].maxDataBlockLength, 0x800);
    EXPECT_NE(applications[0].connection, applications[1].connection);

    EXPECT_EQ(capi20_release(first), 0u);
    // The box may learn of the release after the call has returned, so its list is polled until
    // only the second application is left.
    EXPECT_TRUE(box.peer().waitUntil([](const CapiPeer &peer) { return peer.applications().size() == 1; }));
    // The ApplID is free once released, so a second release is refused like that of an unknown
    // one.
    EXPECT_EQ(capi20_release(first), IllegalApplId);
    EXPECT_EQ(capi20_release(second), 0u);
    EXPECT_TRUE(box.peer().waitUntil([&](const CapiPeer &) { return box.peer().connectionCount() == 0; }, 5000));
    EXPECT_TRUE(box.peer().protocolErrors().isEmpty()) << qPrintable(box.peer().protocolErrors().join(QLatin1Char('\n')));
}

TEST(Capi20, UnregisteredApplIdsAreRefusedEverywhere)
{
    CapiTestBox box;
    const unsigned registered = registerApplication();
    // The CAPI header is little-endian: the length 16 in bytes 0 and 1, the ApplID in 2 and 3,
    // then command and subcommand. The remaining bytes are zero.
    unsigned char message[16] = {16, 0, 0, 0, CAPI_LISTEN, CAPI_REQ};
    unsigned char *buffer = nullptr;
    timeval timeout {0, 1000};
    // The range takes in both edges: 0, and 1024, which the failed-registration test below uses as
    // the first ApplID beyond the table.
    for (unsigned applId = 0; applId <= 1024; ++applId) {
        if (applId == registered)
            continue;
        ASSERT_EQ(capi20_put_message(applId, message), IllegalApplId) << applId;
        ASSERT_EQ(capi20_get_message(applId, &buffer), IllegalApplId) << applId;
        // A refused get must leave the caller's pointer alone. The buffer stays null over the
        // whole loop, so one stray write would show.
        ASSERT_EQ(buffer, nullptr);
        ASSERT_EQ(capi20_waitformessage(applId, &timeout), IllegalApplId) << applId;
        ASSERT_EQ(capi20_release(applId), IllegalApplId) << applId;
    }
}

// Runs each way a registration can fail against a fresh box and checks both sides: the caller gets
// the error and an ApplID of 0, and the box is left with no connection and no application.
TEST(Capi20, AFailedRegistrationLeavesNothingBehind)
{
    struct Case
    {
        const char *name;
        std::function<void(CapiPeerService &)> arrange;
        unsigned expected;
        // Whether the box must get a release message. One is due when the answer's first value is
        // 0, because the box may then hold an application that the caller never gets; an outright
        // refusal or silence calls for none.
        bool boxSawRelease;
    };
    const QList<Case> cases = {
        {"the box refuses", [](CapiPeerService &peer) { peer.setRegistrationAnswer(0x1001, 0); }, 0x1001, false},
        {"the box reports a failed registration", [](CapiPeerService &peer) { peer.setRegistrationAnswer(0, 0x1007); }, 0x1007, true},
        {"the box assigns an ApplID beyond the table", [](CapiPeerService &peer) { peer.setNextApplId(1024); }, OsResourceErrorAtRegistration, true},
        {"the box does not answer", [](CapiPeerService &peer) { peer.setAnswering(false); }, OsResourceError, false},
    };
    for (const Case &c : cases) {
        CapiTestBox box;
        c.arrange(box.peer());
        // A value other than 0, so that the check below proves that a failed registration
        // overwrites it.
        unsigned applId = 77;
        EXPECT_EQ(capi20_register(1, 7, 128, &applId), c.expected) << c.name;
        EXPECT_EQ(applId, 0u) << c.name;
        // With the connections gone nothing more can arrive, so the messages searched below are
        // complete.
        EXPECT_TRUE(box.peer().waitUntil([&](const CapiPeer &) { return box.peer().connectionCount() == 0; })) << c.name;
        EXPECT_TRUE(box.peer().applications().isEmpty()) << c.name;
        bool released = false;
        // Registration and release share command 0x20 and are told apart by length: a release has
        // 14 bytes, while the registrations counted in the host test below have 20.
        for (const CapiWireMessage &message : box.peer().receivedMessages())
            released |= message.command == 0x20 && message.bytes.size() == 14;
        EXPECT_EQ(released, c.boxSawRelease) << c.name;
    }
}

TEST(Capi20, AnApplIdAlreadyHeldInThisProcessIsRefused)
{
    CapiTestBox box;
    const unsigned first = registerApplication();
    // Makes the box hand out the first application's ApplID again, a clash that this process has
    // to detect itself.
    box.peer().setNextApplId(static_cast<quint16>(first));
    unsigned second = 0;
    EXPECT_EQ(capi20_register(1, 7, 128, &second), OsResourceErrorAtRegistration);
    EXPECT_EQ(second, 0u);

    _cmsg cmsg;
    // A full request and confirmation over the first application's connection shows that refusing
    // the second registration did not close or replace it.
    EXPECT_EQ(LISTEN_REQ(&cmsg, static_cast<_cword>(first), 1, 1, 0, 0, 0, nullptr, nullptr), 0u);
    const std::optional<_cmsg> confirmation = nextMessage(first);
    ASSERT_TRUE(confirmation.has_value()) << "the first application still works";
    EXPECT_EQ(confirmation->Command, CAPI_LISTEN);
    EXPECT_EQ(confirmation->Info, 0);
}

TEST(Capi20, NoBoxMeansNoRegistration)
{
    CapiTestBox box;
    // Set after the test box is built, so this address is the one in effect. It lies in the
    // loopback range, so the attempt never leaves the machine.
    CapiHost::set(QStringLiteral("127.0.0.99"));
    unsigned applId = 5;
    // A connection that cannot be made gives the registration code 0x1008, unlike a box that
    // accepts the connection and then keeps silent.
    EXPECT_EQ(capi20_register(1, 7, 128, &applId), OsResourceErrorAtRegistration);
    EXPECT_EQ(applId, 0u);
}

TEST(Capi20, QueriesAnswerFromTheBoxOnAConnectionOfTheirOwn)
{
    CapiTestBox box;
    unsigned char profile[64] = {};
    // For controller 0 CAPI reports just the number of controllers, so only the first word is
    // checked; the details are read from controller 1 below.
    ASSERT_EQ(capi20_get_profile(0, profile), 0u) << "before any registration";
    EXPECT_EQ(CAPIMSG_U16(profile, 0), 5);
    ASSERT_EQ(capi20_get_profile(1, profile), 0u);
    EXPECT_EQ(CAPIMSG_U16(profile, 2), 2) << "B channels";
    EXPECT_EQ(CAPIMSG_U32(profile, 4), 0x11u) << "global options";
    EXPECT_EQ(CAPIMSG_U32(profile, 8), 0x3u) << "B1 protocols";

    unsigned char manufacturer[64];
    // Without a zero byte in the buffer beforehand, the string comparison succeeds only if the
    // call writes the terminator itself.
    std::memset(manufacturer, 'x', sizeof manufacturer);
    ASSERT_EQ(capi20_get_manufacturer(0, manufacturer), manufacturer);
    EXPECT_STREQ(reinterpret_cast<char *>(manufacturer), "AVM GmbH");
    // Four numbers: the CAPI version as major and minor, here 2.0, then the manufacturer's, here
    // 3.11.
    unsigned version[4] = {};
    ASSERT_NE(capi20_get_version(1, reinterpret_cast<unsigned char *>(version)), nullptr);
    EXPECT_EQ(version[0], 2u);
    EXPECT_EQ(version[1], 0u);
    EXPECT_EQ(version[2], 3u);
    EXPECT_EQ(version[3], 11u);
    // Seven digits and the terminator fill these eight bytes exactly.
    unsigned char serial[8] = {};
    ASSERT_NE(capi20_get_serial_number(0, serial), nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(serial), "0004711");
    EXPECT_EQ(box.peer().connectionCount(), 1) << "one connection, kept for later queries";

    // An unknown controller shows in two ways: the profile query returns an error code, and the
    // queries that return a pointer return null.
    EXPECT_EQ(capi20_get_profile(9, profile), 0x2002u) << "no such controller";
    EXPECT_EQ(capi20_get_manufacturer(9, manufacturer), nullptr);
    EXPECT_EQ(capi20_get_version(9, reinterpret_cast<unsigned char *>(version)), nullptr);
    EXPECT_EQ(capi20_get_serial_number(9, serial), nullptr);
}

TEST(Capi20, QueriesNeverTakeAnApplicationsMessages)
{
    CapiTestBox box;
    const unsigned applId = registerApplication();
    // The indication is sent before the query starts, so it may already be waiting when the query
    // looks for its reply. It must still be there for the application afterwards.
    ASSERT_TRUE(box.peer().sendToApplication(static_cast<quint16>(applId), disconnectIndication(static_cast<quint16>(applId), 0x101, 0x3490)));
    unsigned char profile[64];
    ASSERT_EQ(capi20_get_profile(0, profile), 0u);
    const std::optional<_cmsg> message = nextMessage(applId);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Command, CAPI_DISCONNECT);
    EXPECT_EQ(message->Reason, 0x3490);
}

TEST(Capi20, MessagesTheCodecCannotTakeAreDroppedBeforeItSeesThem)
{
    // Debug logging and the capture are in place before the box starts, because the test ends by
    // looking for the drop notices in the log.
    qputenv("PARLOVO_LOG_DEBUG", "1");
    Log::Capture log;
    CapiTestBox box;
    const unsigned applId = registerApplication();
    const auto id = static_cast<quint16>(applId);
    const QList<CapiWire::Malformed> malformed = CapiWire::malformedMessages(id);
    for (const CapiWire::Malformed &message : malformed)
        ASSERT_TRUE(box.peer().sendToApplication(id, message.message)) << message.what;
    // Two of them as they came off the wire, an empty frame before each.
    ASSERT_TRUE(box.peer().sendRawToApplication(id, QByteArray::fromHex("04800f000f0001008282010001010100ffffff")));
    ASSERT_TRUE(box.peer().sendRawToApplication(id, QByteArray::fromHex("048008000800010000000000")));
    ASSERT_TRUE(box.peer().sendToApplication(id, disconnectIndication(id, 0x101, 0x3490)));

    // A dropped message is not skipped silently: each one costs the application one failed read
    // with 0x1102, CAPI's code for an illegal command or message length. The 2 stands for the raw
    // messages sent after the list.
    for (qsizetype i = 0; i < malformed.size() + 2; ++i) {
        unsigned info = 0;
        EXPECT_FALSE(nextMessage(applId, 5000, &info).has_value());
        EXPECT_EQ(info, 0x1102u) << "message " << i;
    }
    const std::optional<_cmsg> message = nextMessage(applId);
    ASSERT_TRUE(message.has_value()) << "the application goes on with the next message";
    EXPECT_EQ(message->Command, CAPI_DISCONNECT);
    EXPECT_EQ(message->Reason, 0x3490);
    EXPECT_TRUE(log.contains(QStringLiteral("dropped a message whose parameters reach past its end")));
    EXPECT_TRUE(log.contains(QStringLiteral("dropped a message of a command CAPI 2.0 does not send applications")));
    EXPECT_TRUE(log.contains(QStringLiteral("dropped a management message no exchange asked for")));
    EXPECT_EQ(capi20_release(applId), 0u);
    qunsetenv("PARLOVO_LOG_DEBUG");
}

TEST(Capi20, QueriesFailWithinTheirTimeWhenTheBoxIsSilent)
{
    CapiTestBox box;
    box.peer().setAnswering(false);
    unsigned char profile[64];
    EXPECT_EQ(capi20_get_profile(0, profile), OsResourceError);
    // The first query has run out of time; the second must succeed on the same box, so a time-out
    // may not leave the query path unusable.
    box.peer().setAnswering(true);
    EXPECT_EQ(capi20_get_profile(0, profile), 0u) << "a late answer is not taken for the next query";
}

TEST(Capi20, WaitingEndsWithTheTimeOutOrTheConnection)
{
    CapiTestBox box;
    const unsigned applId = registerApplication();
    // 50,000 microseconds, or 50 ms. Running out of time gives 0x1104, the same code as reading
    // from an empty queue.
    timeval shortWait {0, 50000};
    EXPECT_EQ(capi20_waitformessage(applId, &shortWait), 0x1104u);
    unsigned char *buffer = nullptr;
    EXPECT_EQ(capi20_get_message(applId, &buffer), 0x1104u) << "queue empty";
    box.peer().closeConnections();
    // A null time-out means waiting without limit, so only the lost connection can end this call.
    EXPECT_EQ(capi20_waitformessage(applId, nullptr), OsResourceError) << "a vanished box ends even an unbounded wait";
    EXPECT_EQ(capi20_get_message(applId, &buffer), OsResourceError);
    // An application whose connection is gone still holds its ApplID and must be able to give it
    // back.
    EXPECT_EQ(capi20_release(applId), 0u);
}

// Counts the registrations each box receives to see which host was used: first from the
// environment variable, then from CapiHost::set, then with the setting cleared.
TEST(Capi20, TheHostComesFromTheSettingElseFromTheEnvironmentReadOnce)
{
    FakeBoxNetwork network;
    FakeBox *first = network.addFixtureBox(QStringLiteral("basic")).value();
    FakeBox *second = network.addFixtureBox(QStringLiteral("basic")).value();
    network.applyToNetworkTargets();
    // Both boxes hand out ApplID 1, and one process can hold it only once: release before the next.
    const auto registrations = [](FakeBox *box) {
        // Only 20-byte messages of command 0x20 count; the releases made here carry the same
        // command but are shorter.
        int count = 0;
        for (const CapiWireMessage &message : box->service<CapiPeerService>()->receivedMessages())
            count += message.command == 0x20 && message.bytes.size() == 20;
        return count;
    };
    // The variable is read once per process, so this test relies on nothing earlier in the process
    // having needed it.
    qputenv("QVXCAPIHost", second->address().toString().toLatin1());
    EXPECT_EQ(capi20_release(registerApplication()), 0u);
    // Changing the variable now must have no effect: this registration goes to the second box as
    // well, which makes two there.
    qputenv("QVXCAPIHost", first->address().toString().toLatin1());
    EXPECT_EQ(capi20_release(registerApplication()), 0u);
    EXPECT_EQ(registrations(second), 2) << "the variable is read once, when first needed";

    CapiHost::set(first->address().toString());
    EXPECT_EQ(capi20_release(registerApplication()), 0u);
    EXPECT_EQ(registrations(first), 1);
    // Clearing the setting does not bring back the variable's host, which is still the second box;
    // the registration lands on the first.
    CapiHost::set(QString());
    EXPECT_EQ(capi20_release(registerApplication()), 0u);
    EXPECT_EQ(registrations(first), 2) << "without a host: the box's standard host name";
}

TEST(Capi20, LibcapiTransportNeverLoadsNorCreatesSharedMemory)
{
    // On Linux, POSIX shared memory and named semaphores appear as files in /dev/shm. The list is
    // compared with an earlier one, not expected to be empty, since other processes may have left
    // entries there.
    const auto sharedObjects = [] {
        QStringList names = QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System | QDir::Hidden);
        return names.filter(QStringLiteral("CAPI20"));
    };
    const QStringList before = sharedObjects();
    {
        CapiTestBox box;
        const unsigned applId = registerApplication();
        _cmsg cmsg;
        // Goes through the codec rather than calling capi20_put_message directly, so the library
        // behind the codec would be loaded here if anything used it.
        EXPECT_EQ(LISTEN_REQ(&cmsg, static_cast<_cword>(applId), 1, 1, 0, 0, 0, nullptr, nullptr), 0u);
        EXPECT_TRUE(nextMessage(applId).has_value()) << "the codec's put and get reached this process's layer";
        unsigned char profile[64];
        EXPECT_EQ(capi20_get_profile(0, profile), 0u);
        EXPECT_EQ(capi20_release(applId), 0u);
    }
    // Linux lists every file mapped into the process here, so a library loaded at run time would
    // show as well as a linked one.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libcapi20.so")) << "libcapi20's shared library";
    EXPECT_FALSE(mapped.contains("lib_capi_mod")) << "a libcapi20 transport module";
    EXPECT_EQ(sharedObjects(), before) << "no CAPI20 shared memory or semaphore";
}

// Repeats the queries with another fixture, whose values differ from those above, to show that
// they come from the box's data and are not fixed in the library.
TEST(Capi20, TheBoxsRemoteCapiComesFromItsFixture)
{
    CapiTestBox box(QStringLiteral("capi-custom"));
    unsigned char profile[64] = {};
    ASSERT_EQ(capi20_get_profile(2, profile), 0u);
    EXPECT_EQ(CAPIMSG_U16(profile, 0), 3);
    EXPECT_EQ(CAPIMSG_U16(profile, 2), 4);
    EXPECT_EQ(CAPIMSG_U32(profile, 4), 0x13u);
    EXPECT_EQ(CAPIMSG_U32(profile, 8), 0x13u);
    // The profile reported three controllers, so 4 is the first that does not exist.
    EXPECT_EQ(capi20_get_profile(4, profile), 0x2002u);
    unsigned char text[64];
    ASSERT_NE(capi20_get_manufacturer(1, text), nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(text), "AVM Berlin");
    ASSERT_NE(capi20_get_serial_number(1, text), nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(text), "1234567");
    unsigned version[4] = {};
    ASSERT_NE(capi20_get_version(1, reinterpret_cast<unsigned char *>(version)), nullptr);
    EXPECT_EQ(version[3], 39u);
}
