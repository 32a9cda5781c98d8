#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

// A cupsd of the test's own: its own ServerRoot, spool, logs and ServerBin in a
// temporary folder, listening on a free loopback port and on a domain socket
// in that folder. Administration and printing go through the socket with
// CUPS_SERVER set (root is refused over TCP). ServerBin's filter/ and backend/
// are real folders, root's and 0755 as cupsd demands, holding a symlink to
// each of the system's programs and copies of the programs under test; the
// other ServerBin folders link to the system's. Every folder cupsd's user (lp)
// must reach is readable by it. Failed jobs are retried after 5 s, three times;
// a cancelled job's programs have 30 s to end (Debian's cupsd has the same).
// The configuration carries the fax queue's operation policy (FaxPolicy, from
// Resources/cupsd-parlovo-fax.conf) for queues made with it.
class PrivateCupsd
{
public:
    inline static const QString FaxPolicy = QStringLiteral("parlovo-fax");

    // An account a command runs as; privileges are dropped in the child. Needs root.
    struct Account
    {
        uid_t uid = 0;
        gid_t gid = 0;
    };

    struct Program
    {
        QString name;    // as installed in ServerBin
        QString source;  // the built program
        int mode = 0755; // backends of mode 0700 run as root
    };

    struct Settings
    {
        QList<Program> backends;
        QList<Program> filters;
        // SetEnv lines of cups-files.conf: what filters and backends see.
        QList<QPair<QByteArray, QByteArray>> environment;
        // The fax queue's operation policy is known to the scheduler.
        bool faxPolicy = true;
        // Administration needs the system group, and the system group is one nobody
        // in the test belongs to: lpadmin is refused ("Forbidden") at once, as for a
        // user outside Debian's lpadmin group.
        bool administrationRefused = false;
    };

    struct Command
    {
        bool finished = false;
        int exitCode = -1;
        QByteArray output;  // standard output and error
    };

    // A queue as the scheduler describes it.
    struct Printer
    {
        QString deviceUri;
        QString info;      // the description
        QString location;
        QString errorPolicy;
        QString operationPolicy;
        bool shared = true;
        bool accepting = false;
        int state = 0;     // ipp_pstate_t: 3 idle, 4 processing, 5 stopped
    };

    struct Job
    {
        int id = 0;
        int state = 0;  // ipp_jstate_t: 3 pending, 4 held ... 7 cancelled, 8 aborted, 9 completed
        QString printerStateMessage;
        QString uuid;
        QString user;  // job-originating-user-name
    };

    explicit PrivateCupsd(Settings settings);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd &) = delete;
    PrivateCupsd &operator=(const PrivateCupsd &) = delete;

    // Writes the configuration, starts cupsd in the foreground and waits until it answers.
    VoidResult start();
    // Ends cupsd by its process id.
    void stop();

    // A folder below the fixture that cupsd's user may read (for PARLOVO_ROOT and the like).
    QString folder() const { return m_folder.path(); }
    QString socketPath() const;
    quint16 port() const { return m_port; }
    QString errorLog() const;
    // The texts cupsd logged for the job at a level ('E' error, 'W', 'I', 'D'), in order:
    // for 'E' the backend's and filters' ERROR: lines and cupsd's own errors.
    QStringList jobLog(int id, char level) const;

    // Runs a CUPS command (lpadmin, lp, lpstat, cancel, cupsenable) against this cupsd, as `account` when given.
    Command run(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
                const std::optional<Account> &account = std::nullopt) const;
    // Submits a job with lp; the job id, or nullopt (output in `failure`).
    std::optional<int> print(const QString &queue, const QStringList &lpArguments, QByteArray *failure = nullptr,
                             const std::optional<Account> &account = std::nullopt) const;

    std::optional<Printer> printer(const QString &name) const;
    // The requests of an IPP operation ("CUPS-Add-Modify-Printer") in the access log so far,
    // each counted once however often the scheduler asked for credentials.
    int accessLogCount(const QString &operation) const;

    std::optional<Job> job(int id) const;
    // Waits until the job's state satisfies `done`; the last state seen.
    std::optional<Job> waitForJob(int id, const std::function<bool(const Job &)> &done,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    static bool isFinal(const Job &job) { return job.state >= 7; }

private:
    VoidResult prepareServerBin() const;
    VoidResult writeConfiguration() const;
    QByteArray defaultPolicy() const;
    QString path(const QString &relative) const { return m_folder.path() + QLatin1Char('/') + relative; }

    Settings m_settings;
    QTemporaryDir m_folder;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_daemon;
};
