/*
 * Plays one sound at a time with a fresh QSoundEffect per play, and turns that effect's signals
 * into a single report to the caller. play() clears the previous sound, connects the signals and
 * sets the source; the status signal then starts the sound and the playing signal tells of its
 * end. Endings go through finish(), which drops the effect and queues the callback.
 */
#include "Parlovo/TAM/QVXQtSoundPlayer.h"

#include "Platform/Log.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QSoundEffect>
#include <QUrl>

#include <mutex>

namespace {

const QString LogTag = QStringLiteral("QVXSoundPlayer");

bool hasAudioOutput()
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        return true;
    static std::once_flag said;
    std::call_once(said, [] { Log::info(LogTag, QStringLiteral("no audio output: sounds are not played")); });
    return false;
}

QUrl urlOf(const QString &sound)
{
    // QSoundEffect takes a URL, so ":/sounds/TAM.wav" becomes "qrc:/sounds/TAM.wav", while other
    // paths are taken as local files.
    return sound.startsWith(u':') ? QUrl(QStringLiteral("qrc") + sound) : QUrl::fromLocalFile(sound);
}

} // namespace

QVXQtSoundPlayer::QVXQtSoundPlayer() = default;

QVXQtSoundPlayer::~QVXQtSoundPlayer()
{
    delete m_effect;
}

void QVXQtSoundPlayer::play(const QString &sound, double volume, std::function<void(bool)> finished)
{
    // Must come first: it takes the earlier callback out of m_finished before the next line
    // overwrites it.
    stop();
    m_finished = std::move(finished);
    if (!hasAudioOutput()) {
        finish(false);
        return;
    }
    m_started = false;
    m_effect = new QSoundEffect(this);
    m_effect->setVolume(float(qBound(0.0, volume, 1.0)));
    QObject::connect(m_effect, &QSoundEffect::statusChanged, this, [this, effect = m_effect.data()] {
        if (effect != m_effect)
            return;
        if (effect->status() == QSoundEffect::Ready && !m_started) {
            m_started = true;
            effect->play();
        } else if (effect->status() == QSoundEffect::Error) {
            Log::error(LogTag, QStringLiteral("cannot play %1").arg(effect->source().toString()));
            finish(false);
        }
    });
    QObject::connect(m_effect, &QSoundEffect::playingChanged, this, [this, effect = m_effect.data()] {
        if (effect == m_effect && m_started && !effect->isPlaying())
            finish(true);
    });
    // Set last, so that both connections exist before loading can change the status.
    m_effect->setSource(urlOf(sound));
}

bool QVXQtSoundPlayer::hasOutput() const
{
    return hasAudioOutput();
}

void QVXQtSoundPlayer::stop()
{
    if (m_effect)
        m_effect->stop();
    finish(false);
}

void QVXQtSoundPlayer::finish(bool played)
{
    if (m_effect) {
        m_effect->disconnect(this);
        // finish() can run inside one of the effect's own signals, so the effect must not be
        // deleted on the spot.
        m_effect->deleteLater();
        m_effect = nullptr;
    }
    // The exchange leaves m_finished empty, so a second finish() for the same play has nothing to
    // call.
    if (std::function<void(bool)> finished = std::exchange(m_finished, {}))
        QMetaObject::invokeMethod(this, [finished, played] { finished(played); }, Qt::QueuedConnection);
}
