/*
 * Sends requests to the helper tool over its socket and turns each reply into a result. A call can
 * fail at two levels: send() itself fails, and its error is passed on as it is, or a reply arrives
 * that reports no success, and its result code and description become a QVXError in this module's
 * domain. Nothing is kept between calls.
 */
#include "Library/QVXSupportFiles/QVXSupportFiles.h"

#include "Library/QVXHelperTool/QVXHelperToolClient.h"
#include "Library/QVXSupportFiles/BrimselRequests.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace QVXSupportFiles {

// As a default argument this is evaluated anew at each call that names no socket.
QString defaultToolSocket()
{
    return Paths::brimselSocket();
}

VoidResult switchCupsDebugging(bool on, const QString &toolSocket)
{
    const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(
        toolSocket, {{QVXHelperToolCommandKey, BrimselRequests::SwitchCupsDebuggingCommand}, {BrimselRequests::CupsDebuggingKey, on}});
    if (!reply.ok())
        return reply.error();
    if (reply->succeeded())
        return {};
    // The log takes the reply's own error text, or the bare result number when that is empty; the
    // caller gets the description instead.
    Log::error(QStringLiteral("QVXSupportFiles"), QStringLiteral("the printing system's debug logging was not switched: %1")
                                                      .arg(reply->error.isEmpty() ? QString::number(reply->result) : reply->error));
    return QVXError(QVXSupportFilesErrorDomain, reply->result, QVXHelperToolClient::describe(*reply));
}

namespace {

// A reply that is not a success, as an error for the user.
QVXError refusal(const QVXHelperToolReply &reply)
{
    return QVXError(QVXSupportFilesErrorDomain, reply.result, QVXHelperToolClient::describe(reply));
}

} // namespace

Result<Execution> execute(const QString &program, const QStringList &arguments, const QString &toolSocket)
{
    // The program and its arguments travel as a map of their own under ExecuteKey, beside the
    // command.
    const QVariantMap what{{BrimselRequests::ExecuteProgramKey, program}, {BrimselRequests::ExecuteArgumentsKey, arguments}};
    const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(
        toolSocket, {{QVXHelperToolCommandKey, BrimselRequests::ExecuteCommand}, {BrimselRequests::ExecuteKey, what}});
    if (!reply.ok())
        return reply.error();
    if (!reply->succeeded())
        return refusal(*reply);
    Execution execution;
    // A status other than 0 is not turned into an error here, so callers have to check it
    // themselves even when the result is ok.
    execution.status = int(reply->response.value(BrimselRequests::ExitStatusKey).toLongLong());
    execution.standardOutput = reply->response.value(BrimselRequests::StandardOutputKey).toByteArray();
    execution.standardError = reply->response.value(BrimselRequests::StandardErrorKey).toByteArray();
    return execution;
}

VoidResult copyFiles(const QString &sourceFolder, const QStringList &patterns, const QString &destination,
                     const QString &toolSocket)
{
    const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(
        toolSocket, {{QVXHelperToolCommandKey, BrimselRequests::CopyCommand},
                     {BrimselRequests::SourceFolderKey, sourceFolder},
                     {BrimselRequests::FileListKey, patterns},
                     {BrimselRequests::PrefixKey, false},
                     {BrimselRequests::DestinationFolderKey, destination}});
    if (!reply.ok())
        return reply.error();
    if (!reply->succeeded())
        return refusal(*reply);
    // Success carries no list or count of the files copied; a caller that needs one looks in the
    // destination.
    return {};
}

} // namespace QVXSupportFiles
