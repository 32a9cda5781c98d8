#pragma once

#include "Library/QVXHelperTool/QVXHelperToolProtocol.h"
#include "Platform/Result.h"

#include <QString>
#include <QVariantMap>

#include <chrono>

// A helper tool's answer to one request.
struct QVXHelperToolReply
{
    int result = 0; // the procedure's status, or one of QVXHelperToolRefusal
    QVariantMap response;
    QString error; // the tool's reason for a refusal, in English

    bool succeeded() const { return result == 0; }
};

// The callers' side of the helper tools.
namespace QVXHelperToolClient {

// A password prompt takes its time.
inline constexpr std::chrono::seconds PromptTime{120};

// Sends `request` to the tool listening at `socketPath` and waits up to `timeout`
// for its reply. Blocks: call it on a worker thread. An error when the tool cannot
// be reached or its reply cannot be read; a refusal is a reply.
Result<QVXHelperToolReply> send(const QString &socketPath, const QVariantMap &request,
                                std::chrono::milliseconds timeout = PromptTime);

// For the user: what went wrong with a reply that did not succeed.
QString describe(const QVXHelperToolReply &reply);

} // namespace QVXHelperToolClient
