/*
 * Runs an outside program as a child process and waits for it, asking between waits whether to
 * stop. unprivilegedAccount() picks the account, and runProgram() switches to it in the child just
 * before exec, so the parent keeps its own rights. The result starts out as "not started, exit
 * code -1" and is filled in as each stage is reached.
 */
#include "wexmurefax/ProgramRun.h"

#include <QProcess>

#include <cerrno>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

QString ProgramRun::commandLine(const QString &program, const QStringList &arguments)
{
    QStringList words{program};
    // The quotes only help the reader: quotes inside an argument are not escaped, and programs are
    // started from the list, not from this line.
    for (const QString &argument : arguments)
        words.append(argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    return words.join(QLatin1Char(' '));
}

Result<std::optional<ProgramAccount>> unprivilegedAccount()
{
    if (::geteuid() != 0)
        return std::optional<ProgramAccount>();
    const std::optional<ProgramAccount> account = Accounts::named(QLatin1String(UnprivilegedAccountName));
    // An account with uid 0 would drop nothing, so it counts as missing.
    if (!account || account->uid == 0)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("No unprivileged account \"%1\" to run the document's converters as")
                            .arg(QLatin1String(UnprivilegedAccountName)));
    if (!Accounts::canBecome(*account))
        return std::optional<ProgramAccount>();
    return account;
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, const std::function<bool()> &shouldStop,
                      const std::optional<ProgramAccount> &account)
{
    ProgramRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A program that asks for input gets end of file instead of waiting forever.
    process.setStandardInputFile(QProcess::nullDevice());
    // In the child, before exec: only async-signal-safe calls.
    const bool dropPrivileges = account.has_value();
    const uid_t uid = account ? account->uid : 0;
    const gid_t gid = account ? account->gid : 0;
    process.setChildProcessModifier([dropPrivileges, uid, gid] {
        // A call thread's real-time priority is not the converter's.
        const sched_param normal {};
        ::sched_setscheduler(0, SCHED_OTHER, &normal);
        if (!dropPrivileges)
            return;
        // The order matters: changing groups needs root, so setuid comes last. If setuid(0) then
        // succeeds, root was not given up for good, and the child exits with 127 before the
        // program runs.
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::setuid(0) == 0)
            ::_exit(127);
    });
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return run;
    run.started = true;
    while (!process.waitForFinished(100)) {
        // waitForFinished also returns false when the process has already ended, so the state
        // tells that apart from a timeout.
        if (process.state() == QProcess::NotRunning)
            break;
        if (shouldStop && shouldStop()) {
            process.kill();
            // Waits until the killed child is gone, so readAll() below gets all it wrote.
            process.waitForFinished(-1);
            run.stopped = true;
            break;
        }
    }
    run.output = process.readAll();
    // A crash or a stop leaves exitCode at -1, so succeeded() is false.
    if (!run.stopped && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}
