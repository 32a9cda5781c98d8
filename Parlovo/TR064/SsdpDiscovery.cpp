/*
 * Finds devices on the local network by sending an SSDP search over UDP and collecting the
 * description URLs from the answers. discover() checks the target address, opens a socket, sends
 * what searchMessage() builds and passes each datagram to parseAnswer(). It searches again only
 * while nothing usable has come in. Failures before the first search are returned as errors; later
 * ones are logged and end the search with what was recorded so far.
 */
#include "Parlovo/TR064/SsdpDiscovery.h"

#include "Parlovo/TR064/TR064Errors.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SsdpDiscovery {
namespace {

const QString logTag = QStringLiteral("TR064");

class Socket
{
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

QVXError systemFailure(const char *call)
{
    // Copied before anything else, since logging may overwrite errno; for the same reason, call
    // this directly after the system call that failed.
    const int code = errno;
    Log::error(logTag, QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(code))));
    return tr064Error(QVXTR064ErrorDiscoveryFailed,
                      QStringLiteral("TR-064 discovery failed (%1: %2).")
                          .arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(code))));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QByteArray searchMessage(const QHostAddress &address, quint16 port)
{
    // The empty line at the end closes the request. MX lets a device delay its answer by up to two
    // seconds, which bears on the choice of timing.wait.
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: " + address.toString().toLatin1() + ':' + QByteArray::number(port) + "\r\n"
           "ST: " + searchTarget + "\r\n"
           "MAN: \"ssdp:discover\"\r\n"
           "MX: 2\r\n"
           "\r\n";
}

std::optional<Answer> parseAnswer(const QByteArray &datagram)
{
    QByteArray location;
    QByteArray target;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < datagram.size(); ++i) {
        // Either character ends a line, so a CR LF pair yields one extra empty line, which is
        // skipped below for want of a colon.
        if (datagram[i] != '\r' && datagram[i] != '\n')
            continue;
        const QByteArray line = datagram.mid(lineStart, i - lineStart);
        lineStart = i + 1;
        // The first colon splits the line, so a value keeps its own colons: "LOCATION: a:b" gives
        // "a:b". The status line has none and is passed over. If a header is repeated, the last
        // one counts.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        qsizetype valueStart = colon + 1;
        while (valueStart < line.size() && isBlank(line[valueStart]))
            ++valueStart;
        const QByteArray value = line.mid(valueStart).trimmed();
        if (name == "location")
            location = value;
        else if (name == "st")
            target = value;
    }
    if (location.isEmpty() || target.isEmpty())
        return std::nullopt;
    return Answer{QString::fromLatin1(location), QString::fromLatin1(target)};
}

Result<QList<QUrl>> discover(const Timing &timing)
{
    const QHostAddress address = NetworkTargets::ssdpAddress();
    const quint16 port = NetworkTargets::port(NetworkTargets::Port::Ssdp);
    // Checked before a socket exists, so nothing is sent to a destination that is refused.
    if (const VoidResult allowed = NetworkTargets::checkDestination(address); !allowed.ok())
        return allowed.error();
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return tr064Error(QVXTR064ErrorDiscoveryFailed, QStringLiteral("The SSDP address is not an IPv4 address."));

    Socket socket;
    if (socket.fd() < 0)
        return systemFailure("socket");
    const int reuse = 1;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) < 0)
        return systemFailure("setsockopt");
    // The port stays zero, so the system picks a free one, and devices answer to it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0)
        return systemFailure("bind");

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr.s_addr = htonl(address.toIPv4Address());
    const QByteArray search = searchMessage(address, port);
    int searchesSent = 0;
    const auto sendSearch = [&]() -> bool {
        ++searchesSent;
        const ssize_t sent = ::sendto(socket.fd(), search.constData(), static_cast<size_t>(search.size()), 0,
                                      reinterpret_cast<const sockaddr *>(&destination), sizeof destination);
        if (sent < 0) {
            systemFailure("sendto");
            return false;
        }
        return true;
    };
    if (!sendSearch())
        return QList<QUrl>();

    QList<Answer> recorded;  // newest first
    char buffer[receiveBufferSize];
    for (;;) {
        pollfd ready{socket.fd(), POLLIN, 0};
        // The wait starts anew after each datagram and each interruption, so it measures silence,
        // not the length of the whole search.
        const int polled = ::poll(&ready, 1, static_cast<int>(timing.wait.count()));
        if (polled < 0) {
            if (errno == EINTR)
                continue;
            systemFailure("poll");
            break;
        }
        ssize_t received = 0;
        if (polled > 0) {
            received = ::recv(socket.fd(), buffer, sizeof buffer, 0);
            if (received < 0) {
                if (errno == EINTR)
                    continue;
                systemFailure("recv");
                break;
            }
        }
        if (received == 0) {
            // Silence ends the search once an answer is recorded or the searches are used up. With
            // timing.searches at 3 and no answers, three searches go out, each followed by one
            // wait.
            if (!recorded.isEmpty() || searchesSent >= timing.searches || !sendSearch())
                break;
            continue;
        }
        const std::optional<Answer> answer = parseAnswer(QByteArray(buffer, static_cast<qsizetype>(received)));
        // A repeated answer is dropped and does not move the recorded one; the URLs are later
        // returned in this newest-first order.
        if (answer && !recorded.contains(*answer))
            recorded.prepend(*answer);
    }

    QList<QUrl> locations;
    for (const Answer &answer : std::as_const(recorded)) {
        // Strict mode makes a malformed location invalid instead of correcting it, so it is left
        // out below.
        const QUrl url(answer.location, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            locations.append(url);
    }
    return locations;
}

} // namespace SsdpDiscovery
