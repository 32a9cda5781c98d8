/*
 * Runs a program as a child process: it delivers the whole input, closes standard input, lets a
 * callback watch and signal the process, and then collects the exit code and both outputs.
 * Standard error goes to a file, which waitForLine() polls during the run and start() splits into
 * lines at the end.
 */
#include "tests/wexmurefax/BackendRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

QList<QByteArray> BackendRun::startingWith(const QByteArray &prefix) const
{
    QList<QByteArray> found;
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

bool BackendRun::Progress::waitForLine(const QByteArray &line, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The whole file is read again each round, so a line written before the wait began is
        // found as well.
        QFile file(errorFile);
        if (file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line))
            return true;
        QThread::msleep(5);
    }
    return false;
}

void BackendRun::Progress::signal(int number) const { ::kill(static_cast<pid_t>(process.processId()), number); }

BackendRun BackendRun::start(const QString &program, const QStringList &arguments, const QByteArray &input,
                             const QProcessEnvironment &environment, const std::function<void(const Progress &)> &whileRunning,
                             int timeoutMs)
{
    BackendRun run;
    // Into a file, so a chatty run never blocks on a full pipe while the test waits for the box.
    QTemporaryDir folder;
    const QString errors = folder.filePath(QStringLiteral("stderr"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(errors);
    process.start(program, arguments);
    // A program that does not start gives the defaults: not finished, exit code -1.
    if (!process.waitForStarted())
        return run;
    // Delivered before anything else, since the backend reads it all first.
    process.write(input);
    // write() only queues the data, and no event loop runs here to send it. The timeout holds for
    // each wait, not for the sum.
    while (process.bytesToWrite() > 0 && process.waitForBytesWritten(timeoutMs)) {
    }
    // The end of input; a program that reads to the end would otherwise keep waiting.
    process.closeWriteChannel();
    if (whileRunning)
        whileRunning(Progress{process, errors});
    // The time starts anew after `whileRunning`. A process ended by a signal it did not handle
    // counts as not finished.
    run.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    QFile file(errors);
    if (!file.open(QIODevice::ReadOnly))
        return run;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(line);
    }
    return run;
}
