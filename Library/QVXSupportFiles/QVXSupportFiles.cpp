#include "Library/QVXSupportFiles/QVXSupportFiles.h"

#include "Library/QVXHelperTool/QVXHelperToolClient.h"
#include "Library/QVXSupportFiles/BrimselRequests.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace QVXSupportFiles {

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
    Log::error(QStringLiteral("QVXSupportFiles"), QStringLiteral("the printing system's debug logging was not switched: %1")
                                                      .arg(reply->error.isEmpty() ? QString::number(reply->result) : reply->error));
    return QVXError(QVXSupportFilesErrorDomain, reply->result, QVXHelperToolClient::describe(*reply));
}

} // namespace QVXSupportFiles
