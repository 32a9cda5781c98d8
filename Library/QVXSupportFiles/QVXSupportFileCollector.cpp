/*
 * Translates the parameters of a support file into an ordered list of steps, then runs them one by
 * one. The constructor only builds closures; files are read and programs started when collect()
 * calls them. A step adds its data to the contents, or notes there why something is missing, so
 * one failure does not end the collection. What needs root goes through Brimsel's socket, the rest
 * runs with the user's own rights. The cancel flag is looked at between steps and is handed to the
 * programs started directly.
 */
#include "Library/QVXSupportFiles/QVXSupportFileCollector.h"

#include "Library/QVXSupportFiles/BrimselRequests.h"
#include "Library/QVXSupportFiles/QVXSupportFileKeys.h"
#include "Library/QVXSupportFiles/QVXSupportFiles.h"
#include "Platform/Localized.h"
#include "Platform/Paths.h"
#include "Platform/QVXTaskWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CoredumpctlProgram = QStringLiteral("/usr/bin/coredumpctl");
const QString CrashReportsName = QStringLiteral("crash reports.txt");
const QString ConsoleLogName = QStringLiteral("console.log");

QString text(const char *key) { return Localized::string(QLatin1String(key)); }
QString text(const char *key, const QStringList &arguments) { return Localized::format(QLatin1String(key), arguments); }

// A regular file (read with the user's own rights, so a link may lead anywhere the
// user may read), up to `most` bytes; an error names why not. A pipe or device
// never blocks the collector.
struct Read
{
    QByteArray data;
    // Empty means the file was read. Callers test this and not the data, because an empty file is
    // a valid result.
    QString problem;
    bool cut = false;
};

Read readFile(const QString &path, qsizetype most)
{
    Read read;
    // Without O_NONBLOCK, opening a pipe that has no writer would wait for one; this way the open
    // returns and the type check below turns the pipe away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.problem = QString::fromLocal8Bit(std::strerror(errno));
        return read;
    }
    struct stat info {};
    // Asked of the open descriptor, not the path, so the file checked is the very one read, even
    // if the path is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        read.problem = text("SupportFileNotARegularFile");
        return read;
    }
    QFile file;
    // From a successful open on, QFile owns the descriptor and closes it on return; after a failed
    // one it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        read.problem = file.errorString();
        return read;
    }
    read.data = file.read(most);
    // Anything left after `most` bytes marks the data as cut; a file of exactly that size is
    // whole.
    read.cut = !file.atEnd();
    return read;
}

// Standard output, then standard error, as one entry.
QByteArray outputOf(const QByteArray &standardOutput, const QByteArray &standardError)
{
    // A line break goes in only where both streams have text and the first lacks one: "a" and "b"
    // give "a\nb", while "a\n" and "b" give the same.
    if (standardError.isEmpty())
        return standardOutput;
    QByteArray output = standardOutput;
    if (!output.isEmpty() && !output.endsWith('\n'))
        output += '\n';
    return output + standardError;
}

// A file that is too long appears twice on purpose: its first 64 MiB as an entry, and its name
// among the missing with the limit as the reason. The reason for a failed read carries the full
// path, since the entry name alone does not tell the folder.
void addRead(QVXSupportFileContents &contents, const QString &name, const QString &path)
{
    const Read read = readFile(path, QVXSupportFileCollector::MostFileBytes);
    if (!read.problem.isEmpty()) {
        contents.notCollected(name, QStringLiteral("%1: %2").arg(path, read.problem));
        return;
    }
    contents.add(name, read.data);
    if (read.cut)
        contents.notCollected(name, text("SupportFileCut", {QString::number(QVXSupportFileCollector::MostFileBytes / (1024 * 1024))}));
}

// The resource the suite ships under that name, in the user's language.
QByteArray resource(const QString &name)
{
    // English is the fallback when the user's language lacks the resource. If neither opens, the
    // null array returned is what the step in addGenericFile() tests for.
    for (const QString &language : {Localized::language(), QStringLiteral("en")}) {
        QFile file(QStringLiteral(":/supportfiles/%1.lproj/%2").arg(language, name));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

} // namespace

QVXSupportFileCollector::QVXSupportFileCollector(const QVariantMap &parameters) : QVXSupportFileCollector(parameters, Options{}) {}

// The order of the blocks below is the order of the steps, and so of the progress shown. A key
// that is absent gives an empty list and adds no step. The options are stored first because the
// add functions read them.
QVXSupportFileCollector::QVXSupportFileCollector(const QVariantMap &parameters, Options options) : m_options(std::move(options))
{
    for (const QString &file : parameters.value(QVXGenericFilesKey).toStringList())
        addGenericFile(file);
    for (const QVariant &command : parameters.value(QVXCommandsKey).toList())
        addCommand(command.toMap());
    for (const QString &name : parameters.value(QVXSystemPreferencesKey).toStringList()) {
        // The name is joined to a folder path below, so one that is not a plain component is
        // dropped, with neither a step nor a note.
        if (!Paths::isPlainComponent(name))
            continue;
        // Captured by value: the step runs in collect(), long after this loop variable is gone.
        m_steps.append({name, [name](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                            addRead(contents, name, Paths::hostDefaultsFolder() + QLatin1Char('/') + name);
                        }});
    }
    for (const QString &domain : parameters.value(QVXUserPreferencesKey).toStringList()) {
        const QString name = domain + QStringLiteral(".plist");
        // Checked with the suffix on, since this full name is both the file read and the entry
        // written: "parlovo" gives "parlovo.plist".
        if (!Paths::isPlainComponent(name))
            continue;
        m_steps.append({name, [name](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                            addRead(contents, name, Paths::userConfigFolder() + QLatin1Char('/') + name);
                        }});
    }
    for (const QString &log : parameters.value(QVXUnixLogsKey).toStringList())
        addUnixLog(log);
    // Both lists go into one step, as a single coredumpctl call takes all the program names.
    const QStringList crashing = parameters.value(QVXSystemCrashlogsKey).toStringList()
        + parameters.value(QVXUserCrashlogsKey).toStringList();
    // Without names coredumpctl would list the crashes of all programs, so an empty list must not
    // reach it.
    if (!crashing.isEmpty())
        addCrashReports(crashing);
    // Nothing is searched for here; the step just records in the contents that such reports do not
    // exist, so that the request is answered.
    if (!parameters.value(QVXHangLogsKey).toStringList().isEmpty()) {
        m_steps.append({text("SupportFileHangReports"), [](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                            contents.notCollected(text("SupportFileHangReports"), text("SupportFileNoHangReports"));
                        }});
    }
    if (parameters.value(QVXConsoleLogKey).toBool())
        addConsoleLog();
}

// Called while the steps are built; they keep the resulting string and do not look at the options
// again.
QString QVXSupportFileCollector::toolSocket() const
{
    return m_options.toolSocket.isEmpty() ? Paths::brimselSocket() : m_options.toolSocket;
}

void QVXSupportFileCollector::addGenericFile(const QString &file)
{
    // An absolute path names a file on disk, whose last component becomes the entry name. A
    // relative one names a resource shipped with the suite.
    if (QDir::isAbsolutePath(file)) {
        const QString name = QFileInfo(file).fileName();
        m_steps.append({name, [name, file](QVXSupportFileContents &contents, const std::atomic<bool> &) { addRead(contents, name, file); }});
        return;
    }
    if (!Paths::isPlainComponent(file))
        return;
    m_steps.append({file, [file](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                        const QByteArray data = resource(file);
                        if (data.isNull())
                            contents.notCollected(file, text("SupportFileNoResource"));
                        else
                            contents.add(file, data);
                    }});
}

void QVXSupportFileCollector::addCommand(const QVariantMap &command)
{
    const QString program = command.value(QVXCommandKey).toString();
    const QStringList arguments = command.value(QVXArgumentsKey).toStringList();
    QString name = command.value(QVXOutputNameKey).toString();
    // "/usr/bin/lpstat" without an output name is stored as "lpstat.txt".
    if (name.isEmpty())
        name = QFileInfo(program).fileName() + QStringLiteral(".txt");
    // A program must be named by its full path, so no search path decides what runs. A command
    // that fails either test is dropped without a note.
    if (!QDir::isAbsolutePath(program) || !Paths::isPlainComponent(name))
        return;
    // Text for the progress display, such as "lpstat -t"; the program itself gets its arguments as
    // a separate list.
    const QString what = (QStringList{QFileInfo(program).fileName()} + arguments).join(QLatin1Char(' '));
    // Brimsel runs this one. The step uses neither the cancel flag nor commandTime, so a cancel
    // takes effect after execute() has returned.
    if (command.value(QVXPrivilegedKey).toBool()) {
        const QString socket = toolSocket();
        m_steps.append({what, [name, program, arguments, socket](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                            const Result<QVXSupportFiles::Execution> run = QVXSupportFiles::execute(program, arguments, socket);
                            if (!run.ok())
                                contents.notCollected(name, run.error().localizedDescription());
                            else
                                contents.add(name, outputOf(run->standardOutput, run->standardError));
                        }});
        return;
    }
    const std::chrono::milliseconds time = m_options.commandTime;
    m_steps.append({what, [name, program, arguments, time](QVXSupportFileContents &contents, const std::atomic<bool> &cancelled) {
                        QVXTaskWrapper::Options options;
                        options.timeout = time;
                        options.mostOutputBytes = MostOutputBytes;
                        // The wrapper gets a pointer to the caller's flag, which outlives this
                        // blocking call because collect() holds a reference to it.
                        options.stop = &cancelled;
                        const QVXTaskResult run = QVXTaskWrapper::run(program, arguments, options);
                        if (!run.started) {
                            contents.notCollected(name, QStringLiteral("%1: %2").arg(program, run.whyNotStarted));
                            return;
                        }
                        // Stopped by a cancel: the partial output is dropped without a note, and
                        // collect() ends before its next step.
                        if (run.stopped)
                            return;
                        // Output is kept even from a run that was late or cut; the note below then
                        // explains why it is incomplete. A run that was both is listed as late
                        // only. With the default time the text says 60000 / 1000 = 60 seconds.
                        contents.add(name, outputOf(run.standardOutput, run.standardError));
                        if (run.timedOut)
                            contents.notCollected(name, text("SupportFileCommandLate", {QString::number(time.count() / 1000)}));
                        else if (run.outputCut)
                            contents.notCollected(name, text("SupportFileCut", {QString::number(MostOutputBytes / (1024 * 1024))}));
                    }});
}

void QVXSupportFileCollector::addUnixLog(const QString &name)
{
    const QString socket = toolSocket();
    // Two log names are known; another one adds no step.
    if (name == QVXCupsLogsName) {
        m_steps.append({text("SupportFileCupsLogs"), [socket](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                            // Brimsel copies them, as this user's own files, into a folder of this user's alone.
                            QTemporaryDir folder(Paths::temporaryFolder() + QStringLiteral("/parlovo-support-XXXXXX"));
                            // The folder and the copies in it are deleted when this object goes
                            // out of scope, so the files have to be read before the step returns.
                            if (!folder.isValid()) {
                                contents.notCollected(QVXCupsLogsName, folder.errorString());
                                return;
                            }
                            const VoidResult copied = QVXSupportFiles::copyFiles(Paths::cupsLogFolder(), {QStringLiteral("*")},
                                                                                folder.path(), socket);
                            if (!copied.ok()) {
                                contents.notCollected(QVXCupsLogsName, copied.error().localizedDescription());
                                return;
                            }
                            // Hidden files are included, subfolders are not, and sorting by name
                            // keeps the entries in a steady order.
                            const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
                            // A copy can succeed and still bring nothing; the note tells that
                            // apart from a step that never ran. The loop below then has nothing to
                            // do.
                            if (files.isEmpty())
                                contents.notCollected(QVXCupsLogsName, text("SupportFileNoCupsLogs", {Paths::cupsLogFolder()}));
                            // The prefix puts the logs in a subfolder of the archive and keeps
                            // them apart from other entries of the same file name.
                            for (const QString &file : files)
                                addRead(contents, QVXCupsLogsName + QLatin1Char('/') + file, folder.filePath(file));
                        }});
    } else if (name == QVXSystemLogName) {
        m_steps.append({text("SupportFileJournal"), [socket](QVXSupportFileContents &contents, const std::atomic<bool> &) {
                            // Program and arguments come from BrimselRequests because Brimsel's
                            // caller must name them exactly as given there.
                            const Result<QVXSupportFiles::Execution> run = QVXSupportFiles::execute(
                                BrimselRequests::journalProgram(), BrimselRequests::journalArguments(), socket);
                            if (!run.ok())
                                contents.notCollected(QVXSystemLogName, run.error().localizedDescription());
                            else
                                contents.add(QVXSystemLogName, outputOf(run->standardOutput, run->standardError));
                        }});
    }
}

void QVXSupportFileCollector::addCrashReports(const QStringList &programs)
{
    const std::chrono::milliseconds time = m_options.commandTime;
    m_steps.append({text("SupportFileCrashReports"), [programs, time](QVXSupportFileContents &contents, const std::atomic<bool> &cancelled) {
                        // coredumpctl is not installed on every system, so its absence is noted as
                        // a reason of its own and not as a failed start.
                        if (!QFileInfo(CoredumpctlProgram).isExecutable()) {
                            contents.notCollected(CrashReportsName, text("SupportFileNoCoredumps"));
                            return;
                        }
                        QVXTaskWrapper::Options options;
                        options.timeout = time;
                        options.stop = &cancelled;
                        // The exit status is not looked at. What coredumpctl says on standard
                        // error, such as that it found no dumps, becomes part of the entry.
                        const QVXTaskResult run = QVXTaskWrapper::run(
                            CoredumpctlProgram, QStringList{QStringLiteral("list"), QStringLiteral("--no-pager")} + programs, options);
                        if (!run.started)
                            contents.notCollected(CrashReportsName, run.whyNotStarted);
                        else if (!run.stopped)
                            contents.add(CrashReportsName, outputOf(run.standardOutput, run.standardError));
                    }});
}

void QVXSupportFileCollector::addConsoleLog()
{
    const std::chrono::milliseconds time = m_options.commandTime;
    m_steps.append({text("SupportFileConsoleLog"), [time](QVXSupportFileContents &contents, const std::atomic<bool> &cancelled) {
                        // This user's own lines of the application, as the user may read them.
                        QVXTaskWrapper::Options options;
                        options.timeout = time;
                        options.mostOutputBytes = MostOutputBytes;
                        options.stop = &cancelled;
                        // journalctl requires matches on different fields to hold together, so for
                        // user 1000 these are the lines with _UID=1000 that also carry the
                        // identifier "parlovo". It is started directly, without Brimsel, and so
                        // shows what this user may read.
                        const QVXTaskResult run = QVXTaskWrapper::run(
                            BrimselRequests::journalProgram(),
                            {QStringLiteral("--no-pager"), QStringLiteral("--output=short-iso"), QStringLiteral("--lines=20000"),
                             QStringLiteral("_UID=%1").arg(::getuid()), QStringLiteral("SYSLOG_IDENTIFIER=parlovo")},
                            options);
                        if (!run.started)
                            contents.notCollected(ConsoleLogName, run.whyNotStarted);
                        else if (!run.stopped)
                            contents.add(ConsoleLogName, outputOf(run.standardOutput, run.standardError));
                    }});
}

// The position of a text in this list is the number that collect() passes to `progress`.
QStringList QVXSupportFileCollector::steps() const
{
    QStringList steps;
    for (const Step &step : m_steps)
        steps.append(step.what);
    return steps;
}

void QVXSupportFileCollector::collect(QVXSupportFileContents &contents, const std::atomic<bool> &cancelled,
                                      const Progress &progress) const
{
    for (int index = 0; index < m_steps.size(); ++index) {
        // A step under way may end early by itself through the same flag. What earlier steps added
        // stays in the contents, so after a cancel the caller holds a partial collection.
        if (cancelled)
            return;
        // The default argument is an empty function, and calling that would throw.
        if (progress)
            progress(index, m_steps.at(index).what);
        m_steps.at(index).run(contents, cancelled);
    }
}
