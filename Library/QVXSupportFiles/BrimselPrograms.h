#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// A program run by Brimsel as root: an argument vector, a fixed environment
// (PATH and LANG only), standard input from /dev/null, what it writes to
// standard output and error kept up to a limit each, and an end in time.
struct BrimselProgramRun
{
    bool started = false;
    QString whyNotStarted;
    int status = -1; // the exit status, 128 + the signal for a program killed
    QByteArray output;
    QByteArray errorOutput;
};

namespace BrimselPrograms {

inline constexpr qsizetype MostOutputBytes = 10 * 1024 * 1024;
inline constexpr std::chrono::seconds MostTime{90};

BrimselProgramRun run(const QString &program, const QStringList &arguments, qsizetype mostOutputBytes = MostOutputBytes,
                      std::chrono::milliseconds mostTime = MostTime);

} // namespace BrimselPrograms
