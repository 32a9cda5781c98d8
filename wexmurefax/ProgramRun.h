#pragma once

#include "Platform/Accounts.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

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

// The account a program runs as instead of ours.
using ProgramAccount = Accounts::Account;

// Under root (as CUPS runs the backend), the printing system's unprivileged
// account: the programs that read what users print never run as root. None
// when the process is not root (or root of a user namespace that has no such
// account); an error when root finds no such account.
inline constexpr char UnprivilegedAccountName[] = "lp";
Result<std::optional<ProgramAccount>> unprivilegedAccount();

// Runs the program to its end at normal scheduling priority, as `account`
// when one is given. `shouldStop`, asked every 100 ms, ends it early (the job
// was cancelled).
ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const std::function<bool()> &shouldStop = {},
                      const std::optional<ProgramAccount> &account = std::nullopt);
