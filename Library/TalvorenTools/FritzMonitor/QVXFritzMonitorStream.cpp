/*
 * Runs one non-blocking TCP connection and turns its life into Qt signals, driven by socket
 * notifiers and a timer. open() starts an attempt, connectFinished() settles it once the socket
 * turns writable and swaps the write notifier for a read notifier, and readAvailable() then
 * delivers bytes until the peer closes or an error comes. Closing, failing and reopening all pass
 * through releaseSocket(), which also raises the attempt counter so that a queued failure of an
 * older attempt stays silent. The new status is set after that release and before the signal, so a
 * receiver sees the final state.
 */
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorStream.h"

#include "Platform/SocketAddress.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Idle time before the first probe, time between probes, probes before giving up.
constexpr int KeepAliveIdleSeconds = 60;
constexpr int KeepAliveIntervalSeconds = 10;
// With these values an unanswering peer is given up after 60 + 5 * 10 = 110 seconds of silence.
constexpr int KeepAliveProbes = 5;
// At most this much is read per wake-up, so a flood cannot starve the event loop.
constexpr int ReadChunk = 16384;
// 4 * 16384 = 65536 bytes at most; the rest stays in the socket, and the read notifier fires again
// for it.
constexpr int ReadsPerWakeUp = 4;

void enableKeepAlive(int fd)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleSeconds, sizeof KeepAliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalSeconds, sizeof KeepAliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
}


} // namespace

QVXFritzMonitorStream::QVXFritzMonitorStream(QObject *parent) : QObject(parent) {}

QVXFritzMonitorStream::~QVXFritzMonitorStream()
{
    releaseSocket();
}

void QVXFritzMonitorStream::open(const QHostAddress &address, quint16 port, std::chrono::milliseconds connectTimeout)
{
    releaseSocket();
    m_status = QVXFritzMonitorStatusOpening;
    m_error = QVXError();
    sockaddr_storage storage;
    const socklen_t length = SocketAddress::fromHostAddress(address, port, storage);
    // The queued failure below carries this number. A close() or another open() before it runs
    // raises m_attempt, and the failure is dropped.
    const quint64 attempt = ++m_attempt;
    const auto failLater = [this, attempt](int errnoValue, const QString &context) {
        QMetaObject::invokeMethod(
            this, [this, attempt, errnoValue, context] {
                if (attempt == m_attempt)
                    fail(errnoValue, context);
            },
            Qt::QueuedConnection);
    };
    m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        failLater(errno, QStringLiteral("socket"));
        return;
    }
    enableKeepAlive(m_fd);
    // EINPROGRESS is the normal answer of a non-blocking connect. After a real failure the
    // descriptor stays in m_fd until the queued fail() or another release closes it.
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0 && errno != EINPROGRESS) {
        failLater(errno, QStringLiteral("connect"));
        return;
    }
    // Also when connect() finished at once: the result is reported from the event loop.
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { connectFinished(); });
    // Made on first use and kept for later attempts, so its clock is the one that was current
    // then.
    if (!m_connectTimer)
        m_connectTimer = Clock::current()->createTimer([this] { fail(ETIMEDOUT, QStringLiteral("connect")); });
    m_connectTimer->start(connectTimeout, false);
}

void QVXFritzMonitorStream::close()
{
    releaseSocket();
    // A stream that was never opened stays NotOpen. After a failure the status becomes Closed,
    // while m_error is kept until the next open().
    if (m_status != QVXFritzMonitorStatusNotOpen)
        m_status = QVXFritzMonitorStatusClosed;
}

void QVXFritzMonitorStream::connectFinished()
{
    // A failed connect makes the socket writable too, so only SO_ERROR tells the outcome: 0 for
    // connected, otherwise a code such as ECONNREFUSED.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        pending = errno;
    if (pending != 0) {
        fail(pending, QStringLiteral("connect"));
        return;
    }
    m_connectTimer->stop();
    m_writeNotifier->setEnabled(false);
    // Deleted later because this runs inside the notifier's own activated signal.
    m_writeNotifier->deleteLater();
    m_writeNotifier = nullptr;
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    m_status = QVXFritzMonitorStatusOpen;
    emit opened();
}

void QVXFritzMonitorStream::readAvailable()
{
    QByteArray received;
    for (int i = 0; i < ReadsPerWakeUp && m_fd >= 0; ++i) {
        char buffer[ReadChunk];
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, count);
            // A short read means the socket is drained for now, which saves a further read that
            // would only return EAGAIN.
            if (count < static_cast<ssize_t>(sizeof buffer))
                break;
            continue;
        }
        // Neither is a failure: the bytes gathered so far are delivered below, and the notifier
        // wakes this again.
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // Saved because the receivers of bytesAvailable may make calls that overwrite errno.
        const int saved = errno;
        // What came before the end or the error still counts.
        if (!received.isEmpty()) {
            emit bytesAvailable(received);
            received.clear();
        }
        if (m_fd < 0)
            return; // closed by a receiver of the bytes
        if (count == 0) {
            releaseSocket();
            m_status = QVXFritzMonitorStatusAtEnd;
            emit endEncountered();
        } else {
            fail(saved, QStringLiteral("read"));
        }
        return;
    }
    // The bytes are cut wherever the reads ended, so one message may arrive in two signals.
    if (!received.isEmpty())
        emit bytesAvailable(received);
}

void QVXFritzMonitorStream::fail(int errnoValue, const QString &context)
{
    releaseSocket();
    m_status = QVXFritzMonitorStatusError;
    m_error = posixError(errnoValue, context);
    emit errorOccurred(m_error);
}

void QVXFritzMonitorStream::releaseSocket()
{
    ++m_attempt;
    // Stopped, not destroyed: this may run inside the timer's own callback.
    if (m_connectTimer)
        m_connectTimer->stop();
    // Disabled before the descriptor is closed; a live notifier would otherwise watch a number the
    // system may give to another file.
    for (QSocketNotifier **notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
