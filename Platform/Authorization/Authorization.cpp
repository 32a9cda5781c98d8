/*
 * Asks polkit over the system bus whether a process holds a right, and turns the reply into a
 * Decision. The caller first makes a Subject from a process id, the start time read from /proc and
 * a user id; check then sends it with the action and blocks for the answer. Errors and replies of
 * an unknown form never grant anything: Authorized is given only when a decoded result says so.
 */
#include "Platform/Authorization/Authorization.h"

#include "Platform/Authorization/PolkitTypes.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>

#include <unistd.h>

namespace Authorization {
namespace {

// Field 22 of the stat line, counted from field 3, the first after the command's closing parenthesis.
constexpr int StartTimeAfterCommand = 22 - 3;

Decision unavailable(const QString &why)
{
    return {Answer::Unavailable, why};
}

Decision fromError(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.PolicyKit1.Error.Cancelled"))
        return {Answer::Dismissed, QStringLiteral("the authorization was cancelled")};
    if (name == QLatin1String("org.freedesktop.PolicyKit1.Error.NotAuthorized"))
        return {Answer::NotAuthorized, QStringLiteral("polkit refused the check: %1").arg(reply.errorMessage())};
    // Polkit's own error names are handled above; this tells a missing service from other bus
    // failures, such as a timeout.
    const QDBusError::ErrorType type = QDBusError(reply).type();
    if (type == QDBusError::ServiceUnknown)
        return unavailable(QStringLiteral("no polkit authority runs on the system bus"));
    return unavailable(QStringLiteral("polkit gave no answer: %1").arg(reply.errorMessage()));
}

} // namespace

std::optional<quint64> startTimeFromStatLine(const QByteArray &line)
{
    // The command may itself hold blanks and parentheses, as in "42 (a) b) S 1", so only the last
    // ")" reliably ends it.
    const qsizetype commandEnd = line.lastIndexOf(')');
    if (commandEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(commandEnd + 1).simplified().split(' ');
    // The start time has index 19 here, so at least 20 fields must follow the command.
    if (fields.size() <= StartTimeAfterCommand)
        return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields.at(StartTimeAfterCommand).toULongLong(&ok);
    return ok ? std::optional<quint64>(startTime) : std::nullopt;
}

std::optional<Subject> Subject::ofProcess(pid_t pid, uid_t uid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<quint64> startTime = startTimeFromStatLine(stat.readAll());
    if (!startTime)
        return std::nullopt;
    // The start time tells this process from a later one that is given the same id. The user id is
    // the caller's word and is not read from /proc.
    return Subject{pid, *startTime, uid};
}

Subject Subject::ofThisProcess()
{
    // Our own stat file is always there and well formed.
    return ofProcess(::getpid(), ::getuid()).value_or(Subject{::getpid(), 0, ::getuid()});
}

Decision check(const QString &actionId, const Subject &subject, Interaction interaction, std::chrono::milliseconds timeout)
{
    // The D-Bus types must be registered before the subject below can be sent.
    Polkit::registerTypes();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return unavailable(QStringLiteral("no system bus (%1)").arg(bus.lastError().message()));

    Polkit::Subject process;
    process.kind = QStringLiteral("unix-process");
    // Each variant carries its D-Bus type along, so the casts matter: polkit expects an unsigned
    // 32-bit pid, an unsigned 64-bit start time and a signed 32-bit uid.
    process.details.insert(QStringLiteral("pid"), QVariant::fromValue(quint32(subject.pid)));
    process.details.insert(QStringLiteral("start-time"), QVariant::fromValue(quint64(subject.startTime)));
    process.details.insert(QStringLiteral("uid"), QVariant::fromValue(qint32(subject.uid)));
    // With interaction allowed the call may block while the user types a password, so the timeout
    // has to leave time for that.
    const uint flags = interaction == Interaction::Allowed ? Polkit::AllowUserInteraction : 0;

    QDBusMessage call = QDBusMessage::createMethodCall(Polkit::ServiceName, Polkit::AuthorityPath,
                                                       Polkit::AuthorityInterface, QStringLiteral("CheckAuthorization"));
    call << QVariant::fromValue(process) << actionId << QVariant::fromValue(Polkit::Details{}) << flags << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fromError(reply);
    // A structure arrives as a QDBusArgument, so the form is checked before it is unpacked below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return unavailable(QStringLiteral("polkit answered in an unknown form"));

    Polkit::AuthorizationResult result;
    reply.arguments().constFirst().value<QDBusArgument>() >> result;
    if (result.isAuthorized)
        return {Answer::Authorized, {}};
    // A dismissed prompt also comes back as not authorized, so this detail is tested before the
    // general refusals.
    if (result.details.value(Polkit::DismissedDetail) == QLatin1String("true"))
        return {Answer::Dismissed, QStringLiteral("the password prompt was dismissed")};
    // A challenge means that the right could be had after authentication, unlike the plain refusal
    // below.
    if (result.isChallenge)
        return {Answer::NotAuthorized, QStringLiteral("the right needs a password, and no prompt was allowed")};
    return {Answer::NotAuthorized, QStringLiteral("polkit refused the right %1").arg(actionId)};
}

} // namespace Authorization
