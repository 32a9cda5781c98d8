#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>

// Mutes and unmutes the default sound output through the session's sound
// server: with pactl (PulseAudio, and PipeWire's pulse server), or with wpctl
// (WirePlumber) where pactl is missing. Both are found on PATH, as the user's
// session tools, and run with an argument vector and a time-out.
//
// Where neither program is there or the server does not answer, the calls
// answer false; that is logged once, and again only after the server has
// answered in between. Blocks the calling thread for up to the time-out.
class SystemAudio
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{2000};

    explicit SystemAudio(std::chrono::milliseconds timeout = DefaultTimeout);
    SystemAudio(const SystemAudio &) = delete;
    SystemAudio &operator=(const SystemAudio &) = delete;

    // Whether the default output is muted; nothing when no server answered.
    std::optional<bool> muted();
    // Answers whether the server took the change.
    bool setMuted(bool muted);

private:
    enum class Tool { Pactl, Wpctl };
    struct Program
    {
        Tool tool;
        QString path;
    };
    struct Answer
    {
        bool ok = false;
        QByteArray output;
    };

    std::optional<Program> findProgram();
    Answer run(const Program &program, const QStringList &arguments);
    void failed(const QString &why);
    void answered() { m_failureLogged = false; }

    const std::chrono::milliseconds m_timeout;
    std::atomic<bool> m_failureLogged{false};
};
