/*
 * Tests the serving side of the helper tools and their client: framing, request checks, the polkit
 * decision, the command's run, the reply and the work after it. Most tests send hand-made frames
 * over a socket pair whose other end is served on a thread, so they can also send broken requests;
 * the client tests go through a real socket with ToolSocket. A small tool counts its runs, which
 * shows whether a refused request got as far as the command. The tests that need polkit call
 * authority() first, while those about its absence only start a system bus.
 */
#include "Library/QVXHelperTool/QVXHelperTool.h"

#include "Library/QVXHelperTool/QVXHelperToolClient.h"
#include "Library/QVXHelperTool/QVXHelperToolFrame.h"
#include "Platform/Authorization/Authorization.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/PropertyList.h"
#include "tests/Library/QVXHelperTool/HelperToolTesting.h"
#include "tests/support/StandInPolkitAuthority.h"
#include "tests/support/TestDesktopSession.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Stand = StandInPolkitAuthority::Answer;

const QString Tool = QStringLiteral("TestTool");
const QString RightAction = QStringLiteral("de.wexmure.parlovoSuite.install");

// A tool with a version command, a command under the administrator right that
// says whether it ran, and one that wants a string field.
struct TestTool
{
    // Atomic because the command runs on the serving thread while the test reads the count on its
    // own.
    std::atomic<int> runs{0};
    std::atomic<bool> replySeenBeforeAfterReply{false};
    // The client's end of the current connection, set by OneConnection before its thread starts,
    // so that the later work can look at what the client would see.
    int clientSide = -1;

    // The handlers capture `this`, so the tool must outlive every connection that uses them. The
    // tests declare it before the connection or socket, which makes it the last to be destroyed.
    QList<QVXHelperToolCommand> commands()
    {
        return {
            {QStringLiteral("GetVersion"), {}, {}, {},
             [](QVXHelperToolCall &call) {
                 call.response.insert(QVXHelperToolVersionKey, QVXHelperToolVersion);
                 return 0;
             }},
            {QStringLiteral("DoThing"), QVXHelperToolRights::AdministratorRight, QStringLiteral("InstallPrompt"),
             [](const QVariantMap &request) { return QVXHelperTool::requireString(request, QStringLiteral("Name")); },
             [this](QVXHelperToolCall &call) {
                 ++runs;
                 call.response.insert(QStringLiteral("Done"), call.request.value(QStringLiteral("Name")));
                 // With a timeout of 0 the poll only looks: it returns 1 if reply bytes already
                 // wait at the client's end. Were this work run before the reply was written, it
                 // would return 0 and the flag would stay false.
                 call.afterReply = [this] {
                     pollfd entry{clientSide, POLLIN, 0};
                     replySeenBeforeAfterReply = ::poll(&entry, 1, 0) == 1;
                 };
                 // A value other than 0 shows that the command's own return value reaches the
                 // reply's result.
                 return 7;
             }},
        };
    }
};

// One connection over a socket pair: the tool serves one end on a thread.
class OneConnection
{
public:
    explicit OneConnection(TestTool &tool)
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        client = ends[0];
        tool.clientSide = client;
        // The thread gets its own copy of the descriptors and the command list, so nothing in it
        // refers to the constructor's locals. clientSide has to be set before this line.
        m_server = std::thread([ends, commands = tool.commands()] { QVXHelperTool::serve(ends[1], Tool, commands); });
    }
    // The serving thread is joined before the client's end closes, so the tool does not see the
    // client vanish halfway. Destroying a std::thread that is still joinable would end the
    // process.
    ~OneConnection()
    {
        finish();
        ::close(client);
    }

    // With MSG_NOSIGNAL, a tool that has already closed its end causes a failed expectation and
    // not a SIGPIPE that kills the test process.
    void sendRaw(const QByteArray &bytes) { EXPECT_EQ(::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size()); }
    // Closes only the sending direction: the tool reads the end of the request, and its reply can
    // still come back.
    void endRequest() { ::shutdown(client, SHUT_WR); }
    QVariantMap reply()
    {
        // The 30 seconds are well beyond the ten after which the tool gives up on a request, so
        // its error reply still arrives in time.
        const Result<QVariantMap> got = QVXHelperToolFrame::read(client, QVXHelperToolFrame::MostReplyBytes, std::chrono::seconds(30));
        EXPECT_TRUE(got.ok()) << qPrintable(got.ok() ? QString() : got.error().localizedDescription());
        return got.ok() ? *got : QVariantMap();
    }
    // The tool's serving ends however the request was.
    void finish()
    {
        if (m_server.joinable())
            m_server.join();
    }

    int client = -1;

private:
    std::thread m_server;
};

// Puts a four-byte big-endian length before the body. The length is given separately so that a
// test can announce more than it sends: 100 becomes the bytes 00 00 00 64, whatever the body
// holds.
QByteArray frame(const QByteArray &body, quint32 length)
{
    QByteArray head(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, head.data());
    return head + body;
}

QByteArray frame(const QByteArray &body) { return frame(body, quint32(body.size())); }

QByteArray plist(const QVariant &value) { return PropertyList::serialize(value).valueOr({}); }

// Created at the first call and then shared, on the system bus of the test session. A test that
// wants no authority must not call this.
StandInPolkitAuthority &authority()
{
    static StandInPolkitAuthority instance(TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().address());
    return instance;
}

TEST(QVXHelperTool, MalformedRequestsGetErrorRepliesBeforeAnyCheck)
{
    ASSERT_TRUE(authority().isRunning());
    // With the right granted, a refusal below can only come from the request checks, not from
    // polkit.
    authority().grant(RightAction);
    // The command is known, but Name is a number where its check wants a string.
    const QByteArray thing = plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("DoThing")}, {QStringLiteral("Name"), 1}});
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int result;
    };
    // Each case breaks one layer: the frame, its size, the property list, its top-level type, the
    // command key, the command's name, and last a field. The cut frame keeps 40 bytes, 4 of length
    // and 36 of body, while the length still announces the full body.
    const Case cases[] = {
        {"cut frame", frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("GetVersion")}})).left(40),
         QVXHelperToolRequestMalformed},
        {"65 KiB", frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("GetVersion")},
                                           {QStringLiteral("Padding"), QString(65 * 1024, QLatin1Char('x'))}})),
         QVXHelperToolRequestMalformed},
        {"no property list", frame("<plist><dict><key>Command"), QVXHelperToolRequestMalformed},
        {"no dictionary", frame(plist(QVariantList{QStringLiteral("GetVersion")})), QVXHelperToolRequestMalformed},
        {"no Command", frame(plist(QVariantMap{{QStringLiteral("Name"), QStringLiteral("x")}})), QVXHelperToolRequestMalformed},
        {"Command no string", frame(plist(QVariantMap{{QVXHelperToolCommandKey, 3}})), QVXHelperToolRequestMalformed},
        {"unknown command", frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("DoRm")}})), QVXHelperToolCommandUnknown},
        {"field of another type", frame(thing), QVXHelperToolRequestMalformed},
    };
    TestTool tool;
    for (const Case &c : cases) {
        OneConnection connection(tool);
        connection.sendRaw(c.bytes);
        // Without the end of input the tool would wait for the rest of the cut frame until its
        // time limit.
        connection.endRequest();
        const QVariantMap reply = connection.reply();
        EXPECT_EQ(reply.value(QVXHelperToolResultKey).toInt(), c.result) << c.what;
        EXPECT_FALSE(reply.value(QVXHelperToolErrorKey).toString().isEmpty()) << c.what;
        connection.finish();
    }
    EXPECT_EQ(tool.runs, 0);
    EXPECT_TRUE(authority().checks().isEmpty()) << "nothing malformed reaches polkit";
}

TEST(QVXHelperTool, ARequestThatNeverEndsIsGivenUpAfterTenSeconds)
{
    TestTool tool;
    OneConnection connection(tool);
    // The length announces 100 bytes but only the 5 of "<?xml" follow, and the sending side stays
    // open, so only the tool's time limit can end the read.
    connection.sendRaw(frame({}, 100).append("<?xml"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.reply().value(QVXHelperToolResultKey).toInt(), QVXHelperToolRequestMalformed);
    // The clock here starts after the bytes went out, when the tool may already be counting, so
    // the bound is nine seconds and not the full ten.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
}

TEST(QVXHelperTool, VersionCommandsNeedNoPolkit)
{
    // A system bus without an authority.
    TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus();
    TestTool tool;
    OneConnection connection(tool);
    connection.sendRaw(frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("GetVersion")}})));
    const QVariantMap reply = connection.reply();
    EXPECT_EQ(reply.value(QVXHelperToolResultKey).toInt(), 0);
    // The number is written out, so raising the protocol's version has to be repeated here.
    EXPECT_EQ(reply.value(QVXHelperToolResponseKey).toMap().value(QVXHelperToolVersionKey).toInt(), 3);
    // A successful reply leaves the error key out entirely; it is not sent as an empty string.
    EXPECT_FALSE(reply.contains(QVXHelperToolErrorKey));
}

TEST(QVXHelperTool, ARightNotGrantedRunsNothing)
{
    ASSERT_TRUE(authority().isRunning());
    struct Case
    {
        Stand answer;
        int result;
    };
    const Case cases[] = {
        {Stand::NotAuthorized, QVXHelperToolRightRefused},
        {Stand::Dismissed, QVXHelperToolPromptDismissed},
    };
    TestTool tool;
    for (const Case &c : cases) {
        // The authority first answers with a challenge and then with the case's outcome, so a
        // refusal and a closed prompt must lead to different results.
        authority().answer(RightAction, Stand::Challenge, c.answer);
        OneConnection connection(tool);
        connection.sendRaw(frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("DoThing")},
                                                   {QStringLiteral("Name"), QStringLiteral("x")}})));
        const QVariantMap reply = connection.reply();
        EXPECT_EQ(reply.value(QVXHelperToolResultKey).toInt(), c.result);
        EXPECT_FALSE(reply.value(QVXHelperToolErrorKey).toString().isEmpty());
    }
    EXPECT_EQ(tool.runs, 0);

    // The socket pair was made by this process, so the peer the tool finds on it is the test
    // itself. The start time goes with the pid because a pid alone can be reused by another
    // process.
    const Authorization::Subject self = Authorization::Subject::ofThisProcess();
    const QList<StandInPolkitAuthority::Check> checks = authority().checks();
    ASSERT_EQ(checks.size(), 2);
    for (const StandInPolkitAuthority::Check &check : checks) {
        EXPECT_EQ(check.action, RightAction);
        EXPECT_EQ(check.pid, quint32(self.pid)) << "the socket's peer";
        EXPECT_EQ(check.startTime, self.startTime);
        EXPECT_EQ(check.uid, qint32(self.uid));
        EXPECT_TRUE(check.interactionAllowed) << "the caller's agent may prompt";
    }
}

TEST(QVXHelperTool, WithoutPolkitARightIsRefused)
{
    TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus();
    TestTool tool;
    OneConnection connection(tool);
    connection.sendRaw(frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("DoThing")},
                                               {QStringLiteral("Name"), QStringLiteral("x")}})));
    // A missing authority has a result of its own, so a caller can tell it from a refusal by
    // polkit. In both cases the command does not run.
    EXPECT_EQ(connection.reply().value(QVXHelperToolResultKey).toInt(), QVXHelperToolAuthorityUnavailable);
    EXPECT_EQ(tool.runs, 0);
}

TEST(QVXHelperTool, AGrantedRequestRunsAndRepliesBeforeItsLaterWork)
{
    ASSERT_TRUE(authority().isRunning());
    authority().answer(RightAction, Stand::Challenge, Stand::Authorized);
    TestTool tool;
    OneConnection connection(tool);
    connection.sendRaw(frame(plist(QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("DoThing")},
                                               {QStringLiteral("Name"), QStringLiteral("x")}})));
    // Joining before reading matters: the reply stays in the socket's buffer while the later work
    // polls for it. Reading first could empty the buffer before that poll and leave the flag
    // false.
    connection.finish();
    const QVariantMap reply = connection.reply();
    EXPECT_EQ(reply.value(QVXHelperToolResultKey).toInt(), 7);
    EXPECT_EQ(reply.value(QVXHelperToolResponseKey).toMap().value(QStringLiteral("Done")).toString(), QStringLiteral("x"));
    EXPECT_EQ(tool.runs, 1);
    EXPECT_TRUE(tool.replySeenBeforeAfterReply);
}

TEST(QVXHelperToolClient, SendsThroughTheSocketAndDescribesRefusals)
{
    TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus();
    TestTool tool;
    // Declared after the tool, so its destructor waits for the serving threads while the handlers'
    // captured tool still exists.
    ToolSocket socket(Tool, tool.commands());
    const Result<QVXHelperToolReply> version =
        QVXHelperToolClient::send(socket.path(), {{QVXHelperToolCommandKey, QStringLiteral("GetVersion")}});
    ASSERT_TRUE(version.ok()) << qPrintable(version.error().localizedDescription());
    EXPECT_TRUE(version->succeeded());
    EXPECT_EQ(version->response.value(QVXHelperToolVersionKey).toInt(), 3);

    const Result<QVXHelperToolReply> refused = QVXHelperToolClient::send(
        socket.path(), {{QVXHelperToolCommandKey, QStringLiteral("DoThing")}, {QStringLiteral("Name"), QStringLiteral("x")}});
    // A refusal is still a successful exchange: the Result is ok and the reply's result code
    // carries the reason. Only a failed exchange, as with the missing socket below, makes the
    // Result itself an error.
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->result, QVXHelperToolAuthorityUnavailable);
    EXPECT_EQ(QVXHelperToolClient::describe(*refused), Localized::string(QStringLiteral("HelperToolNoAuthority")));

    const Result<QVXHelperToolReply> unknown = QVXHelperToolClient::send(socket.path(), {{QVXHelperToolCommandKey, QStringLiteral("X")}});
    ASSERT_TRUE(unknown.ok());
    // Here the description carries the tool's own message, while the missing authority above is
    // described by a localized string.
    EXPECT_TRUE(QVXHelperToolClient::describe(*unknown).contains(QStringLiteral("no such command")));
    socket.waitUntilServed();

    const Result<QVXHelperToolReply> nobodyThere =
        QVXHelperToolClient::send(socket.path() + QStringLiteral(".missing"), {{QVXHelperToolCommandKey, QStringLiteral("X")}});
    ASSERT_FALSE(nobodyThere.ok());
    EXPECT_TRUE(nobodyThere.error().localizedDescription().contains(QStringLiteral("tool.socket.missing")));
}

TEST(QVXHelperToolClient, AnotherAccountIsSeenAsItself)
{
    const std::optional<Accounts::Account> nobody = HelperToolTesting::otherAccount("nobody");
    if (!nobody)
        GTEST_SKIP() << HelperToolTesting::NotRoot;
    ASSERT_TRUE(authority().isRunning());
    TestTool tool;
    ToolSocket socket(Tool, tool.commands());
    // The request comes from a child process that has become nobody. Nothing is granted here, so a
    // refusal is expected; the point is whom the check names.
    const Result<QVXHelperToolReply> reply = HelperToolTesting::sendAs(
        nobody, socket.path(), {{QVXHelperToolCommandKey, QStringLiteral("DoThing")}, {QStringLiteral("Name"), QStringLiteral("x")}});
    ASSERT_TRUE(reply.ok()) << qPrintable(reply.error().localizedDescription());
    EXPECT_EQ(reply->result, QVXHelperToolRightRefused);
    socket.waitUntilServed();
    const QList<StandInPolkitAuthority::Check> checks = authority().checks();
    ASSERT_EQ(checks.size(), 1);
    // The uid is the one the child switched to, and the pid differs from the test's own, so the
    // tool takes the caller from the connection and not from the process it is served in.
    EXPECT_EQ(checks.first().uid, 65534);
    EXPECT_NE(checks.first().pid, quint32(::getpid()));
    EXPECT_GT(checks.first().startTime, 0u);
}

} // namespace
