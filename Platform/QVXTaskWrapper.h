#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

// What one run of an outside program gave.
struct QVXTaskResult
{
    bool started = false;
    QString whyNotStarted;
    bool timedOut = false;
    bool stopped = false;   // ended because the caller asked
    int exitStatus = -1;    // -1 unless it exited by itself
    QByteArray standardOutput;
    QByteArray standardError;
    bool outputCut = false; // more was written than was kept

    bool succeeded() const { return started && !timedOut && !stopped && exitStatus == 0; }
};

// Runs an outside program by its path with an argument vector, never through a
// shell. Its standard input is /dev/null and it runs in a session of its own, so
// it has no terminal and can never wait at a password prompt. What it writes to
// standard output and error is kept up to a limit each; the rest is read and
// dropped, so it never blocks on a full pipe. When it takes too long, or the
// caller's stop flag is set, it and everything it started in its session are killed.
// Blocks the calling thread; any thread will do.
namespace QVXTaskWrapper {

inline constexpr qsizetype DefaultMostOutputBytes = 10 * 1024 * 1024;

struct Options
{
    std::chrono::milliseconds timeout{5000};
    qsizetype mostOutputBytes = DefaultMostOutputBytes;
    const std::atomic<bool> *stop = nullptr;
};

QVXTaskResult run(const QString &launchPath, const QStringList &arguments, const Options &options = {});

// The first line of the text that is not blank, for a log line.
QString firstLine(const QByteArray &text);
// The last line of the text that is not blank: programs say why they failed last.
QString lastLine(const QByteArray &text);

} // namespace QVXTaskWrapper
