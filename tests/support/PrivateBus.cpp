/*
 * Starts a dbus-daemon on a socket in a temporary folder and reads its address from its output.
 * The address is stored last, so after a failure at any step, which is also reported to the
 * running test, isRunning() stays false. The two helpers for child processes serve other fixtures
 * too.
 */
#include "tests/support/PrivateBus.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

void endWithTestProcess(QProcess &process)
{
    // Runs in the child before the program is loaded. Linux sends the signal when the thread that
    // started the child ends, so start it from a thread that lasts.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

PrivateBus::PrivateBus()
{
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << qPrintable(config);
        return;
    }
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(m_folder.path()).toUtf8());
    file.close();

    endWithTestProcess(m_daemon);
    // With --nofork the QProcess is the daemon itself, so ending it ends the bus.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) {
        ADD_FAILURE() << "dbus-daemon did not start: " << qPrintable(m_daemon.errorString());
        return;
    }
    // Output may come in pieces; waits for a whole line, or until 10 seconds pass without output
    // or the daemon ends.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    const QString line = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (line.isEmpty()) {
        ADD_FAILURE() << "dbus-daemon gave no address: " << m_daemon.readAllStandardError().constData();
        return;
    }
    m_address = line;
}

PrivateBus::~PrivateBus()
{
    endProcess(m_daemon);
}
