/*
 * Sends one request to a helper tool over a new Unix socket connection, waits for the one reply
 * and words its outcome for the user. Failures up to the sending are reported as unreachable,
 * later ones as no answer. A reply that arrives intact is returned as a success of send even if
 * the tool refused, so callers must look at its result too, and describe turns that result into
 * text.
 */
#include "Library/QVXHelperTool/QVXHelperToolClient.h"

#include "Library/QVXHelperTool/QVXHelperToolFrame.h"
#include "Platform/Localized.h"
#include "wexmurefax/BackendFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace QVXHelperToolClient {
namespace {

QVXError unreachable(const QString &socketPath, const QString &why)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused,
                    Localized::format(QStringLiteral("HelperToolUnreachable"), {socketPath, why}));
}

// By now the request has been sent, so the tool may have carried it out even though no usable
// reply came.
QVXError noAnswer(const QString &why)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                    Localized::format(QStringLiteral("HelperToolNoAnswer"), {why}));
}

} // namespace

// The timeout applies in full to the sending and again to the reading, so the call as a whole can
// last longer than the value given.
Result<QVXHelperToolReply> send(const QString &socketPath, const QVariantMap &request, std::chrono::milliseconds timeout)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must stay free for the closing zero, which the zeroed address supplies: with
    // Linux's 108 bytes, a path of 107 passes and one of 108 is refused.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return unreachable(socketPath, QStringLiteral("the path cannot name a socket"));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const BackendFiles::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return unreachable(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return unreachable(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
    if (const VoidResult sent = QVXHelperToolFrame::write(socket.get(), request, timeout); !sent.ok())
        return unreachable(socketPath, sent.error().localizedDescription());
    const Result<QVariantMap> reply = QVXHelperToolFrame::read(socket.get(), QVXHelperToolFrame::MostReplyBytes, timeout);
    if (!reply.ok())
        return noAnswer(reply.error().localizedDescription());

    // A missing response or error gets an empty default of the right type and passes, while a
    // missing result stays invalid and fails the test below. A reply holding only a result of 0 is
    // therefore accepted.
    const QVariant result = reply->value(QVXHelperToolResultKey);
    const QVariant response = reply->value(QVXHelperToolResponseKey, QVariantMap());
    const QVariant error = reply->value(QVXHelperToolErrorKey, QString());
    if (result.typeId() != QMetaType::LongLong || response.typeId() != QMetaType::QVariantMap
        || error.typeId() != QMetaType::QString)
        return noAnswer(QStringLiteral("the reply lacks its result"));
    return QVXHelperToolReply{int(result.toLongLong()), response.toMap(), error.toString()};
}

// Refused or unavailable authorization has texts of its own, without the tool's reason. Other
// refusals quote that reason; any remaining status quotes it if there is one and otherwise shows
// the bare number.
QString describe(const QVXHelperToolReply &reply)
{
    switch (reply.result) {
    case 0:
        return {};
    case QVXHelperToolRightRefused:
        return Localized::string(QStringLiteral("HelperToolRightRefused"));
    case QVXHelperToolPromptDismissed:
        return Localized::string(QStringLiteral("HelperToolPromptDismissed"));
    case QVXHelperToolAuthorityUnavailable:
        return Localized::string(QStringLiteral("HelperToolNoAuthority"));
    default:
        break;
    }
    const bool refused = reply.result == QVXHelperToolRequestMalformed || reply.result == QVXHelperToolCommandUnknown
        || reply.result == QVXHelperToolConfined;
    if (refused)
        return Localized::format(QStringLiteral("HelperToolRequestRefused"), {reply.error});
    if (!reply.error.isEmpty())
        return Localized::format(QStringLiteral("HelperToolFailedBecause"), {reply.error});
    return Localized::format(QStringLiteral("HelperToolFailed"), {QString::number(reply.result)});
}

} // namespace QVXHelperToolClient
