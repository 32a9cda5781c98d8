#include "wexmurefax/ProgramRun.h"

#include <QProcess>

QString ProgramRun::commandLine(const QString &program, const QStringList &arguments)
{
    QStringList words{program};
    for (const QString &argument : arguments)
        words.append(argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    return words.join(QLatin1Char(' '));
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, const std::function<bool()> &shouldStop)
{
    ProgramRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return run;
    run.started = true;
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (shouldStop && shouldStop()) {
            process.kill();
            process.waitForFinished(-1);
            run.stopped = true;
            break;
        }
    }
    run.output = process.readAll();
    if (!run.stopped && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}
