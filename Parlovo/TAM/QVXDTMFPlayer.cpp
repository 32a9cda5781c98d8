/*
 * Plays a dial tone and then one tone for each dialable character of a phone number, strictly one
 * after another. play() queues the first step() on the main thread; each step starts one sound,
 * whose end, reported by the sound player or by a guard timer, leads through soundEnded() to the
 * next step. Every path ends in finish(), which notifies the delegate once. The object must be
 * owned by a shared_ptr, and it holds a reference to itself from play() to finish(), so callers
 * need not keep it.
 */
#include "Parlovo/TAM/QVXDTMFPlayer.h"

#include "Parlovo/TAM/QVXWavFile.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaObject>

namespace {

const QString LogTag = QStringLiteral("DTMFPlayer");
// For a sound whose header gives no length.
constexpr std::chrono::milliseconds unknownLength{5000};

bool isDialable(QChar c)
{
    // ASCII digits only: other Unicode digits have no sound file.
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#';
}

void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

std::chrono::milliseconds lengthOf(const QString &name)
{
    static QHash<QString, std::chrono::milliseconds> known;
    const auto found = known.constFind(name);
    if (found != known.cend())
        return *found;
    const std::chrono::milliseconds length =
        QVXWavFile::durationOfFile(QVXDTMFPlayer::soundPath(name)).value_or(unknownLength);
    // A fallback length is remembered too, so an unreadable header is not parsed again for every
    // digit.
    known.insert(name, length);
    return length;
}

} // namespace

std::shared_ptr<QVXDTMFPlayer> QVXDTMFPlayer::playPhoneNumber(const QString &phoneNumber)
{
    std::shared_ptr<QVXDTMFPlayer> player = create(phoneNumber);
    player->play();
    return player;
}

std::shared_ptr<QVXDTMFPlayer> QVXDTMFPlayer::create(const QString &phoneNumber)
{
    return std::shared_ptr<QVXDTMFPlayer>(new QVXDTMFPlayer(phoneNumber));
}

QVXDTMFPlayer::QVXDTMFPlayer(QString phoneNumber) : m_phoneNumber(std::move(phoneNumber)) {}

QVXDTMFPlayer::~QVXDTMFPlayer() = default;

double QVXDTMFPlayer::volume()
{
    const double stored = UserDefaults::standard()->doubleValue(QVXDialPhoneSoundValue);
    // Zero or less means half volume, so it cannot silence the tones; muting is a separate
    // setting. A stored 1.7 is capped at 1.0.
    return stored > 0 ? qMin(stored, 1.0) : 0.5;
}

QStringList QVXDTMFPlayer::soundNames()
{
    QStringList names{QStringLiteral("Dial")};
    for (const QChar c : QStringLiteral("0123456789*#"))
        names.append(QStringLiteral("DTMF") + c);
    return names;
}

QString QVXDTMFPlayer::soundPath(const QString &name)
{
    // "*" and "#" make awkward file names.
    QString file = name;
    file.replace(u'*', QStringLiteral("Star")).replace(u'#', QStringLiteral("Pound"));
    return QStringLiteral(":/sounds/%1.wav").arg(file);
}

void QVXDTMFPlayer::play()
{
    if (m_started)
        return;
    m_started = true;
    if (UserDefaults::standard()->boolValue(QVXDTMFPlayerMute)) {
        // The notification is queued even here, so the delegate is not called from within play().
        finish();
        return;
    }
    m_self = shared_from_this();
    onMainThread([self = m_self] { self->step(); });
}

void QVXDTMFPlayer::stop()
{
    // Only a flag: the current sound plays out and the next step finishes.
    m_stopped = true;
}

void QVXDTMFPlayer::step()
{
    if (m_finished)
        return;
    // An empty number ends here, before even the dial tone.
    if (m_stopped || m_playIndex >= m_phoneNumber.size()) {
        finish();
        return;
    }
    if (!m_soundsLoaded) {
        if (!loadSounds()) {
            Log::tagged(LogTag, QStringLiteral("DTMFPlayer: sounds missing"));
            finish();
            return;
        }
        // m_playIndex stays 0, so the next step begins with the first character.
        playSound(QStringLiteral("Dial"));
        return;
    }
    // Skips what has no tone: "0 3-#" plays 0, 3 and #.
    while (m_playIndex < m_phoneNumber.size() && !m_stopped) {
        const QChar c = m_phoneNumber.at(m_playIndex++);
        if (isDialable(c)) {
            playSound(QStringLiteral("DTMF") + c);
            return;
        }
    }
    finish();
}

bool QVXDTMFPlayer::loadSounds()
{
    // Checks all 13 files up front, so a number is never broken off halfway for a missing one.
    for (const QString &name : soundNames()) {
        if (!QFile::exists(soundPath(name)))
            return false;
    }
    m_player = QVXSoundPlayer::create();
    m_soundsLoaded = true;
    return true;
}

void QVXDTMFPlayer::playSound(const QString &name)
{
    // Identifies this sound to both the guard and the completion; whichever reports first advances
    // m_sound or finishes, and the other is then ignored.
    const quint64 sound = ++m_sound;
    const std::weak_ptr<QVXDTMFPlayer> weak = weak_from_this();
    // Queued, so the guard is never dropped from within its own callback.
    m_endGuard = Clock::current()->createTimer([weak, sound, name] {
        onMainThread([weak, sound, name] {
            const std::shared_ptr<QVXDTMFPlayer> player = weak.lock();
            if (!player || sound != player->m_sound || player->m_finished)
                return;
            Log::info(LogTag, QStringLiteral("the sound %1 did not end in time; going on").arg(name));
            player->m_player->stop();
            player->soundEnded(sound);
        });
    });
    m_endGuard->start(lengthOf(name) + EndMargin, false);
    m_player->play(soundPath(name), QVXDTMFPlayer::volume(), [weak, sound](bool) {
        if (const std::shared_ptr<QVXDTMFPlayer> player = weak.lock())
            player->soundEnded(sound);
    });
}

void QVXDTMFPlayer::soundEnded(quint64 sound)
{
    // A late report of a sound the guard already gave up on.
    if (sound != m_sound || m_finished)
        return;
    m_endGuard.reset();
    step();
}

void QVXDTMFPlayer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_endGuard.reset();
    // The call holds the player until the delegate has heard it; then it may go.
    onMainThread([self = shared_from_this()] {
        if (const std::shared_ptr<QVXDTMFPlayerDelegate> delegate = self->m_delegate.lock())
            delegate->DTMFPlayerFinished(*self);
    });
    // Released last, since the queued call above already holds its own reference.
    m_self.reset();
}
