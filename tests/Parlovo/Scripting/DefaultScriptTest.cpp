// The shipped script mutes the sound while calls ring and brings it back.
#include "Parlovo/Scripting/MonitorActionsDefaults.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "tests/Parlovo/Scripting/CallScriptFixture.h"
#include "tests/support/StandInSoundServer.h"

#include <gtest/gtest.h>

namespace {

const QString Set1 = QStringLiteral("LC_ALL=C set-sink-mute @DEFAULT_SINK@ 1");
const QString Set0 = QStringLiteral("LC_ALL=C set-sink-mute @DEFAULT_SINK@ 0");
const QString Get = QStringLiteral("LC_ALL=C get-sink-mute @DEFAULT_SINK@");

// The ID is what ties the reports of one call together, so tests with overlapping calls give each
// its own.
QVariantMap report(int type, const char *id) { return callReport(type, QString::fromLatin1(id)); }

} // namespace

class DefaultScriptTest : public CallScriptFixture
{
protected:
    // The base class comes first, as the settings and folders used here belong to its environment.
    // The default setting names the user's copy of the script and the copying puts the file there;
    // the script runs only with both in place.
    void SetUp() override
    {
        CallScriptFixture::SetUp();
        const std::shared_ptr<UserDefaults> settings = UserDefaults::standard();
        settings->registerDefaults({{QStringLiteral("QVXMonitorActions"), MonitorActionsDefaults::defaultMonitorActions()}});
        ASSERT_TRUE(MonitorActionsDefaults::copyDefaultScriptOnFirstRun(*settings).ok());
    }

    // Built along with the fixture and so before SetUp; the environment it needs is a member of
    // the base class and already exists by then.
    StandInSoundServer server{environment};
};

TEST_F(DefaultScriptTest, RingMutesAndTheEndUnmutes)
{
    run(report(QVXFritzMonitorConnectionRingType, "0"));
    EXPECT_TRUE(server.muted());
    // The repeat after the lookup, and the call being answered, keep it muted.
    QVariantMap repeat = report(QVXFritzMonitorConnectionRingType, "0");
    // Marks the report as the repeat of a ring already seen, the way it comes after a lookup.
    repeat.insert(QVXFritzMonitorIsDuplicateMessageKey, true);
    run({repeat, report(QVXFritzMonitorConnectionIncomingConnectedType, "0")});
    EXPECT_TRUE(server.muted());
    run(report(QVXFritzMonitorConnectionIncomingDisconnectedType, "0"));
    EXPECT_FALSE(server.muted());
    // The state is asked for once, before muting. The repeat and the answered call add no command,
    // and the end unmutes without asking again.
    EXPECT_EQ(server.calls(), (QStringList{Get, Set1, Set0}));
}

TEST_F(DefaultScriptTest, SoundMutedBeforeStaysMuted)
{
    // The user's own mute, set before any call. The script has to find it and leave it in place at
    // the end.
    server.setMuted(true);
    run({report(QVXFritzMonitorConnectionDialType, "0"), report(QVXFritzMonitorConnectionOutgoingFailedType, "0")});
    EXPECT_TRUE(server.muted());
    // After the answer "muted" the script sets nothing, neither at the start of the call nor at
    // its end.
    EXPECT_EQ(server.calls(), QStringList{Get});
}

TEST_F(DefaultScriptTest, OverlappingCallsUnmuteAfterTheLastEnd)
{
    // Call 0 ends while call 1 is still being dialled, so the sound must stay off.
    run({report(QVXFritzMonitorConnectionRingType, "0"), report(QVXFritzMonitorConnectionDialType, "1"),
         report(QVXFritzMonitorConnectionIncomingFailedType, "0")});
    EXPECT_TRUE(server.muted());
    // A call that ends but was never seen ringing changes nothing.
    run(report(QVXFritzMonitorConnectionIncomingFailedType, "7"));
    EXPECT_TRUE(server.muted());
    // Call 1 was the last one open, so its end brings the sound back.
    run(report(QVXFritzMonitorConnectionOutgoingDisconnectedType, "1"));
    EXPECT_FALSE(server.muted());
    // Two starts and three ends lead to a single mute and a single unmute: only the first start
    // and the last end of a known call act.
    EXPECT_EQ(server.calls(), (QStringList{Get, Set1, Set0}));
}

TEST_F(DefaultScriptTest, WithoutSoundServerOneLineIsLoggedAndOtherScriptsRun)
{
    StandInSoundServer::removeSoundPrograms(environment);
    configure(install(QStringLiteral("other.js"), QStringLiteral(
        "function fritzBoxConnection(from, given) { application.log('other ' + given.connected); }\n")));
    Log::Capture log;
    run({report(QVXFritzMonitorConnectionRingType, "0"), report(QVXFritzMonitorConnectionIncomingFailedType, "0")});
    // Two events but one line: the missing programs are reported once and not again at the end of
    // the call.
    EXPECT_EQ(log.lines().size(), 1) << qPrintable(log.lines().join(QLatin1Char('\n')));
    EXPECT_TRUE(log.contains(QStringLiteral("neither pactl nor wpctl")));
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("other 0"), QStringLiteral("other 2")}));
}
