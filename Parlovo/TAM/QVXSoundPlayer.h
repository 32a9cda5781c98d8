#pragma once

#include <QString>

#include <functional>
#include <memory>

// Plays one sound at a time: a WAV file, or a sound of the program's resources
// (":/sounds/..."). Main thread only.
class QVXSoundPlayer
{
public:
    virtual ~QVXSoundPlayer() = default;

    // Plays the sound at `volume` (0 to 1), stopping one still playing. `finished` is
    // called once, queued on the main thread (never from within play or stop): with
    // true when the sound played to its end, false when it failed, could not play (no
    // audio output) or was stopped.
    virtual void play(const QString &sound, double volume, std::function<void(bool played)> finished) = 0;
    virtual void stop() = 0;
    // Whether there is an output to play on (without one every sound ends unplayed).
    virtual bool hasOutput() const { return true; }

    // A player of the installed kind: Qt Multimedia's unless a test installed another.
    static std::unique_ptr<QVXSoundPlayer> create();
    using Factory = std::function<std::unique_ptr<QVXSoundPlayer>()>;
    // Replaces the kind create() makes; an empty factory restores Qt Multimedia's.
    static void installFactory(Factory factory);
};
