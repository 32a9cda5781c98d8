// Muting the default output through a stand-in of the sound server's tool.
#include "Platform/Log.h"
#include "Platform/SystemAudio.h"
#include "tests/support/StandInSoundServer.h"
#include "tests/support/TemporaryEnvironment.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One sound tool with the argument strings it should be called with. The set string stops before
// the final 1 or 0, which the test appends.
struct ToolCase
{
    StandInSoundServer::Program program;
    const char *get;
    const char *set;
};

class SystemAudioTools : public ::testing::TestWithParam<ToolCase>
{
};

} // namespace

TEST_P(SystemAudioTools, MutesUnmutesAndReadsTheDefaultOutput)
{
    TemporaryEnvironment environment;
    // A German locale in the caller's environment, so the LC_ALL=C expected in the recorded calls
    // can only come from SystemAudio. The tool's answer is read as text and must not vary with the
    // user's language.
    environment.set("LC_ALL", "de_DE.UTF-8");
    StandInSoundServer server(environment, GetParam().program);
    SystemAudio audio;

    // muted() can also answer std::nullopt. Comparing with false therefore demands a real "not
    // muted" and not just the absence of a true.
    EXPECT_EQ(audio.muted(), false);
    EXPECT_TRUE(audio.setMuted(true));
    EXPECT_TRUE(server.muted());
    EXPECT_EQ(audio.muted(), true);
    EXPECT_TRUE(audio.setMuted(false));
    EXPECT_FALSE(server.muted());

    const QString get = QStringLiteral("LC_ALL=C ") + QLatin1String(GetParam().get);
    const QString set = QStringLiteral("LC_ALL=C ") + QLatin1String(GetParam().set);
    // Four calls for four requests: setting runs the tool once, without asking for the state
    // first, and each reading asks the tool again instead of using a remembered value.
    EXPECT_EQ(server.calls(), (QStringList{get, set + QStringLiteral(" 1"), get, set + QStringLiteral(" 0")}));
}

// Runs the same test for both tools, which differ in their subcommands and in the name they use
// for the default output.
INSTANTIATE_TEST_SUITE_P(
    PactlElseWpctl, SystemAudioTools,
    ::testing::Values(ToolCase{StandInSoundServer::Program::Pactl, "get-sink-mute @DEFAULT_SINK@",
                               "set-sink-mute @DEFAULT_SINK@"},
                      ToolCase{StandInSoundServer::Program::Wpctl, "get-volume @DEFAULT_AUDIO_SINK@",
                               "set-mute @DEFAULT_AUDIO_SINK@"}));

TEST(SystemAudio, WithoutAnAnsweringServerAnswersFalseAndLogsOnce)
{
    enum class Failure { NoProgram, Refuses, Hangs };
    for (const Failure failure : {Failure::NoProgram, Failure::Refuses, Failure::Hangs}) {
        // A failure message then carries the number of the case: 0 for no program, 1 for refusing
        // and 2 for hanging.
        SCOPED_TRACE(static_cast<int>(failure));
        TemporaryEnvironment environment;
        StandInSoundServer server(environment);
        if (failure == Failure::NoProgram)
            StandInSoundServer::removeSoundPrograms(environment);
        else
            server.setBehaviour(failure == Failure::Refuses ? StandInSoundServer::Behaviour::Refuses
                                                            : StandInSoundServer::Behaviour::Hangs);
        // The short limit matters for the hanging tool, which would otherwise hold up each of the
        // three requests below for as long as the default allows.
        SystemAudio audio(300ms);
        Log::Capture log;
        // An unknown state is reported as std::nullopt, so a caller can tell it from an output
        // that is not muted.
        EXPECT_EQ(audio.muted(), std::nullopt);
        EXPECT_FALSE(audio.setMuted(true));
        EXPECT_FALSE(audio.setMuted(false));
        // Three requests fail in a row but only the first is logged, so a missing sound server
        // does not fill the log.
        EXPECT_EQ(log.lines().size(), 1) << qPrintable(log.lines().join(QLatin1Char('\n')));
    }
}

TEST(SystemAudio, FailureIsLoggedAgainAfterTheServerAnswered)
{
    TemporaryEnvironment environment;
    StandInSoundServer server(environment);
    server.setBehaviour(StandInSoundServer::Behaviour::Refuses);
    SystemAudio audio;
    Log::Capture log;
    EXPECT_FALSE(audio.setMuted(true));
    EXPECT_TRUE(log.contains(QStringLiteral("Connection refused")));
    server.setBehaviour(StandInSoundServer::Behaviour::Answers);
    // The success in between ends the silence. The refusal before it and the one after it are
    // logged once each, which makes the two lines counted at the end.
    EXPECT_TRUE(audio.setMuted(true));
    server.setBehaviour(StandInSoundServer::Behaviour::Refuses);
    EXPECT_FALSE(audio.setMuted(false));
    EXPECT_EQ(log.lines().size(), 2);
}
