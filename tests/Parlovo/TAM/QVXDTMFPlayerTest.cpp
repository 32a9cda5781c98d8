// The dial tones: which sounds play for a number, in which order, how loud, and
// that the end is always reported on the main thread.
#include "Parlovo/TAM/QVXDTMFPlayer.h"
#include "Parlovo/TAM/QVXWavFile.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "tests/Parlovo/TAM/RecordingSoundPlayer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts the end reports and remembers for good whether one of them came on another thread than
// the application's: onMainThread never goes back to true once it was false.
class FinishedCounter final : public QVXDTMFPlayerDelegate
{
public:
    void DTMFPlayerFinished(QVXDTMFPlayer &) override
    {
        ++finished;
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int finished = 0;
    bool onMainThread = true;
};

class QVXDTMFPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { RecordingSoundPlayer::install(m_sounds); }
    void TearDown() override
    {
        // Factory and clock are installed for the whole process, so they are taken out here;
        // otherwise the next test would run with this one's recorder or with a clock that stands
        // still.
        QVXSoundPlayer::installFactory({});
        Clock::install(nullptr);
    }

    // Plays the number and waits for the end; the player is let go of at once.
    void playToTheEnd(const QString &number)
    {
        QVXDTMFPlayer::playPhoneNumber(number)->setDelegate(m_delegate);
        EXPECT_EQ(m_delegate->finished, 0) << "the end is reported later, on the main thread";
        // ASSERT leaves only this helper, so a test goes on with its own checks after a timeout
        // here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate->finished > 0; }, 5000));
        // One more round of events lets a second, wrong report arrive before the count is compared
        // with 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_delegate->finished, 1);
        EXPECT_TRUE(m_delegate->onMainThread);
    }

    QStringList played() const
    {
        QStringList names;
        // Keeps the file name after the last slash and cuts the four characters of ".wav": a path
        // ending in /DTMF4.wav becomes DTMF4.
        for (const auto &[sound, volume] : m_sounds->played)
            names.append(sound.section(u'/', -1).chopped(4));
        return names;
    }

    TemporaryEnvironment m_environment;
    std::shared_ptr<RecordingSoundPlayer::Record> m_sounds = std::make_shared<RecordingSoundPlayer::Record>();
    std::shared_ptr<FinishedCounter> m_delegate = std::make_shared<FinishedCounter>();
};

TEST_F(QVXDTMFPlayerTest, PlaysTheDialToneAndATouchToneForEachDialableCharacter)
{
    struct Case
    {
        QString number;
        QStringList sounds;
    };
    // Plus, blanks, brackets, hyphen and letters have no tone and are skipped, so "+49 (30) 12#"
    // gives the dial tone and seven touch tones. With "abc" the dial tone remains, while an empty
    // number plays nothing and yet reports its end.
    const QList<Case> cases{
        {QStringLiteral("+49 (30) 12#"), {"Dial", "DTMF4", "DTMF9", "DTMF3", "DTMF0", "DTMF1", "DTMF2", "DTMFPound"}},
        {QStringLiteral("*21*0301-234#"),
         {"Dial", "DTMFStar", "DTMF2", "DTMF1", "DTMFStar", "DTMF0", "DTMF3", "DTMF0", "DTMF1", "DTMF2", "DTMF3", "DTMF4",
          "DTMFPound"}},
        {QStringLiteral("abc"), {"Dial"}},
        {QString(), {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.number.toStdString());
        m_sounds->played.clear();
        // A new delegate for each case, as playToTheEnd expects the count to start at 0.
        m_delegate = std::make_shared<FinishedCounter>();
        playToTheEnd(each.number);
        EXPECT_EQ(played(), each.sounds);
    }
}

TEST_F(QVXDTMFPlayerTest, EveryNamedSoundIsInTheResourcesAndHasALength)
{
    const QStringList names = QVXDTMFPlayer::soundNames();
    // Ten digits, star, pound and the dial tone make 13.
    EXPECT_EQ(names.size(), 13);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The player needs this length: a sound that never reports its end is waited for as long
        // as its file lasts, plus EndMargin.
        const std::optional<std::chrono::milliseconds> length = QVXWavFile::durationOfFile(QVXDTMFPlayer::soundPath(name));
        ASSERT_TRUE(length.has_value());
        EXPECT_GE(*length, 100ms);
        EXPECT_LE(*length, 1500ms);
    }
}

TEST_F(QVXDTMFPlayerTest, MutedItPlaysNothingAndEndsAtOnceOnTheMainThread)
{
    UserDefaults::standard()->setValue(QVXDTMFPlayerMute, true);
    playToTheEnd(QStringLiteral("0301234"));
    EXPECT_TRUE(m_sounds->played.isEmpty());
}

TEST_F(QVXDTMFPlayerTest, VolumeComesFromTheSettingAndZeroMeansHalf)
{
    struct Case
    {
        QVariant stored;
        double volume;
    };
    // An unset value and 0.0 both give 0.5, 0.8 is taken as it is, and 3.0 is cut to the upper
    // limit of 1.0.
    const QList<Case> cases{{QVariant(), 0.5}, {0.0, 0.5}, {0.8, 0.8}, {1.0, 1.0}, {3.0, 1.0}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.stored.toString().toStdString());
        UserDefaults::standard()->setValue(QVXDialPhoneSoundValue, each.stored);
        m_sounds->played.clear();
        m_delegate = std::make_shared<FinishedCounter>();
        playToTheEnd(QStringLiteral("1"));
        // The number "1" makes two sounds, the dial tone and DTMF1, and both must have the same
        // volume.
        ASSERT_EQ(m_sounds->played.size(), 2);
        EXPECT_DOUBLE_EQ(m_sounds->played.at(0).second, each.volume);
        EXPECT_DOUBLE_EQ(m_sounds->played.at(1).second, each.volume);
    }
}

TEST_F(QVXDTMFPlayerTest, StopEndsTheSequenceAfterTheSoundNowPlaying)
{
    // The dial tone plays until the test lets it end.
    m_sounds->hanging = {QStringLiteral("Dial.wav")};
    const auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    // Made with create() and kept, because the test has to call stop() and isFinished() while the
    // sequence runs.
    const std::shared_ptr<QVXDTMFPlayer> player = QVXDTMFPlayer::create(QStringLiteral("0301234"));
    player->setDelegate(m_delegate);
    player->play();
    // stop() must come during the dial tone; called earlier, it would not show that a sound
    // already playing is left to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_sounds->played.isEmpty(); }, 5000));
    player->stop();
    EXPECT_FALSE(player->isFinished()) << "the sound now playing ends first";
    // The hanging dial tone can end only by its time limit, which runs on the manual clock, so the
    // clock is moved far beyond it.
    clock->advance(10s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate->finished == 1; }, 5000));
    EXPECT_EQ(played(), QStringList{QStringLiteral("Dial")});
    EXPECT_TRUE(player->isFinished());
}

TEST_F(QVXDTMFPlayerTest, ASoundThatFailsOrNeverEndsCountsAsEnded)
{
    // Failing sounds: the sequence goes on to its end.
    m_sounds->failing = true;
    playToTheEnd(QStringLiteral("12"));
    EXPECT_EQ(played(), (QStringList{"Dial", "DTMF1", "DTMF2"}));

    // A sound that never reports its end is given its length and the margin.
    m_sounds->failing = false;
    m_sounds->played.clear();
    m_sounds->hanging = {QStringLiteral("DTMF1.wav")};
    const auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    m_delegate = std::make_shared<FinishedCounter>();
    QVXDTMFPlayer::playPhoneNumber(QStringLiteral("12"))->setDelegate(m_delegate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return played().size() == 2; }, 5000));
    // Real time passes here while the manual clock stands still, so the sequence must not move on.
    QTest::qWait(50);
    EXPECT_EQ(played().size(), 2) << "waiting for the end of DTMF1";
    const std::chrono::milliseconds length =
        QVXWavFile::durationOfFile(QVXDTMFPlayer::soundPath(QStringLiteral("DTMF1"))).value();
    // One millisecond short of the limit nothing may happen; the last one, added below, ends DTMF1
    // and lets DTMF2 play.
    clock->advance(length + QVXDTMFPlayer::EndMargin - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(played().size(), 2);
    clock->advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate->finished == 1; }, 5000));
    EXPECT_EQ(played(), (QStringList{"Dial", "DTMF1", "DTMF2"}));
    // The count was not reset after the first half, so it also shows that none of the failing
    // sounds was stopped.
    EXPECT_EQ(m_sounds->stops, 1) << "the hanging sound is stopped";
}

// Uses no fixture, so that no recording player is installed and the real one is made.
TEST(QVXDTMFPlayerWithoutAudio, TheRealPlayerFinishesAndSaysOnce)
{
    TemporaryEnvironment environment;
    // No sound server to be found, whatever the machine runs.
    environment.set("PULSE_SERVER", "unix:/nonexistent/parlovo-test");
    QVXSoundPlayer::installFactory({});
    Log::Capture log;
    const auto delegate = std::make_shared<FinishedCounter>();
    QVXDTMFPlayer::playPhoneNumber(QStringLiteral("0301234#"))->setDelegate(delegate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->finished == 1; }, 10000));
    // The number has eight tones, nine sounds with the dial tone, but the missing output may be
    // logged only once for the whole sequence.
    int said = 0;
    for (const QString &line : log.lines())
        said += line.contains(QLatin1String("no audio output"));
    EXPECT_EQ(said, 1);
}

} // namespace
