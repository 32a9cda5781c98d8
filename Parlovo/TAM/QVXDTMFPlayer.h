#pragma once

#include "Parlovo/TAM/QVXSoundPlayer.h"
#include "Platform/Clock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QVXDTMFPlayer;

// Hears when a player has played its number, or given up.
class QVXDTMFPlayerDelegate
{
public:
    virtual ~QVXDTMFPlayerDelegate() = default;
    // On the main thread, once per player.
    virtual void DTMFPlayerFinished(QVXDTMFPlayer &player) { Q_UNUSED(player); }
};

// Settings the player reads at every sound.
inline const QString QVXDTMFPlayerMute = QStringLiteral("QVXDTMFPlayerMute");      // YES: play nothing
inline const QString QVXDialPhoneSoundValue = QStringLiteral("QVXDialPhoneSoundValue"); // volume; 0 means 0.5

// The dialling of a number played on the computer while the box dials it: the
// dial tone, then the touch tone of each dialable character ("0"-"9", "*", "#"),
// each after the one before has ended; other characters are skipped. A player
// plays once and keeps itself alive until it has finished. A sound that fails,
// or that reports no end within its length and EndMargin, counts as ended, so
// the delegate always hears the end. Main thread only.
class QVXDTMFPlayer : public std::enable_shared_from_this<QVXDTMFPlayer>
{
public:
    static constexpr std::chrono::milliseconds EndMargin{2000};

    // A player told to play.
    static std::shared_ptr<QVXDTMFPlayer> playPhoneNumber(const QString &phoneNumber);
    static std::shared_ptr<QVXDTMFPlayer> create(const QString &phoneNumber);
    ~QVXDTMFPlayer();

    const QString &phoneNumber() const { return m_phoneNumber; }
    void setDelegate(std::weak_ptr<QVXDTMFPlayerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Starts the sequence with a queued call on the main thread; muted, it only
    // tells the delegate, queued as well. A second call does nothing.
    void play();
    // Ends the sequence once the sound now playing has ended.
    void stop();
    bool isFinished() const { return m_finished; }

    // The volume of the telephone sounds (these and the answering machine's
    // jingle): QVXDialPhoneSoundValue, at most 1; 0 or no value gives 0.5.
    static double volume();
    // The thirteen sounds: "Dial", "DTMF0" to "DTMF9", "DTMF*" and "DTMF#".
    static QStringList soundNames();
    // Where a sound lies in the program's resources.
    static QString soundPath(const QString &name);

private:
    explicit QVXDTMFPlayer(QString phoneNumber);

    void step();
    bool loadSounds();
    void playSound(const QString &name);
    void soundEnded(quint64 sound);
    void finish();

    const QString m_phoneNumber;
    qsizetype m_playIndex = 0;
    bool m_stopped = false;
    bool m_started = false;
    bool m_finished = false;
    bool m_soundsLoaded = false;
    std::weak_ptr<QVXDTMFPlayerDelegate> m_delegate;
    std::shared_ptr<QVXDTMFPlayer> m_self;
    std::unique_ptr<QVXSoundPlayer> m_player;
    std::unique_ptr<ClockTimer> m_endGuard;
    quint64 m_sound = 0;
};
