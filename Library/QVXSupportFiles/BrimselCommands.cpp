/*
 * Carries out Brimsel's commands. The table from commands() ties each name to a right, a prompt, a
 * check of the request's keys and a procedure. The procedures open folders first and then reach
 * files by name relative to the open descriptor, so what was checked is what gets used. A request
 * outside the permitted folders or programs ends in refuse, while trouble with a single file is
 * only logged and the work goes on with a result of 0.
 */
#include "Library/QVXSupportFiles/BrimselCommands.h"

#include "Library/QVXSupportFiles/BrimselPrograms.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Brimsel {
namespace {

using BackendFiles::FileDescriptor;
using namespace BrimselRequests;

// Folders the deeper ones of which a walk leaves alone: a bound on open descriptors.
constexpr int DeepestFolder = 64;
// Compared with the file's size before a buffer of that size is allocated.
constexpr qint64 MostConfigurationBytes = 1024 * 1024;
// When this runs out, BrimselPrograms::run kills the restart program, which then counts as status
// 137 (128 + SIGKILL's 9).
constexpr std::chrono::seconds RestartTime{60};

// A folder the copy commands may read from; faxLogsOnly narrows it to the names isFaxLogName
// accepts.
struct Source
{
    QString folder;
    bool faxLogsOnly = false;
};

// The whole list of permitted sources: a folder added here becomes readable through both copy
// commands. Only the shared fax folder is narrowed to its logs.
QList<Source> sources()
{
    return {{Paths::cupsLogFolder(), false}, {Paths::sharedFaxFolder(), true}, {Paths::hostDefaultsFolder(), false}};
}

// The fax log and its earlier generations: "wexmurefax.log", "wexmurefax.log.0", …
bool isFaxLogName(const QString &name)
{
    static const QString log = QStringLiteral("wexmurefax.log");
    if (name == log)
        return true;
    // Skips the name and the dot: "wexmurefax.log.12" leaves "12". "wexmurefax.log." leaves
    // nothing and needs the isEmpty test, since all_of holds for an empty range;
    // "wexmurefax.log.1.gz" fails on its second dot.
    const QString generation = name.mid(log.size() + 1);
    return name.startsWith(log + QLatin1Char('.')) && !generation.isEmpty()
        && std::all_of(generation.cbegin(), generation.cend(), [](QChar c) { return c.isDigit(); });
}

// Compares the text as sent, without cleaning the path, so a listed folder with a slash added at
// its end is not found.
std::optional<Source> sourceAt(const QString &folder)
{
    for (const Source &source : sources()) {
        if (source.folder == folder)
            return source;
    }
    return std::nullopt;
}

// Both copy commands put a name through this before copyFile opens it in the source folder.
bool takes(const Source &source, const QString &name)
{
    return Paths::isPlainComponent(name) && (!source.faxLogsOnly || isFaxLogName(name));
}

// Logs the reason, puts it in the reply and returns the result code, so a procedure can end with
// `return refuse(...)`.
int refuse(QVXHelperToolCall &call, const QString &why)
{
    Log::error(ToolName, QStringLiteral("%1 refused: %2").arg(call.request.value(QVXHelperToolCommandKey).toString(), why));
    call.error = why;
    return QVXHelperToolConfined;
}

// Goes to the log only: the command's result stays 0, and the reply does not say which files are
// absent.
void notCopied(const QString &path)
{
    Log::error(ToolName, QStringLiteral("%1 not copied with privileges.").arg(Log::escaped(path)));
}

// The folder at `path`, only when it is a real folder (no link) owned by `caller`.
Result<FileDescriptor> openCallersFolder(const QString &path, uid_t caller, struct stat &info)
{
    Result<FileDescriptor> folder = BackendFiles::openFolder(path);
    if (!folder.ok())
        return folder.error();
    // Looks at the opened descriptor rather than the path, so a folder swapped in later under the
    // same name changes nothing. `info` also serves the callers afterwards, as the owner and group
    // to hand out.
    if (::fstat(folder->get(), &info) != 0 || info.st_uid != caller)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, QStringLiteral("%1 is not the caller's").arg(path));
    return folder;
}

// The limit matters for a file that grows after copyFile has checked its size: copying stops at
// `most` bytes, and the shortened copy still counts as a success.
VoidResult copyBounded(int from, int to, qint64 most)
{
    char buffer[65536];
    qint64 copied = 0;
    while (copied < most) {
        // The last read shrinks to what the limit leaves: with a limit of 100000, the first asks
        // for 65536 bytes and the second for at most 34464.
        const ssize_t got = ::read(from, buffer, size_t(std::min<qint64>(sizeof buffer, most - copied)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return posixError(errno, QStringLiteral("cannot read"));
        if (got == 0)
            break;
        // A write may take only part of the buffer, so the rest is offered again before the next
        // read.
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(to, buffer + written, size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return posixError(errno, QStringLiteral("cannot write"));
            written += n;
        }
        copied += got;
    }
    return {};
}

// Copies the regular file `name` of one folder into a new file of the other, given to owner and group.
bool copyFile(int sourceFolder, const QString &name, int destinationFolder, const struct stat &destination)
{
    const QByteArray native = QFile::encodeName(name);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is checked on
    // the descriptor afterwards, and the flag is cleared once the file is known to be a regular
    // one.
    const FileDescriptor from(::openat(sourceFolder, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!from.isValid() || ::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MostCopyBytes)
        return false;
    ::fcntl(from.get(), F_SETFL, ::fcntl(from.get(), F_GETFL) & ~O_NONBLOCK);
    // With O_EXCL an existing file or link of that name makes the open fail, so nothing of the
    // caller's is overwritten.
    FileDescriptor to(::openat(destinationFolder, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.isValid())
        return false;
    // The file is handed over before any content goes in. It is closed here rather than by the
    // destructor because a delayed write error may show only in close's result.
    const bool copied = ::fchown(to.get(), destination.st_uid, destination.st_gid) == 0
        && copyBounded(from.get(), to.get(), MostCopyBytes).ok() && ::close(to.release()) == 0;
    // Removes only a file created above: when the name was already taken, the function has
    // returned before this point.
    if (!copied)
        ::unlinkat(destinationFolder, native.constData(), 0);
    return copied;
}

// The names in a folder, sorted; "." and ".." left out.
QStringList entriesOf(int folder)
{
    QStringList names;
    // closedir closes the descriptor that fdopendir was given, so a duplicate is handed over and
    // the caller's stays open. The two share one read position: a second listing of the same open
    // folder would start at its end.
    DIR *listing = ::fdopendir(::dup(folder));
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(listing);
    // Makes the order of work and of log lines independent of the file system's order.
    names.sort();
    return names;
}

// Source and destination are both settled before the first file is opened. The patterns select
// among the names found, and the source's own rule then has the last word.
int doCopy(QVXHelperToolCall &call)
{
    const std::optional<Source> source = sourceAt(call.request.value(SourceFolderKey).toString());
    if (!source)
        return refuse(call, QStringLiteral("%1 holds no support files").arg(Log::escaped(call.request.value(SourceFolderKey).toString())));
    struct stat destinationInfo {};
    const Result<FileDescriptor> destination =
        openCallersFolder(call.request.value(DestinationFolderKey).toString(), call.peer.uid, destinationInfo);
    if (!destination.ok())
        return refuse(call, destination.error().localizedDescription());
    const Result<FileDescriptor> folder = BackendFiles::openFolder(source->folder);
    // A source folder that cannot be opened is no refusal: the reason is logged and the command
    // succeeds with nothing copied.
    if (!folder.ok()) {
        Log::error(ToolName, folder.error().localizedDescription());
        return 0;
    }
    const QStringList patterns = call.request.value(FileListKey).toStringList();
    const bool partOfName = call.request.value(PrefixKey).toBool();
    for (const QString &name : entriesOf(folder->get())) {
        // An empty pattern list matches no name, so nothing is copied.
        const bool wanted = std::any_of(patterns.cbegin(), patterns.cend(),
                                        [&](const QString &pattern) { return patternMatches(pattern, name, partOfName); });
        // The order of the tests matters: a name that takes() rejects is passed over silently and
        // never reaches copyFile. In the fax folder the pattern "wexmurefax*" fits
        // "wexmurefax.log.0" and "wexmurefax.conf", but only the first is copied.
        if (wanted && takes(*source, name) && !copyFile(folder->get(), name, destination->get(), destinationInfo))
            notCopied(source->folder + QLatin1Char('/') + name);
    }
    return 0;
}

// Runs over the list twice, so that one path outside the sources refuses the request before
// anything has been copied.
int doCopyList(QVXHelperToolCall &call)
{
    struct stat destinationInfo {};
    const Result<FileDescriptor> destination =
        openCallersFolder(call.request.value(DestinationFolderKey).toString(), call.peer.uid, destinationInfo);
    if (!destination.ok())
        return refuse(call, destination.error().localizedDescription());
    const QStringList paths = call.request.value(FileListKey).toStringList();
    for (const QString &path : paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // "/a/b.log" splits into "/a" and "b.log". Without a slash the index is -1 and left()
        // returns the whole text, which is why `slash < 0` is tested as well.
        const std::optional<Source> source = sourceAt(path.left(slash));
        if (slash < 0 || !source || !takes(*source, path.mid(slash + 1)))
            return refuse(call, QStringLiteral("%1 is no support file").arg(Log::escaped(path)));
    }
    for (const QString &path : paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const Result<FileDescriptor> folder = BackendFiles::openFolder(path.left(slash));
        if (!folder.ok() || !copyFile(folder->get(), path.mid(slash + 1), destination->get(), destinationInfo))
            notCopied(path);
    }
    return 0;
}

// The request only picks an entry of programs(); it cannot add an argument, leave one out or
// change their order.
int doExecute(QVXHelperToolCall &call)
{
    const QVariantMap execute = call.request.value(ExecuteKey).toMap();
    const Program asked{execute.value(ExecuteProgramKey).toString(), execute.value(ExecuteArgumentsKey).toStringList()};
    const QList<Program> table = programs();
    const bool listed = std::any_of(table.cbegin(), table.cend(), [&](const Program &program) {
        return program.program == asked.program && program.arguments == asked.arguments;
    });
    if (!listed)
        return refuse(call, QStringLiteral("%1, with the arguments given, is not among the programs Brimsel runs")
                                .arg(Log::escaped(asked.program)));
    const BrimselProgramRun run = BrimselPrograms::run(asked.program, asked.arguments);
    const QString name = QFileInfo(asked.program).fileName();
    // 127 goes out both as the command's result and as the exit status. A program that did start
    // gives the result 0 whatever it returned, so a caller has to read ExitStatusKey to learn how
    // it went.
    if (!run.started) {
        Log::error(ToolName, QStringLiteral("%1 could not be started: %2").arg(name, run.whyNotStarted));
        call.error = QStringLiteral("%1 could not be started: %2").arg(name, run.whyNotStarted);
        call.response.insert(ExitStatusKey, 127);
        return 127;
    }
    if (run.status != 0)
        Log::error(ToolName, QStringLiteral("%1 returned %2.").arg(name).arg(run.status));
    call.response.insert(ExitStatusKey, run.status);
    call.response.insert(StandardOutputKey, run.output);
    call.response.insert(StandardErrorKey, run.errorOutput);
    return 0;
}

// Gives everything below `folder` (open) the owner and group, on the file system `device` only.
void changeBelow(int folder, const QString &below, dev_t device, uid_t owner, gid_t group, int depth)
{
    for (const QString &name : entriesOf(folder)) {
        // Used for log lines and deeper calls only; the system calls take the bare name relative
        // to the open folder.
        const QString relative = below.isEmpty() ? name : below + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(name);
        struct stat info {};
        // A file linked in from elsewhere (more than one name) may be a system file: it keeps its owner.
        if (::fstatat(folder, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != device
            || (!S_ISDIR(info.st_mode) && info.st_nlink > 1)
            || ::fchownat(folder, native.constData(), owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
            // Reached when the entry has vanished, lies on another file system, has further hard
            // links or refuses the new owner. Its siblings are still handled.
            Log::error(ToolName, QStringLiteral("could not modify %1.").arg(Log::escaped(relative)));
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            continue;
        // If the name has become a link or a plain file since fstatat looked at it, this open
        // fails and the walk does not go in.
        const FileDescriptor inner(::openat(folder, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Each level keeps a descriptor open while the deeper ones are walked. The top folder has
        // depth 0; subfolders found at depth 64 get the new owner themselves, but nothing inside
        // them does.
        if (!inner.isValid() || depth >= DeepestFolder) {
            Log::error(ToolName, QStringLiteral("could not modify %1.").arg(Log::escaped(relative)));
            continue;
        }
        changeBelow(inner.get(), relative, device, owner, group, depth + 1);
    }
}

int doChangeFileOwner(QVXHelperToolCall &call)
{
    struct stat info {};
    const Result<FileDescriptor> folder =
        openCallersFolder(call.request.value(DestinationFolderKey).toString(), call.peer.uid, info);
    if (!folder.ok())
        return refuse(call, folder.error().localizedDescription());
    // openCallersFolder has made sure that st_uid is the caller; the group is the folder's, which
    // need not be the caller's own. Entries left unchanged appear in the log, not in the result.
    changeBelow(folder->get(), {}, info.st_dev, info.st_uid, info.st_gid, 0);
    return 0;
}

// The line that sets the log level: the first whose first word is LogLevel; a
// line whose first non-blank character is "#" is a comment. -1 when none.
qsizetype logLevelLine(const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // simplified() strips the ends, a "\r" included, and joins runs of blanks: "  loglevel
        // info\r" gives "loglevel" and "info". A blank line still splits into one empty word, so
        // first() is valid.
        const QStringList words = lines.at(i).simplified().split(QLatin1Char(' '));
        if (words.first().compare(QLatin1String("LogLevel"), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A configuration that cannot be read counts as nothing to do: the result is 0 and no restart
// follows.
int confNotLoaded()
{
    Log::error(ToolName, QStringLiteral("conf not loaded."));
    return 0;
}

// Reads the configuration, changes one line, puts a complete new file in place of the old one and
// only then restarts the printing system. When the level already is as wanted, or no line sets it,
// neither the file nor the service is touched.
int doSwitchCupsDebugging(QVXHelperToolCall &call)
{
    const QString path = Paths::cupsConfigFile();
    const Result<FileDescriptor> folder = BackendFiles::openFolder(QFileInfo(path).path());
    if (!folder.ok())
        return confNotLoaded();
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const FileDescriptor file(::openat(folder->get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MostConfigurationBytes)
        return confNotLoaded();
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    // A file that has shrunk since fstat gives a shorter count and is left alone, so a partly read
    // configuration is never written back.
    if (::pread(file.get(), bytes.data(), size_t(bytes.size()), 0) != bytes.size())
        return confNotLoaded();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // Bytes that are not UTF-8 would come back from toUtf8 as replacement characters and damage
    // lines that have nothing to do with the log level.
    if (utf8.hasError())
        return confNotLoaded();

    // Splitting and joining at the same character gives back the other lines unchanged, with the
    // final newline: "a\n" becomes "a" and "", then "a\n" again.
    QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype setting = logLevelLine(lines);
    if (setting < 0)
        return 0;
    const bool wanted = call.request.value(CupsDebuggingKey).toBool();
    // Also true for "LogLevel debug2": switching on leaves that line alone, switching off replaces
    // it.
    const bool debugging = lines.at(setting).contains(QLatin1String("debug"));
    if (wanted == debugging)
        return 0;
    // The "\r" of a CRLF file is kept, while the line's indentation is not. The earlier level is
    // not remembered either: "warn" switched on and off again ends as "info".
    const QString ending = lines.at(setting).endsWith(QLatin1Char('\r')) ? QStringLiteral("\r") : QString();
    lines[setting] = (wanted ? QStringLiteral("LogLevel debug") : QStringLiteral("LogLevel info")) + ending;

    // A new file beside the old one, given the old one's owner, group and mode, then renamed over it.
    QByteArray temporaryName;
    // In the same folder because a rename replaces a file in one step only within one file system.
    Result<FileDescriptor> temporary = BackendFiles::createHiddenFileAt(folder->get(), name + '.', 0600, temporaryName);
    const QByteArray changed = lines.join(QLatin1Char('\n')).toUtf8();
    int failure = temporary.ok() ? 0 : temporary.error().code();
    // The steps stop at the first failure, and the rename comes last, so the configuration's name
    // leads to the whole old file or the whole new one. The owner is set before the mode because
    // changing the owner can clear mode bits; 07777 drops the file type from st_mode.
    if (!failure && (::write(temporary->get(), changed.constData(), size_t(changed.size())) != changed.size()
                     || ::fchown(temporary->get(), info.st_uid, info.st_gid) != 0 || ::fchmod(temporary->get(), info.st_mode & 07777) != 0
                     || ::fsync(temporary->get()) != 0
                     || ::renameat(folder->get(), temporaryName.constData(), folder->get(), name.constData()) != 0))
        failure = errno ? errno : EIO;
    // The old configuration is still in place here, so removing the temporary file is all the
    // clean-up needed.
    if (failure) {
        if (temporary.ok())
            ::unlinkat(folder->get(), temporaryName.constData(), 0);
        Log::error(ToolName, QStringLiteral("writing conf file failed with error %1").arg(failure));
        return failure;
    }

    const QString restart = qEnvironmentVariable("PARLOVO_CUPS_RESTART");
    const BrimselProgramRun run = restart.isEmpty()
        ? BrimselPrograms::run(QStringLiteral("/usr/bin/systemctl"), {QStringLiteral("try-restart"), QStringLiteral("cups.service")},
                               BrimselPrograms::MostOutputBytes, RestartTime)
        : BrimselPrograms::run(restart, {}, BrimselPrograms::MostOutputBytes, RestartTime);
    // The edited configuration stays even when the restart fails; the status then becomes the
    // command's result, with 127 for a program that did not start.
    const int status = run.started ? run.status : 127;
    if (status != 0) {
        Log::error(ToolName, QStringLiteral("restarting PrintServices failed with error %1").arg(status));
        call.error = QStringLiteral("the printing system was not restarted (status %1)").arg(status);
    }
    return status;
}

// Like the other checks, returns an empty string when the request is in order and otherwise says
// what is wrong.
QString copyCheck(const QVariantMap &request)
{
    using namespace QVXHelperTool;
    return firstProblem({requireStringArray(request, FileListKey), requireString(request, SourceFolderKey),
                         requireString(request, DestinationFolderKey), requireBoolean(request, PrefixKey)});
}

QString copyListCheck(const QVariantMap &request)
{
    using namespace QVXHelperTool;
    return firstProblem({requireStringArray(request, FileListKey), requireString(request, DestinationFolderKey)});
}

QString executeCheck(const QVariantMap &request)
{
    using namespace QVXHelperTool;
    // Comes first because toMap() turns a value of another type into an empty map, and the error
    // would then blame the fields inside it.
    if (const QString problem = requireDictionary(request, ExecuteKey); !problem.isEmpty())
        return problem;
    const QVariantMap execute = request.value(ExecuteKey).toMap();
    return firstProblem({requireString(execute, ExecuteProgramKey), requireStringArray(execute, ExecuteArgumentsKey)});
}

} // namespace

// An entry added here can be run by Execute at once, but only with exactly these arguments.
QList<Program> programs()
{
    return {
        {backendProgram(), backendArguments()},
        {journalProgram(), journalArguments()},
    };
}

bool patternMatches(const QString &pattern, const QString &name, bool partOfName)
{
    const QString p = pattern.toCaseFolded();
    const QString n = name.toCaseFolded();
    // Here "*" and "?" are ordinary characters, and an empty pattern fits every name.
    if (partOfName)
        return n.contains(p);
    // Wildcards, with the last "*" remembered to go back to.
    qsizetype i = 0, j = 0, star = -1, resume = 0;
    // i walks the pattern, j the name. For "a*c" and "abcc", "a" fits, the star first takes
    // nothing, then "b"; "c" fits but a "c" is left over, so the star takes "bc" and the last "c"
    // ends the match.
    while (j < n.size()) {
        if (i < p.size() && (p.at(i) == QLatin1Char('?') || (p.at(i) != QLatin1Char('*') && p.at(i) == n.at(j)))) {
            ++i;
            ++j;
        } else if (i < p.size() && p.at(i) == QLatin1Char('*')) {
            star = i++;
            resume = j;
        } else if (star >= 0) {
            // The last star takes one more character and matching resumes right behind it. Earlier
            // stars need no second try, as the last one can take up whatever they leave.
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end may stand for nothing: "a*" fits "a".
    while (i < p.size() && p.at(i) == QLatin1Char('*'))
        ++i;
    return i == p.size();
}

// Each row holds name, right, prompt, check and procedure; the version command needs only the
// first and the last. A check should cover every key its procedure reads, because the procedures
// take a missing value as empty or false without noticing.
QList<QVXHelperToolCommand> commands()
{
    const QString right = QVXHelperToolRights::SupportFilesRight;
    const QString prompt = QStringLiteral("InstallPrompt");
    return {
        {VersionCommand, {}, {}, {},
         [](QVXHelperToolCall &call) {
             call.response.insert(QVXHelperToolVersionKey, QVXHelperToolVersion);
             return 0;
         }},
        {CopyCommand, right, prompt, copyCheck, doCopy},
        {CopyListCommand, right, prompt, copyListCheck, doCopyList},
        {ExecuteCommand, right, prompt, executeCheck, doExecute},
        {ChangeFileOwnerCommand, right, prompt,
         [](const QVariantMap &request) { return QVXHelperTool::requireString(request, DestinationFolderKey); }, doChangeFileOwner},
        {SwitchCupsDebuggingCommand, right, prompt,
         [](const QVariantMap &request) { return QVXHelperTool::requireBoolean(request, CupsDebuggingKey); }, doSwitchCupsDebugging},
    };
}

} // namespace Brimsel
