#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TemporaryEnvironment;

// A stand-in for the session's sound-server tool (pactl or wpctl), put first on
// PATH for the life of the environment. It records every call with its
// LC_ALL, and keeps the default output's mute state in a file.
class StandInSoundServer
{
public:
    enum class Program { Pactl, Wpctl };
    enum class Behaviour { Answers, Refuses, Hangs };

    StandInSoundServer(TemporaryEnvironment &environment, Program program = Program::Pactl);

    bool muted() const;
    void setMuted(bool muted);
    void setBehaviour(Behaviour behaviour);
    // "LC_ALL=C set-sink-mute @DEFAULT_SINK@ 1", one per call.
    QStringList calls() const;

    // Leaves PATH with neither program on it.
    static void removeSoundPrograms(TemporaryEnvironment &environment);

private:
    QString file(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }
    void write(const char *name, const QByteArray &content) const;

    QTemporaryDir m_folder;
};
