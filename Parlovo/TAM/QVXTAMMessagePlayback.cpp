/*
 * Plays a jingle and then a recording as a small state machine driven by the sound players'
 * callbacks. play() starts the jingle, jingleEnded() checks the file and starts the recording, and
 * recordingEnded() announces the message as heard. The callbacks carry the value m_play had when
 * their play began, and a report with an older number is ignored. Returning to idle goes through
 * becomeIdle(), which also clears the message and path.
 */
#include "Parlovo/TAM/QVXTAMMessagePlayback.h"

#include "Parlovo/TAM/QVXDTMFPlayer.h"
#include "Platform/Log.h"

#include <QFile>
#include <QPointer>

namespace {

const QString LogTag = QStringLiteral("QVXFritzTAMManager");

} // namespace

QString QVXTAMMessagePlayback::jinglePath()
{
    return QStringLiteral(":/sounds/TAM.wav");
}

QVXTAMMessagePlayback::QVXTAMMessagePlayback(QObject *parent)
    : QObject(parent)
    , m_jingle(QVXSoundPlayer::create())
    , m_recording(QVXSoundPlayer::create())
{
}

QVXTAMMessagePlayback::~QVXTAMMessagePlayback() = default;

void QVXTAMMessagePlayback::play(const EntryHandle &message, const QString &recordingPath)
{
    stop();
    // If the first play has number 1, playing again meanwhile makes stop() count to 2 and this
    // line to 3, so a late report carrying 1 no longer matches.
    const quint64 play = ++m_play;
    if (!QFile::exists(jinglePath())) {
        Log::error(LogTag, QStringLiteral("TAM sound missing"));
        emit failed(Problem::JingleMissing);
        return;
    }
    m_message = message;
    m_recordingPath = recordingPath;
    m_phase = Phase::Jingle;
    emit playingChanged(true);
    // The callback may run after this object is gone; the guarded pointer is null then.
    const QPointer<QVXTAMMessagePlayback> self(this);
    m_jingle->play(jinglePath(), QVXDTMFPlayer::volume(), [self, play](bool played) {
        if (self)
            self->jingleEnded(play, played);
    });
}

void QVXTAMMessagePlayback::stop()
{
    if (m_phase == Phase::Idle)
        return;
    // Whatever the stopped sounds report later belongs to a play that is over.
    ++m_play;
    m_jingle->stop();
    m_recording->stop();
    becomeIdle();
}

void QVXTAMMessagePlayback::jingleEnded(quint64 play, bool played)
{
    if (play != m_play || m_phase != Phase::Jingle)
        return;
    if (!played) {
        fail(m_jingle->hasOutput() ? Problem::PlaybackFailed : Problem::NoSoundOutput);
        return;
    }
    // Opened only to check that it is readable and not empty; the player gets the path.
    QFile recording(m_recordingPath);
    if (m_recordingPath.isEmpty() || !recording.open(QIODevice::ReadOnly) || recording.size() == 0) {
        Log::error(LogTag, QStringLiteral("the recording of the message cannot be read"));
        fail(Problem::RecordingUnreadable);
        return;
    }
    m_phase = Phase::Recording;
    const QPointer<QVXTAMMessagePlayback> self(this);
    m_recording->play(m_recordingPath, 1.0, [self, play](bool done) {
        if (self)
            self->recordingEnded(play, done);
    });
}

void QVXTAMMessagePlayback::recordingEnded(quint64 play, bool played)
{
    if (play != m_play || m_phase != Phase::Recording)
        return;
    if (!played) {
        fail(m_recording->hasOutput() ? Problem::PlaybackFailed : Problem::NoSoundOutput);
        return;
    }
    // becomeIdle() clears m_message, so the handle is copied first for heard().
    const EntryHandle message = m_message;
    becomeIdle();
    emit heard(message);
}

void QVXTAMMessagePlayback::fail(Problem problem)
{
    ++m_play;
    becomeIdle();
    emit failed(problem);
}

void QVXTAMMessagePlayback::becomeIdle()
{
    m_phase = Phase::Idle;
    m_message = EntryHandle();
    m_recordingPath.clear();
    emit playingChanged(false);
}
