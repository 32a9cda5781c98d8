/*
 * Takes one request from a connected socket, decides whether it may run, runs it and replies. main
 * finds the descriptor; serve asks the kernel who is calling, reads the request, has answer work
 * out the reply, sends it, closes the connection and only then runs any work left for later.
 * answer keeps a fixed order of command name, field check, right and procedure, so a procedure can
 * rely on all the earlier steps. The require functions return an empty string for a fit field,
 * which makes them easy to chain in a command's check.
 */
#include "Library/QVXHelperTool/QVXHelperTool.h"

#include "Library/QVXHelperTool/QVXHelperToolFrame.h"
#include "Platform/Authorization/Authorization.h"
#include "Platform/Log.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QVXHelperTool {
namespace {

// systemd hands the first passed descriptor over as fd 3.
constexpr int FirstPassedDescriptor = 3;
// Bounds how long a caller that does not read its reply can hold up the work that follows it.
constexpr std::chrono::seconds ReplyTime{10};
// A little less than the caller waits, so a slow prompt still gets its reply.
constexpr std::chrono::seconds AuthorizationTime{110};

// Has the same shape as an ordinary reply, so the client reads both in one way.
QVariantMap refusal(int code, const QString &why)
{
    return {{QVXHelperToolResultKey, code}, {QVXHelperToolResponseKey, QVariantMap()}, {QVXHelperToolErrorKey, why}};
}

// Called only for a decision that does not hold. Authorized or an unknown value still ends in a
// refusal code, never in success.
int refusalFor(Authorization::Answer answer)
{
    switch (answer) {
    case Authorization::Answer::Authorized:
        break;
    case Authorization::Answer::NotAuthorized:
        return QVXHelperToolRightRefused;
    case Authorization::Answer::Dismissed:
        return QVXHelperToolPromptDismissed;
    case Authorization::Answer::Unavailable:
        return QVXHelperToolAuthorityUnavailable;
    }
    return QVXHelperToolAuthorityUnavailable;
}

// Fields are checked before the right, so a malformed request does not make the user see a prompt.
// Early returns leave afterReply empty.
QVariantMap answer(const QString &toolName, const QList<QVXHelperToolCommand> &commands, const QVariantMap &request,
                   const QVXHelperToolPeer &peer, std::function<void()> &afterReply)
{
    const QVariant name = request.value(QVXHelperToolCommandKey);
    // Tests the stored type because toString would also turn a number into text; a missing key
    // gives an invalid variant and fails too.
    if (name.typeId() != QMetaType::QString)
        return refusal(QVXHelperToolRequestMalformed, QStringLiteral("the request names no command"));
    const auto command = std::find_if(commands.cbegin(), commands.cend(),
                                      [&](const QVXHelperToolCommand &candidate) { return candidate.name == name.toString(); });
    if (command == commands.cend()) {
        // The unknown name is the caller's own text and is left out of the log.
        Log::error(toolName, QStringLiteral("a request named no command of this tool"));
        return refusal(QVXHelperToolCommandUnknown, QStringLiteral("this tool has no such command"));
    }
    if (command->check) {
        if (const QString problem = command->check(request); !problem.isEmpty()) {
            Log::error(toolName, QStringLiteral("%1 refused: %2").arg(command->name, problem));
            return refusal(QVXHelperToolRequestMalformed, problem);
        }
    }
    if (!command->right.isEmpty()) {
        // No subject means that the process is gone; that is refused as Unavailable without asking
        // polkit.
        const std::optional<Authorization::Subject> subject = Authorization::Subject::ofProcess(peer.pid, peer.uid);
        const Authorization::Decision decision = subject
            ? Authorization::check(QVXHelperToolRights::polkitAction(command->right), *subject,
                                   Authorization::Interaction::Allowed, AuthorizationTime)
            : Authorization::Decision{Authorization::Answer::Unavailable, QStringLiteral("the caller has ended")};
        if (!decision.held()) {
            Log::error(toolName, QStringLiteral("%1 refused: %2").arg(command->name, decision.reason));
            return refusal(refusalFor(decision.answer), decision.reason);
        }
    }
    // This call ends with the function, so a procedure's afterReply must capture what it needs by
    // value, as doRunScript does with the child and the script.
    QVXHelperToolCall call{request, peer, {}, {}, {}};
    const int status = command->procedure(call);
    QVariantMap reply{{QVXHelperToolResultKey, status}, {QVXHelperToolResponseKey, call.response}};
    // Left out when empty; the client reads a missing error as an empty string.
    if (!call.error.isEmpty())
        reply.insert(QVXHelperToolErrorKey, call.error);
    afterReply = std::move(call.afterReply);
    return reply;
}

// The values are read before the variables are unset, which happens whether or not they fit.
std::optional<int> systemdConnection()
{
    const QByteArray listenPid = qgetenv("LISTEN_PID");
    const QByteArray listenFds = qgetenv("LISTEN_FDS");
    // Never handed on to what the tool starts.
    for (const char *name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"})
        qunsetenv(name);
    bool ok = false;
    // LISTEN_PID must be this process, so variables inherited from an activated parent do not
    // count. A missing one fails to parse, and two passed descriptors are refused as well.
    if (listenPid.toLongLong(&ok) != ::getpid() || !ok || listenFds != "1")
        return std::nullopt;
    return FirstPassedDescriptor;
}

// The count includes the program's name: alone it means systemd, with "--connection-fd 5" it gives
// 5. A negative or unreadable number, or another count, gives nothing.
std::optional<int> connectionFromArguments(const QStringList &arguments)
{
    if (arguments.size() == 1)
        return systemdConnection();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--connection-fd")) {
        bool ok = false;
        const int fd = arguments.at(2).toInt(&ok);
        if (ok && fd >= 0)
            return fd;
    }
    return std::nullopt;
}

// Also false for a number that is no open descriptor, as fstat then fails.
bool isSocket(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Gives, for instance, "QVXFRIOwner" is missing or not an integer; the value sent is not repeated.
QString unfit(const QString &key, const char *what)
{
    return QStringLiteral("\"%1\" is missing or not %2").arg(key, QLatin1String(what));
}

// Converts nothing: the text "0" is not an integer here.
bool isOfType(const QVariantMap &request, const QString &key, QMetaType::Type type)
{
    const auto found = request.constFind(key);
    return found != request.constEnd() && found->typeId() == type;
}

} // namespace

int main(const QString &toolName, const QList<QVXHelperToolCommand> &commands, int argc, char **argv)
{
    QCoreApplication application(argc, argv); // QtDBus, for polkit, wants one
    const std::optional<int> connection = connectionFromArguments(QCoreApplication::arguments());
    if (!connection || !isSocket(*connection)) {
        std::fprintf(stderr, "usage: %s [--connection-fd N]\n(started by systemd for each connection to its socket)\n",
                     qPrintable(toolName));
        Log::error(toolName, QStringLiteral("started without a connection"));
        return 2;
    }
    ::fcntl(*connection, F_SETFD, FD_CLOEXEC);
    // Exit status 0 says only that a connection was served; a refused request ends the same way.
    serve(*connection, toolName, commands);
    return 0;
}

// Takes over the connection and closes it on both ways out. A caller that cannot be identified
// gets no reply.
void serve(int connection, const QString &toolName, const QList<QVXHelperToolCommand> &commands)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // The kernel recorded these ids when the connection was made; nothing in the request can alter
    // them.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        Log::error(toolName, QStringLiteral("cannot tell who is calling"));
        ::close(connection);
        return;
    }
    const QVXHelperToolPeer peer{credentials.pid, credentials.uid, credentials.gid};

    std::function<void()> afterReply;
    const Result<QVariantMap> request =
        QVXHelperToolFrame::read(connection, QVXHelperToolFrame::MostRequestBytes, QVXHelperToolFrame::RequestTime);
    QVariantMap reply;
    if (request.ok()) {
        reply = answer(toolName, commands, *request, peer, afterReply);
    } else {
        Log::error(toolName, QStringLiteral("unreadable request: %1").arg(request.error().localizedDescription()));
        reply = refusal(QVXHelperToolRequestMalformed, request.error().localizedDescription());
    }
    // A reply that cannot be sent is only logged: the work is already done, and afterReply still
    // runs.
    if (const VoidResult sent = QVXHelperToolFrame::write(connection, reply, ReplyTime); !sent.ok())
        Log::error(toolName, QStringLiteral("the reply was not taken: %1").arg(sent.error().localizedDescription()));
    ::close(connection);
    // Comes after the close, so the caller is not kept waiting however long this takes. Empty for
    // refusals, and calling an empty std::function would throw.
    if (afterReply)
        afterReply();
}

// An empty string passes, as only presence and type are checked.
QString requireString(const QVariantMap &request, const QString &key)
{
    return isOfType(request, key, QMetaType::QString) ? QString() : unfit(key, "a string");
}

// Says nothing about the range; the procedure has to judge the value.
QString requireInteger(const QVariantMap &request, const QString &key)
{
    return isOfType(request, key, QMetaType::LongLong) ? QString() : unfit(key, "an integer");
}

QString requireBoolean(const QVariantMap &request, const QString &key)
{
    return isOfType(request, key, QMetaType::Bool) ? QString() : unfit(key, "a boolean");
}

// An empty list passes; a list of "a" and 1 does not.
QString requireStringArray(const QVariantMap &request, const QString &key)
{
    if (!isOfType(request, key, QMetaType::QVariantList))
        return unfit(key, "an array of strings");
    const QVariantList items = request.value(key).toList();
    const bool allStrings = std::all_of(items.cbegin(), items.cend(),
                                        [](const QVariant &item) { return item.typeId() == QMetaType::QString; });
    return allStrings ? QString() : unfit(key, "an array of strings");
}

// Does not look at the entries inside.
QString requireDictionary(const QVariantMap &request, const QString &key)
{
    return isOfType(request, key, QMetaType::QVariantMap) ? QString() : unfit(key, "a dictionary");
}

// The arguments are all worked out beforehand; their order decides which problem is reported, so
// "", "A", "B" gives "A".
QString firstProblem(std::initializer_list<QString> problems)
{
    for (const QString &problem : problems) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace QVXHelperTool
