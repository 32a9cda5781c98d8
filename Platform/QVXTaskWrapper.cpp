/*
 * Drives a child process with a polling loop on the calling thread. Each short wait lets QProcess
 * collect output, which moves into the result under the byte limit before the time limit and the
 * stop flag are checked. After a kill the loop only drains and waits for the process to end.
 */
#include "Platform/QVXTaskWrapper.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace QVXTaskWrapper {
namespace {

constexpr int PollMs = 20;

// With a limit of 10 and 8 bytes kept, a read of 5 adds 2 and sets the cut flag, which stays set.
void keep(QByteArray &into, const QByteArray &read, qsizetype most, bool &cut)
{
    const qsizetype room = std::max<qsizetype>(0, most - into.size());
    if (read.size() > room)
        cut = true;
    into.append(read.constData(), std::min(room, read.size()));
}

QStringList nonBlankLines(const QByteArray &text)
{
    QStringList lines;
    // A CRLF splits into an extra empty piece, which the blank test drops.
    for (const QString &line : QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace

QVXTaskResult run(const QString &launchPath, const QStringList &arguments, const Options &options)
{
    QVXTaskResult result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // In the child before exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(launchPath, arguments, QIODevice::ReadOnly);
    // The wait for the start has no limit; the time-out counts from after it.
    if (!process.waitForStarted(-1)) {
        result.whyNotStarted = process.errorString();
        return result;
    }
    result.started = true;
    const auto pid = static_cast<pid_t>(process.processId());

    const auto drain = [&] {
        keep(result.standardOutput, process.readAllStandardOutput(), options.mostOutputBytes, result.outputCut);
        keep(result.standardError, process.readAllStandardError(), options.mostOutputBytes, result.outputCut);
    };
    QElapsedTimer elapsed;
    elapsed.start();
    bool killed = false;
    while (!process.waitForFinished(PollMs)) {
        drain();
        if (process.state() == QProcess::NotRunning)
            break;
        if (killed)
            continue;
        const bool late = elapsed.elapsed() >= options.timeout.count();
        const bool stop = options.stop && options.stop->load();
        if (late || stop) {
            // A stop request wins when the time has run out too, so at most one of the two flags
            // is set.
            result.timedOut = late && !stop;
            result.stopped = stop;
            // The session's process group: the program and what it started.
            ::kill(-pid, SIGKILL);
            process.kill();
            killed = true;
        }
    }
    drain();
    // A killed or crashed program keeps the exit status -1.
    if (!killed && process.exitStatus() == QProcess::NormalExit)
        result.exitStatus = process.exitCode();
    return result;
}

QString firstLine(const QByteArray &text) { return nonBlankLines(text).value(0); }

QString lastLine(const QByteArray &text)
{
    const QStringList lines = nonBlankLines(text);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace QVXTaskWrapper
