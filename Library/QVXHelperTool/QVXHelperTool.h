#pragma once

#include "Library/QVXHelperTool/QVXHelperToolProtocol.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <sys/types.h>

// A helper tool that does what needs root for a caller polkit admitted, one
// request per connection: the connection is fd 3 under systemd (a socket unit
// with Accept=yes; LISTEN_PID and LISTEN_FDS=1 are checked), or the descriptor
// after --connection-fd. The caller is the socket's peer (SO_PEERCRED). The
// request is read within 10 s and checked before anything else; a command with a
// right runs only after polkit granted that right to the caller's process,
// letting the caller's authentication agent prompt. Every malformed or refused
// request gets a reply saying why, and the tool ends normally. Log lines name
// programs and paths only, never other values of a request.

struct QVXHelperToolPeer
{
    pid_t pid = 0;
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};

// One request on its way through a procedure.
struct QVXHelperToolCall
{
    const QVariantMap &request;
    const QVXHelperToolPeer &peer;
    QVariantMap response;
    // Why the request was refused; goes into the reply's "Error".
    QString error;
    // Runs once the reply has been sent (for work the caller does not wait for).
    std::function<void()> afterReply;
};

struct QVXHelperToolCommand
{
    QString name;
    QString right;     // empty: anyone may ask
    QString promptKey; // the text polkit shows, through the right's action
    // Why the request cannot be carried out as it stands (a field missing or of the
    // wrong type); empty when it is well formed. Asked before authorization.
    std::function<QString(const QVariantMap &request)> check;
    // The status that goes into "Result".
    std::function<int(QVXHelperToolCall &call)> procedure;
};

namespace QVXHelperTool {

// The tool's main: finds its connection, serves it and answers the exit status
// (2: started without a connection).
int main(const QString &toolName, const QList<QVXHelperToolCommand> &commands, int argc, char **argv);

// Serves the one request on `connection` (an accepted stream socket) and closes it.
void serve(int connection, const QString &toolName, const QList<QVXHelperToolCommand> &commands);

// Checks of request fields, each answering why the field is unfit or nothing.
QString requireString(const QVariantMap &request, const QString &key);
QString requireInteger(const QVariantMap &request, const QString &key);
QString requireBoolean(const QVariantMap &request, const QString &key);
QString requireStringArray(const QVariantMap &request, const QString &key);
QString requireDictionary(const QVariantMap &request, const QString &key);
// The first of the answers that is not empty.
QString firstProblem(std::initializer_list<QString> problems);

} // namespace QVXHelperTool
