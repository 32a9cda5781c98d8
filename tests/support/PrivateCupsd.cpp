/*
 * Builds a complete cupsd installation in a temporary folder, runs it, and talks to it as a
 * client. start() picks a port, fills ServerBin, writes both configuration files and then polls
 * the socket until a connection succeeds. Commands such as lp run as child processes pointed at
 * that socket, while printer() and job() send IPP requests over it directly. The log readers parse
 * the files cupsd writes in the same folder. Queries and commands need a started cupsd, and stop()
 * or the destructor ends it.
 */
#include "tests/support/PrivateCupsd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QThread>

#include <cups/cups.h>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SystemServerBin = QStringLiteral("/usr/lib/cups");

// Every failure made here carries the file-system code, even a cupsd that does not answer; only
// the text tells them apart.
QVXError fixtureError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, text);
}

VoidResult makeFolder(const QString &path, mode_t mode)
{
    if (!QDir().mkpath(path))
        return fixtureError(QStringLiteral("Cannot create %1").arg(path));
    // Sets the mode explicitly, since the one mkpath() gives depends on the process's umask.
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        return posixError(errno, QStringLiteral("Cannot set the mode of %1").arg(path));
    return {};
}

VoidResult writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // A short write counts as a failure too, so a cut-off configuration is not passed on as good.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return fixtureError(QStringLiteral("Cannot write %1").arg(path));
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    return {};
}

// A real folder holding a symlink to each of the system's programs in `systemFolder`, plus copies of ours.
VoidResult fillProgramFolder(const QString &folder, const QString &systemFolder, const QList<PrivateCupsd::Program> &ours)
{
    if (const VoidResult made = makeFolder(folder, 0755); !made.ok())
        return made;
    // QDir::System adds entries that are not regular files, such as symlinks whose target is
    // missing.
    const QStringList systemPrograms = QDir(systemFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : systemPrograms) {
        if (!QFile::link(systemFolder + QLatin1Char('/') + name, folder + QLatin1Char('/') + name))
            return fixtureError(QStringLiteral("Cannot link %1").arg(name));
    }
    for (const PrivateCupsd::Program &program : ours) {
        const QString target = folder + QLatin1Char('/') + program.name;
        // A program under test may have the name of a system one. QFile::copy() does not
        // overwrite, so the symlink made above goes first; removing it leaves the system's program
        // alone.
        QFile::remove(target);
        if (!QFile::copy(program.source, target))
            return fixtureError(QStringLiteral("Cannot copy %1").arg(program.source));
        // The copy starts with the source's permissions, but cupsd decides by the mode whether a
        // backend runs as root, so the requested one is set exactly.
        if (::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(program.mode)) != 0)
            return posixError(errno, QStringLiteral("Cannot set the mode of %1").arg(target));
    }
    return {};
}

// A group without members that is no account's own: nobody the test runs as is in it.
std::optional<QByteArray> groupOfNobody()
{
    // An account's primary group usually does not list that account among its members, so an empty
    // member list alone does not prove a group unused. The primary groups of all accounts are
    // collected first.
    QSet<gid_t> primary;
    ::setpwent();
    while (const passwd *entry = ::getpwent())
        primary.insert(entry->pw_gid);
    ::endpwent();
    std::optional<QByteArray> found;
    ::setgrent();
    while (const group *entry = ::getgrent()) {
        if (entry->gr_gid != 0 && !primary.contains(entry->gr_gid) && (!entry->gr_mem || !entry->gr_mem[0])) {
            // Copies the name, because the entry lies in storage that the group functions reuse.
            found = QByteArray(entry->gr_name);
            break;
        }
    }
    ::endgrent();
    return found;
}

// Binding to port 0 lets the kernel choose. The server closes on return, which leaves the port for
// cupsd to bind; 0 means that none was found.
quint16 freeLoopbackPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

} // namespace

// Only keeps the settings and opens up the folder, which QTemporaryDir creates for its owner
// alone; start() does the rest.
PrivateCupsd::PrivateCupsd(Settings settings) : m_settings(std::move(settings))
{
    // cupsd's user must reach everything below.
    ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
}

// Ends cupsd before the members are destroyed, since the temporary folder is deleted with them.
PrivateCupsd::~PrivateCupsd() { stop(); }

QString PrivateCupsd::socketPath() const { return path(QStringLiteral("run/cups.sock")); }

// Reads the whole log at each call; empty when the file does not exist yet or cannot be read.
QString PrivateCupsd::errorLog() const
{
    QFile file(path(QStringLiteral("log/error_log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// For the line shown below, jobLog(1, 'E') gives "text". The closing bracket after the number
// keeps job 1 from matching "[Job 12]". The level goes into the pattern as it is, so pass a plain
// letter.
QStringList PrivateCupsd::jobLog(int id, char level) const
{
    // "E [27/Dec/2026:05:02:12 +0000] [Job 1] text"
    const QRegularExpression line(QStringLiteral("^%1 \\[[^]]*\\] \\[Job %2\\] (.*)$").arg(QLatin1Char(level)).arg(id));
    QStringList texts;
    for (const QString &logged : errorLog().split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = line.match(logged); match.hasMatch())
            texts.append(match.captured(1));
    }
    return texts;
}

VoidResult PrivateCupsd::prepareServerBin() const
{
    const QString serverBin = path(QStringLiteral("lib"));
    if (const VoidResult made = makeFolder(serverBin, 0755); !made.ok())
        return made;
    for (const char *linked : {"cgi-bin", "daemon", "driver", "monitor", "notifier"}) {
        const QString name = QLatin1String(linked);
        // QFile::link() does not replace an existing entry, so this needs an empty ServerBin: call
        // start() once per object.
        if (!QFile::link(SystemServerBin + QLatin1Char('/') + name, serverBin + QLatin1Char('/') + name))
            return fixtureError(QStringLiteral("Cannot link %1").arg(name));
    }
    // These two folders cannot be links like the others, because programs under test are added to
    // them.
    if (const VoidResult filled = fillProgramFolder(serverBin + QStringLiteral("/filter"),
                                                    SystemServerBin + QStringLiteral("/filter"), m_settings.filters);
        !filled.ok())
        return filled;
    return fillProgramFolder(serverBin + QStringLiteral("/backend"), SystemServerBin + QStringLiteral("/backend"),
                             m_settings.backends);
}

// Needs m_port to be set, as the Listen line contains it. It also creates the log folder that
// start() sends cupsd's own output to.
VoidResult PrivateCupsd::writeConfiguration() const
{
    for (const char *name : {"etc", "spool", "spool/tmp", "cache", "state", "log", "run"}) {
        if (const VoidResult made = makeFolder(path(QLatin1String(name)), 0755); !made.ok())
            return made;
    }
    QByteArray files;
    files += "ServerRoot " + QFile::encodeName(path(QStringLiteral("etc"))) + "\n";
    files += "ServerBin " + QFile::encodeName(path(QStringLiteral("lib"))) + "\n";
    files += "RequestRoot " + QFile::encodeName(path(QStringLiteral("spool"))) + "\n";
    files += "TempDir " + QFile::encodeName(path(QStringLiteral("spool/tmp"))) + "\n";
    files += "CacheDir " + QFile::encodeName(path(QStringLiteral("cache"))) + "\n";
    files += "StateDir " + QFile::encodeName(path(QStringLiteral("state"))) + "\n";
    files += "AccessLog " + QFile::encodeName(path(QStringLiteral("log/access_log"))) + "\n";
    files += "ErrorLog " + QFile::encodeName(path(QStringLiteral("log/error_log"))) + "\n";
    files += "PageLog " + QFile::encodeName(path(QStringLiteral("log/page_log"))) + "\n";
    files += "Printcap " + QFile::encodeName(path(QStringLiteral("state/printcap"))) + "\n";
    // With root as the system group, a test running as root counts as an administrator.
    QByteArray systemGroup = "root";
    if (m_settings.administrationRefused) {
        const std::optional<QByteArray> unused = groupOfNobody();
        if (!unused)
            return fixtureError(QStringLiteral("No group without members for the system group"));
        systemGroup = *unused;
    }
    // PeerCred lets cupsd take the user from the socket's credentials instead of a password. The
    // log mode lets accounts other than the owner read the logs.
    files += "User lp\nGroup lp\nSystemGroup " + systemGroup + "\nPeerCred on\nFileDevice No\nLogFilePerm 0644\n";
    // Name and value are written unquoted on one line, so neither may contain a line break.
    for (const auto &[name, value] : m_settings.environment)
        files += "SetEnv " + name + " " + value + "\n";
    if (const VoidResult written = writeFile(path(QStringLiteral("etc/cups-files.conf")), files); !written.ok())
        return written;

    QByteArray daemon;
    // jobLog() finds 'D' lines only because the debug level is logged.
    daemon += "LogLevel debug\n";
    daemon += "Listen 127.0.0.1:" + QByteArray::number(m_port) + "\n";
    daemon += "Listen " + QFile::encodeName(socketPath()) + "\n";
    daemon += "Browsing Off\nBrowseLocalProtocols none\nWebInterface No\nDefaultShared No\n";
    daemon += "JobRetryInterval 5\nJobRetryLimit 3\nPreserveJobHistory Yes\nJobKillDelay 30\n";
    daemon += "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n";
    daemon += defaultPolicy();
    if (m_settings.faxPolicy) {
        QFile policy(QStringLiteral(PARLOVO_FAX_POLICY_FILE));
        if (!policy.open(QIODevice::ReadOnly))
            return fixtureError(QStringLiteral("Cannot read %1").arg(policy.fileName()));
        daemon += policy.readAll();
    }
    return writeFile(path(QStringLiteral("etc/cupsd.conf")), daemon);
}

// cupsd applies the limit that names an operation before "All". With administration refused, the
// listed operations need a member of the system group, while others, such as printing, stay open
// through the last block.
QByteArray PrivateCupsd::defaultPolicy() const
{
    QByteArray policy = "<Policy default>\n";
    if (m_settings.administrationRefused) {
        // As Debian's default policy limits administration: the peer's credentials name the user.
        policy += "  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class "
                  "CUPS-Set-Default Pause-Printer Resume-Printer CUPS-Accept-Jobs CUPS-Reject-Jobs>\n"
                  "    AuthType Default\n    Require user @SYSTEM\n    Order deny,allow\n  </Limit>\n";
    }
    policy += "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    return policy;
}

VoidResult PrivateCupsd::start()
{
    if (!m_folder.isValid())
        return fixtureError(QStringLiteral("No temporary folder"));
    // The port comes before the configuration, which has to name it.
    m_port = freeLoopbackPort();
    if (m_port == 0)
        return fixtureError(QStringLiteral("No free loopback port"));
    if (const VoidResult prepared = prepareServerBin(); !prepared.ok())
        return prepared;
    if (const VoidResult written = writeConfiguration(); !written.ok())
        return written;

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(QStringLiteral("/usr/sbin/cupsd"));
    // -f keeps cupsd in the foreground, so the child's process id is cupsd's own, as stop()
    // requires. The two files are passed separately: -c takes the scheduler's settings, -s the
    // paths and accounts.
    m_daemon->setArguments({QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("etc/cupsd.conf")),
                            QStringLiteral("-s"), path(QStringLiteral("etc/cups-files.conf"))});
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // A file instead of a pipe: nobody reads the output while the test runs, and a full pipe would
    // block cupsd.
    m_daemon->setStandardOutputFile(path(QStringLiteral("log/cupsd.out")));
    // A test or demo that dies takes its cupsd along.
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon->start();
    if (!m_daemon->waitForStarted())
        return fixtureError(QStringLiteral("cupsd does not start"));

    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        // waitForFinished(0) makes QProcess notice an exit without an event loop. It returns false
        // for a process already known to have ended, hence the check of the state.
        if (m_daemon->waitForFinished(0) || m_daemon->state() == QProcess::NotRunning)
            return fixtureError(QStringLiteral("cupsd ended at start:\n%1").arg(errorLog()));
        // A connection is enough as proof, so it is closed without a request. Each attempt may
        // take up to one second.
        if (http_t *http = httpConnect2(QFile::encodeName(socketPath()).constData(), 0, nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr)) {
            httpClose(http);
            return {};
        }
        QThread::msleep(50);
    }
    // cupsd is still running here; stop() or the destructor ends it.
    return fixtureError(QStringLiteral("cupsd does not answer:\n%1").arg(errorLog()));
}

void PrivateCupsd::stop()
{
    // Makes stop() harmless before start() and when called again, so the destructor can call it in
    // any state.
    if (!m_daemon || m_daemon->state() == QProcess::NotRunning)
        return;
    // By its process id: SIGTERM lets cupsd end its jobs' programs.
    ::kill(static_cast<pid_t>(m_daemon->processId()), SIGTERM);
    if (!m_daemon->waitForFinished(10000)) {
        m_daemon->kill();
        m_daemon->waitForFinished();
    }
}

PrivateCupsd::Command PrivateCupsd::run(const QString &program, const QStringList &arguments, int timeoutMs,
                                        const std::optional<Account> &account) const
{
    Command command;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An absolute path in CUPS_SERVER makes the CUPS programs use the domain socket, where the
    // peer's credentials identify the user.
    environment.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Without a file argument lp reads standard input; the null device gives it an immediate end
    // instead of a wait.
    process.setStandardInputFile(QProcess::nullDevice());
    if (account) {
        const uid_t uid = account->uid;
        const gid_t gid = account->gid;
        process.setChildProcessModifier([uid, gid] {
            // The order matters: setgroups() and setgid() need root's rights, which setuid() gives
            // up. If any of them fails the child leaves with 126, so the program never runs with
            // more rights than asked for.
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }
    process.start(program, arguments);
    // False on a timeout, a crash or a program that could not start. The exit code means something
    // only when this is true.
    command.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!command.finished) {
        process.kill();
        process.waitForFinished();
    }
    command.exitCode = process.exitCode();
    command.output = process.readAll();
    return command;
}

std::optional<int> PrivateCupsd::print(const QString &queue, const QStringList &lpArguments, QByteArray *failure,
                                       const std::optional<Account> &account) const
{
    const Command lp = run(QStringLiteral("/usr/bin/lp"), QStringList{QStringLiteral("-d"), queue} + lpArguments, 30000, account);
    // The greedy \S+ runs to the last dash that has digits after it, so "request id is my-fax-12"
    // gives 12 even though the queue's name has a dash.
    static const QRegularExpression requestId(QStringLiteral("request id is \\S+-(\\d+)"));
    const QRegularExpressionMatch match = requestId.match(QString::fromUtf8(lp.output));
    if (lp.finished && lp.exitCode == 0 && match.hasMatch())
        return match.captured(1).toInt();
    // Written only on failure; after a success the caller's buffer is unchanged.
    if (failure)
        *failure = lp.output;
    return std::nullopt;
}

std::optional<PrivateCupsd::Printer> PrivateCupsd::printer(const QString &name) const
{
    http_t *http = httpConnect2(QFile::encodeName(socketPath()).constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http)
        return std::nullopt;
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/printers/" + name.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    // cupsDoRequest() frees the request, so only the response is deleted below.
    ipp_t *response = cupsDoRequest(http, request, "/");
    std::optional<Printer> result;
    // The successful IPP statuses are 0 to 2, the last being "conflicting". An unknown queue gives
    // an error status and so nullopt.
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
        const auto text = [response](const char *attribute) {
            // IPP_TAG_ZERO accepts any value type, as these attributes are variously URIs, texts
            // and names.
            ipp_attribute_t *found = ippFindAttribute(response, attribute, IPP_TAG_ZERO);
            return found ? QString::fromUtf8(ippGetString(found, 0, nullptr)) : QString();
        };
        const auto flag = [response](const char *attribute) {
            ipp_attribute_t *found = ippFindAttribute(response, attribute, IPP_TAG_BOOLEAN);
            // A missing attribute reads as false, also for "shared", whose default in Printer is
            // true.
            return found && ippGetBoolean(found, 0);
        };
        Printer printer;
        printer.deviceUri = text("device-uri");
        printer.info = text("printer-info");
        printer.location = text("printer-location");
        printer.errorPolicy = text("printer-error-policy");
        printer.operationPolicy = text("printer-op-policy");
        printer.shared = flag("printer-is-shared");
        printer.accepting = flag("printer-is-accepting-jobs");
        if (ipp_attribute_t *state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
            printer.state = ippGetInteger(state, 0);
        result = printer;
    }
    ippDelete(response);
    httpClose(http);
    return result;
}

int PrivateCupsd::accessLogCount(const QString &operation) const
{
    QFile file(path(QStringLiteral("log/access_log")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // localhost - root [date] "POST /admin/ HTTP/1.1" 200 1234 CUPS-Add-Modify-Printer successful-ok
    // A 401 is the scheduler's challenge, which the client answers with the same request.
    int count = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Finds the quote that closes the request. A line without quotes, like the empty piece
        // after the last newline, gives -1 and is skipped.
        const qsizetype requestEnd = line.indexOf('"', line.indexOf('"') + 1);
        if (requestEnd < 0)
            continue;
        // For the line above this gives "200", "1234", "CUPS-Add-Modify-Printer" and
        // "successful-ok", so index 0 is the HTTP status and index 2 the operation. The IPP status
        // is not looked at: an operation that failed counts as well.
        const QList<QByteArray> afterRequest = line.mid(requestEnd + 1).trimmed().split(' ');
        if (afterRequest.size() >= 3 && afterRequest.at(2) == operation.toUtf8() && afterRequest.at(0) != "401")
            ++count;
    }
    return count;
}

std::optional<PrivateCupsd::Job> PrivateCupsd::job(int id) const
{
    http_t *http = httpConnect2(QFile::encodeName(socketPath()).constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http)
        return std::nullopt;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The job id alone selects the job, so the URI names the server and no queue.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t *response = cupsDoRequest(http, request, "/");
    std::optional<Job> result;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
        // Without a state there is no result, because callers decide by it; the texts may be
        // missing and then stay empty.
        if (ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
            Job job;
            job.id = id;
            job.state = ippGetInteger(state, 0);
            if (ipp_attribute_t *message = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
                job.printerStateMessage = QString::fromUtf8(ippGetString(message, 0, nullptr));
            if (ipp_attribute_t *uuid = ippFindAttribute(response, "job-uuid", IPP_TAG_URI))
                job.uuid = QString::fromUtf8(ippGetString(uuid, 0, nullptr));
            if (ipp_attribute_t *user = ippFindAttribute(response, "job-originating-user-name", IPP_TAG_NAME))
                job.user = QString::fromUtf8(ippGetString(user, 0, nullptr));
            result = job;
        }
    }
    ippDelete(response);
    httpClose(http);
    return result;
}

// Asks about every 100 ms over a new connection, so a state that lasts only briefly can be missed;
// let `done` accept the later states too.
std::optional<PrivateCupsd::Job> PrivateCupsd::waitForJob(int id, const std::function<bool(const Job &)> &done,
                                                          std::chrono::milliseconds timeout) const
{
    QElapsedTimer waited;
    waited.start();
    std::optional<Job> last;
    // The time is checked between queries, so a slow one can overrun the timeout. A timeout of
    // zero asks nothing and gives nullopt.
    while (waited.elapsed() < timeout.count()) {
        last = job(id);
        if (last && done(*last))
            return last;
        QThread::msleep(100);
    }
    // Reached on a timeout: the job returned here did not satisfy `done`, so callers must check
    // its state. It is nullopt when the last query failed.
    return last;
}
