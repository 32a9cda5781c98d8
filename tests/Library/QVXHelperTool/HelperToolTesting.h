#pragma once

#include "Library/QVXHelperTool/QVXHelperTool.h"
#include "Library/QVXHelperTool/QVXHelperToolClient.h"
#include "Platform/Accounts.h"

#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>

// A tool's socket as systemd offers it (Accept=yes), served in the test process:
// each connection is served on a thread of its own with the tool's commands.
// The socket lies in a folder every account may reach, so clients running as
// other accounts can ask too.
class ToolSocket
{
public:
    ToolSocket(const QString &toolName, QList<QVXHelperToolCommand> commands);
    ~ToolSocket();
    ToolSocket(const ToolSocket &) = delete;
    ToolSocket &operator=(const ToolSocket &) = delete;

    QString path() const { return m_folder.filePath(QStringLiteral("tool.socket")); }
    // Waits until every connection accepted so far has been served.
    void waitUntilServed();

private:
    QTemporaryDir m_folder;
    QString m_toolName;
    QList<QVXHelperToolCommand> m_commands;
    int m_listener = -1;
    std::atomic<int> m_served{0};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::atomic<bool> m_stopping{false};
};

namespace HelperToolTesting {

// The accounts the tests ask as: none when this process cannot become them
// (not root of the system), so those cases are skipped.
std::optional<Accounts::Account> otherAccount(const char *name);
inline const char *const NotRoot = "running a client as another account needs root of the system";

// Sends the request with the tools' client from a child process running as
// `account` (privileges dropped in the child), or as this process's own account.
Result<QVXHelperToolReply> sendAs(const std::optional<Accounts::Account> &account, const QString &socketPath,
                                  const QVariantMap &request);

} // namespace HelperToolTesting
