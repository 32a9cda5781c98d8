#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a dial helper program to its end with `arguments`, the event loop running
// meanwhile (this process may own the selection the helper reads).
struct HelperRun
{
    int exitCode = -1;
    QByteArray errorOutput;
};
HelperRun runHelper(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
