#pragma once

#include "Parlovo/TAM/QVXSoundPlayer.h"

#include <QObject>
#include <QPointer>

class QSoundEffect;

// Sounds through Qt Multimedia's QSoundEffect. Without an audio output (a server,
// CI) every sound ends at once, unplayed, and that is logged once per process.
class QVXQtSoundPlayer final : public QObject, public QVXSoundPlayer
{
public:
    QVXQtSoundPlayer();
    ~QVXQtSoundPlayer() override;

    void play(const QString &sound, double volume, std::function<void(bool played)> finished) override;
    void stop() override;
    bool hasOutput() const override;

private:
    void finish(bool played);

    QPointer<QSoundEffect> m_effect;
    std::function<void(bool)> m_finished;
    bool m_started = false;
};
