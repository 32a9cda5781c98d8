#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

class QProcess;

// One run of the built backend as CUPS runs it: arguments, job data on
// standard input, an environment; the exit code and the status lines.
struct BackendRun
{
    bool finished = false;
    int exitCode = -1;
    QList<QByteArray> lines;   // standard error, line by line
    QByteArray output;         // standard output

    bool contains(const QByteArray &line) const { return lines.contains(line); }
    QList<QByteArray> startingWith(const QByteArray &prefix) const;

    // A run in progress, for `whileRunning`.
    struct Progress
    {
        QProcess &process;
        QString errorFile;

        // Waits until the program has written the status line.
        bool waitForLine(const QByteArray &line, int timeoutMs = 30000) const;
        void signal(int number) const;
    };

    // `whileRunning` is called once the program has its input (to send it signals, say).
    static BackendRun start(const QString &program, const QStringList &arguments, const QByteArray &input,
                            const QProcessEnvironment &environment,
                            const std::function<void(const Progress &)> &whileRunning = {}, int timeoutMs = 120000);
};
