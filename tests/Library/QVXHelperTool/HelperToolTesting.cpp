/*
 * Serves a tool's commands on a Unix socket inside the test process and runs the command-line
 * client against it, under another account if asked. An acceptor thread takes connections and
 * hands each to a detached thread, and two atomic counters tell the owner when those threads are
 * done. The client gets the request as a property list on its standard input and returns the
 * reply's fields the same way on its standard output.
 */
#include "tests/Library/QVXHelperTool/HelperToolTesting.h"

#include "Platform/PropertyList.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

ToolSocket::ToolSocket(const QString &toolName, QList<QVXHelperToolCommand> commands)
    : m_toolName(toolName), m_commands(std::move(commands))
{
    ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path());
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
    ::chmod(name.constData(), 0666); // as SocketMode=0666: anyone may ask, polkit decides
    EXPECT_EQ(::listen(m_listener, 8), 0);
    m_acceptor = std::thread([this] {
        while (!m_stopping) {
            // The 50 ms limit brings the loop back to m_stopping; a blocking accept with no client
            // would keep the destructor's join waiting.
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Counted before the serving thread starts, so m_served cannot pass m_accepted and a
            // connection just taken already counts as pending.
            ++m_accepted;
            std::thread([this, connection] {
                QVXHelperTool::serve(connection, m_toolName, m_commands);
                ++m_served;
            }).detach();
        }
    });
}

// Joining the acceptor first fixes m_accepted, so the wait at the end covers the last connection
// too. The detached threads use m_toolName, m_commands and m_served, which must outlive them.
ToolSocket::~ToolSocket()
{
    m_stopping = true;
    m_acceptor.join();
    ::close(m_listener);
    waitUntilServed();
}

void ToolSocket::waitUntilServed()
{
    // Waits about 30 seconds at most (3000 turns of 10 ms); after that the comparison below fails
    // the test instead of letting it hang.
    for (int i = 0; i < 3000 && m_served < m_accepted; ++i)
        ::usleep(10000);
    EXPECT_EQ(m_served.load(), m_accepted.load()) << "a connection is still being served";
}

namespace HelperToolTesting {

std::optional<Accounts::Account> otherAccount(const char *name)
{
    const std::optional<Accounts::Account> account = Accounts::named(QString::fromLatin1(name));
    if (!account || !Accounts::canBecome(*account))
        return std::nullopt;
    return account;
}

Result<QVXHelperToolReply> sendAs(const std::optional<Accounts::Account> &account, const QString &socketPath,
                                  const QVariantMap &request)
{
    QProcess client;
    if (account) {
        const Accounts::Account who = *account;
        client.setChildProcessModifier([who] {
            // The groups and the gid go first, because after setuid to an ordinary account the
            // process may no longer change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
                ::_exit(120);
        });
    }
    client.start(QStringLiteral(HELPER_TOOL_TEST_CLIENT), {socketPath});
    if (!client.waitForStarted(10000))
        return QVXError(QVXPlatformErrorDomain, 0, QStringLiteral("the test client did not start"));
    client.write(PropertyList::serialize(request).valueOr({}));
    // The client reads its input to the end before parsing, so it would send nothing while this
    // channel stayed open.
    client.closeWriteChannel();
    if (!client.waitForFinished(150000) || client.exitCode() != 0)
        return QVXError(QVXPlatformErrorDomain, client.exitCode(),
                        QString::fromUtf8(client.readAllStandardError()).trimmed());
    const Result<QVariant> reply = PropertyList::parse(client.readAllStandardOutput());
    if (!reply.ok())
        return reply.error();
    const QVariantMap fields = reply->toMap();
    return QVXHelperToolReply{int(fields.value(QVXHelperToolResultKey).toLongLong()),
                              fields.value(QVXHelperToolResponseKey).toMap(),
                              fields.value(QVXHelperToolErrorKey).toString()};
}

} // namespace HelperToolTesting
