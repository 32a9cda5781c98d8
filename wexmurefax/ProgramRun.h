#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// One run of an outside program (efix, tiffcp, Ghostscript) with an argument
// vector, never through a shell, its output and error output taken together.
struct ProgramRun
{
    bool started = false;
    bool stopped = false;  // killed because `shouldStop` said so
    int exitCode = -1;     // -1 unless it exited normally
    QByteArray output;

    bool succeeded() const { return started && !stopped && exitCode == 0; }
    // The command as one line, for diagnostics.
    static QString commandLine(const QString &program, const QStringList &arguments);
};

// Runs the program to its end. `shouldStop`, asked every 100 ms, ends it early
// (the job was cancelled).
ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const std::function<bool()> &shouldStop = {});
