/*
 * Runs a helper to its end while serving this process's events; the exit code stays -1 if it fails
 * to start, crashes or is killed after 30 seconds.
 */
#include "tests/DialPlugins/DialTesting.h"

#include <QTest>

HelperRun runHelper(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(program, arguments);
    HelperRun run;
    if (!helper.waitForStarted(10000) || !QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 30000)) {
        // The result keeps its defaults, with no error output.
        helper.kill();
        helper.waitForFinished();
        return run;
    }
    run.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    run.errorOutput = helper.readAllStandardError();
    return run;
}
