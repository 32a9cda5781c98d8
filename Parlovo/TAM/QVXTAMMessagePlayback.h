#pragma once

#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/TAM/QVXSoundPlayer.h"

#include <QObject>
#include <QString>

#include <memory>

// Plays an answering-machine message as the box would: the machine's jingle
// ("TAM", at the telephone sounds' volume), then the recording. Machine and
// file are taken when play starts, so a refresh or a deletion meanwhile
// changes nothing; the recording is read when the jingle has ended. Each play
// counts, and only the reports of the current one are heard: playing again
// stops the sound of before without its late end touching the new message.
// Stopping, a failure or a recording that cannot be read return to idle.
// Main thread only.
class QVXTAMMessagePlayback : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Idle, Jingle, Recording };
    enum class Problem { NoSoundOutput, JingleMissing, RecordingUnreadable, PlaybackFailed };

    // The jingle, a WAV of the program's resources.
    static QString jinglePath();

    explicit QVXTAMMessagePlayback(QObject *parent = nullptr);
    ~QVXTAMMessagePlayback() override;

    // Stops what plays, then plays the jingle and after it the recording.
    void play(const EntryHandle &message, const QString &recordingPath);
    void stop();

    Phase phase() const { return m_phase; }
    bool isPlaying() const { return m_phase != Phase::Idle; }
    // The message playing; a null handle when idle.
    EntryHandle messagePlaying() const { return m_message; }

signals:
    void playingChanged(bool playing);
    // The recording played to its end.
    void heard(const EntryHandle &message);
    void failed(QVXTAMMessagePlayback::Problem problem);

private:
    void jingleEnded(quint64 play, bool played);
    void recordingEnded(quint64 play, bool played);
    void fail(Problem problem);
    void becomeIdle();

    std::unique_ptr<QVXSoundPlayer> m_jingle;
    std::unique_ptr<QVXSoundPlayer> m_recording;
    quint64 m_play = 0;
    Phase m_phase = Phase::Idle;
    EntryHandle m_message;
    QString m_recordingPath;
};
