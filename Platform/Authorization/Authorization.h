#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include <sys/types.h>

// Whether a process holds an administrator right, as polkit decides: the right
// is a polkit action, asked for with CheckAuthorization of
// org.freedesktop.PolicyKit1 on the system bus for a unix-process subject. With
// interaction allowed, polkit lets the subject's authentication agent prompt
// (the call then takes as long as the prompt). No system bus or no authority
// running means the right is not held. Blocks the calling thread; safe from any
// thread.
namespace Authorization {

// A process as polkit identifies it: the start time tells a process from a later
// one that got the same pid.
struct Subject
{
    pid_t pid = 0;
    quint64 startTime = 0; // clock ticks after boot, field 22 of /proc/<pid>/stat
    uid_t uid = 0;

    // The process with that pid, run by `uid`; none when it has ended or its
    // start time cannot be read.
    static std::optional<Subject> ofProcess(pid_t pid, uid_t uid);
    static Subject ofThisProcess();
};

// The start time in a /proc/<pid>/stat line; none when the line is malformed.
std::optional<quint64> startTimeFromStatLine(const QByteArray &line);

enum class Interaction {
    None,    // decide from what is already granted; never prompts
    Allowed, // the subject's authentication agent may ask for a password
};

enum class Answer {
    Authorized,
    NotAuthorized, // refused, or only obtainable with a prompt that was not allowed
    Dismissed,     // the prompt was shown and the user dismissed it
    Unavailable,   // no system bus, no authority, or it gave no answer
};

struct Decision
{
    Answer answer = Answer::Unavailable;
    // For log lines and the user: why the right is not held.
    QString reason;

    bool held() const { return answer == Answer::Authorized; }
};

// Long enough for a person to type a password.
inline constexpr std::chrono::seconds PromptTimeout{120};
inline constexpr std::chrono::seconds QuickTimeout{25};

Decision check(const QString &actionId, const Subject &subject, Interaction interaction,
               std::chrono::milliseconds timeout = PromptTimeout);

} // namespace Authorization
