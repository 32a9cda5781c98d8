/*
 * Carries CAPI messages over one non-blocking TCP socket. open connects, sets the socket options
 * and starts runStream on a thread, which polls the socket and an eventfd, feeds received bytes to
 * the reassembler and signals m_dataAvailable. read and waitForData use that queue under m_mutex,
 * while write frames and sends on the caller's thread under m_writeMutex. m_state leaves Open once
 * and does not return to it. The client's descriptors stay open until the destructor has joined
 * the thread.
 */
#include "CAPI20/QVXCAPIClient.h"

#include "CAPI20/RealTimeThread.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/SocketAddress.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString LogTag = QStringLiteral("CapiStream");

// How long a write waits for room before the first byte of a frame (then it
// reports "no room"), and inside a frame (then the connection is given up).
constexpr int RoomWaitMs = 300;
constexpr int StalledFrameMs = 5000;
// A silent peer is probed after 10 s and given up after three unanswered
// probes 5 s apart; unacknowledged data is given up after 25 s.
constexpr int KeepAliveIdleSeconds = 10;
constexpr int KeepAliveIntervalSeconds = 5;
constexpr int KeepAliveProbes = 3;
constexpr unsigned UserTimeoutMs = 25000;
// Holds the largest frame: 65535 bytes of message and 3 of header.
constexpr qsizetype ReceiveChunk = 65538;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setOption(int socket, int level, int name, int value)
{
    ::setsockopt(socket, level, name, &value, sizeof value);
}

QVXError connectError(int code, const QHostAddress &address, quint16 port, const QString &why)
{
    return QVXError(QVXURLErrorDomain, code,
                    QStringLiteral("Could not connect to the CAPI port %1:%2: %3").arg(address.toString()).arg(port).arg(why));
}

} // namespace

Result<std::unique_ptr<QVXCAPIClient>> QVXCAPIClient::open(const QHostAddress &address, quint16 port,
                                                           int connectTimeoutMs)
{
    // Checked before a socket exists, so a refused address causes no connection attempt.
    if (const VoidResult allowed = NetworkTargets::checkDestination(address); !allowed.ok())
        return allowed.error();
    sockaddr_storage storage;
    const socklen_t length = SocketAddress::fromHostAddress(address, port, storage);
    const int socket = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return connectError(QVXURLErrorCannotConnectToHost, address, port, systemText(errno));

    int error = 0;
    if (::connect(socket, reinterpret_cast<sockaddr *>(&storage), length) != 0) {
        error = errno;
        // A non-blocking connect usually finishes later: poll reports the socket writable on
        // success and on failure alike, and SO_ERROR tells which, leaving 0 in error on success.
        if (error == EINPROGRESS) {
            pollfd connecting {socket, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&connecting, 1, connectTimeoutMs);
            } while (ready < 0 && errno == EINTR);
            socklen_t errorLength = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0)
                error = errno;
            else if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        ::close(socket);
        return connectError(error == ETIMEDOUT ? QVXURLErrorTimedOut : QVXURLErrorCannotConnectToHost, address, port,
                            systemText(error));
    }

    setOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    setOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, KeepAliveIdleSeconds);
    setOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, KeepAliveIntervalSeconds);
    setOption(socket, IPPROTO_TCP, TCP_KEEPCNT, KeepAliveProbes);
    setOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(UserTimeoutMs));

    // From here the client owns the socket. If the eventfd could not be made, the return below
    // destroys the client and closes the socket with it; no thread runs yet.
    std::unique_ptr<QVXCAPIClient> client(new QVXCAPIClient(socket, address, port));
    if (client->m_wake < 0)
        return connectError(QVXURLErrorCannotConnectToHost, address, port, systemText(errno));
    // Started last, as runStream uses the members at once. The thread holds a plain pointer, so
    // the client must outlive it; the join in closeStreams sees to that.
    client->m_thread = std::thread(&QVXCAPIClient::runStream, client.get());
    return client;
}

QVXCAPIClient::QVXCAPIClient(int socket, QHostAddress peer, quint16 port)
    : m_socket(socket), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_peer(std::move(peer)), m_port(port),
      m_outBuffer(static_cast<size_t>(Cmtp::MaxMessageLength + Cmtp::SingleFrameHeaderLength))
{
}

QVXCAPIClient::~QVXCAPIClient()
{
    // The thread must be gone before the descriptors are closed, or it could poll a number already
    // given to another file.
    closeStreams();
    if (m_wake >= 0)
        ::close(m_wake);
    ::close(m_socket);
}

void QVXCAPIClient::runStream()
{
    m_realTime = RealTimeThread::raiseCurrentThread();
    std::vector<char> chunk(static_cast<size_t>(ReceiveChunk));
    while (!m_stopping) {
        bool receive;
        {
            std::lock_guard lock(m_mutex);
            if (m_state != StreamState::Open)
                return;
            // Tested before receiving, so the queue can pass the limit: with 262151 bytes ready,
            // just under 262152, one more chunk is still read. While paused, unread data fills the
            // kernel's buffer and TCP holds the box back.
            receive = m_reassembler.readyBytes() < MaxQueuedBytes;
            m_receivePaused = !receive;
        }
        // With no events asked for, poll still reports POLLHUP and POLLERR, so a broken connection
        // is noticed during a pause. The wait has no time-out; the eventfd ends it when reading
        // should resume or the client closes.
        pollfd watched[2] = {{m_socket, static_cast<short>(receive ? POLLIN : 0), 0}, {m_wake, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            endStream(StreamState::Failed, QStringLiteral("stream poll error %1").arg(systemText(errno)));
            return;
        }
        // Reading resets the eventfd's counter; left set, it would make every later poll return at
        // once.
        if (watched[1].revents & POLLIN) {
            eventfd_t ignored;
            ::eventfd_read(m_wake, &ignored);
        }
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t received = ::recv(m_socket, chunk.data(), chunk.size(), 0);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            endStream(StreamState::Failed, QStringLiteral("stream read error %1").arg(systemText(errno)));
            return;
        }
        // Zero means the stream has ended. The shutdown in closeStreams can lead here too, but
        // endStream then finds the state already changed and logs nothing.
        if (received == 0) {
            bool torn;
            {
                std::lock_guard lock(m_mutex);
                torn = m_reassembler.insideMessage();
            }
            endStream(StreamState::AtEnd, torn ? QStringLiteral("the box closed the connection inside a message")
                                               : QString());
            return;
        }
        CmtpReassembler::Fed fed;
        {
            std::lock_guard lock(m_mutex);
            fed = m_reassembler.feed(chunk.data(), received);
        }
        if (fed.completed > 0)
            m_dataAvailable.notify_all();
        if (fed.discarded > 0)
            Log::error(LogTag, QStringLiteral("dropped %1 message(s) the box cancelled or made too long").arg(fed.discarded));
    }
}

void QVXCAPIClient::endStream(StreamState state, const QString &why)
{
    {
        // Both the stream thread and a failing writer come here; the first sets the state and its
        // reason is the one logged. Changing the state under the mutex keeps a waiter from missing
        // the notification between its test and its sleep.
        std::lock_guard lock(m_mutex);
        if (m_state != StreamState::Open)
            return;
        m_state = state;
    }
    m_dataAvailable.notify_all();
    if (!why.isEmpty())
        Log::error(LogTag, why);
}

void QVXCAPIClient::wakeStreamThread()
{
    ::eventfd_write(m_wake, 1);
}

bool QVXCAPIClient::isUsable() const
{
    std::lock_guard lock(m_mutex);
    return m_state == StreamState::Open;
}

qint64 QVXCAPIClient::write(const void *message, qsizetype length)
{
    if (length > Cmtp::MaxMessageLength)
        return -2;
    if (length < 0 || !isUsable())
        return -1;
    // Held over framing and sending, since writers share m_outBuffer and two frames must not mix
    // on the socket.
    std::lock_guard lock(m_writeMutex);
    Cmtp::encodeSingleFrame(QByteArrayView(static_cast<const char *>(message), length), m_outBuffer.data());
    const qint64 sent = sendFrame(m_outBuffer.data(), length + Cmtp::SingleFrameHeaderLength);
    // A 10-byte message goes out as 13 bytes and is reported as 10; 0 and -1 pass through
    // unchanged.
    return sent > 0 ? sent - Cmtp::SingleFrameHeaderLength : sent;
}

qint64 QVXCAPIClient::sendFrame(const char *frame, qsizetype length)
{
    qsizetype sent = 0;
    while (sent < length) {
        const ssize_t written = ::send(m_socket, frame + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        QString failure;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room {m_socket, POLLOUT, 0};
            // Before the first byte, giving up leaves the stream intact. Once a frame has begun,
            // the box would take the next frame for the rest of this one, so a stall must end the
            // connection. The time applies to each wait, not to the whole frame.
            const int ready = ::poll(&room, 1, sent == 0 ? RoomWaitMs : StalledFrameMs);
            if (ready > 0 || (ready < 0 && errno == EINTR))
                continue;
            if (sent == 0)
                return 0;
            failure = QStringLiteral("stream write stalled inside a frame; closing the connection");
        } else {
            failure = QStringLiteral("stream write error %1").arg(systemText(errno));
        }
        // Set before the shutdown, so that this failure is recorded rather than the end of stream
        // the shutdown causes in the other thread.
        endStream(StreamState::Failed, failure);
        ::shutdown(m_socket, SHUT_RDWR);
        return -1;
    }
    return sent;
}

qint64 QVXCAPIClient::read(void *buffer, qsizetype capacity)
{
    std::unique_lock lock(m_mutex);
    // The queue is looked at before the state, so messages that arrived before the end are still
    // delivered.
    if (!m_reassembler.hasMessage()) {
        if (m_state == StreamState::Open)
            return 0;
        errno = EIO;
        return -1;
    }
    const QByteArray message = m_reassembler.takeMessage();
    const qsizetype length = message.size();
    const bool fits = length <= capacity;
    // A message too long for the reader still leaves its head, so it can be answered.
    std::memcpy(buffer, message.constData(), static_cast<size_t>(std::clamp<qsizetype>(capacity, 0, length)));
    // Evaluated after takeMessage has lowered readyBytes. Without this wake a paused stream thread
    // would stay in poll and receive nothing more.
    const bool resume = m_receivePaused && m_reassembler.readyBytes() < MaxQueuedBytes;
    lock.unlock();
    if (resume)
        wakeStreamThread();
    if (fits)
        return length;
    Log::error(LogTag, QStringLiteral("dropped a message of %1 bytes: the reader's buffer holds %2").arg(length).arg(capacity));
    errno = EMSGSIZE;
    return -1;
}

int QVXCAPIClient::waitForData(double seconds)
{
    std::unique_lock lock(m_mutex);
    // Also true for a message already queued or a stream already ended, so neither case waits, and
    // a spurious wake-up goes back to waiting.
    const auto ready = [this] { return m_reassembler.hasMessage() || m_state != StreamState::Open; };
    // Zero or negative seconds make this a plain check of the present state.
    const auto timeout = std::chrono::duration<double>(seconds > 0 ? seconds : 0.0);
    m_dataAvailable.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout), ready);
    if (m_reassembler.hasMessage())
        return 1;
    return m_state == StreamState::Open ? 0 : -1;
}

void QVXCAPIClient::closeStreams()
{
    // Set before the wake-ups below, so the stream thread finds it when its poll returns. The
    // notification releases waiting readers, and the shutdown releases a writer waiting for room.
    m_stopping = true;
    {
        std::lock_guard lock(m_mutex);
        // A state of Failed is kept.
        if (m_state == StreamState::Open)
            m_state = StreamState::AtEnd;
    }
    m_dataAvailable.notify_all();
    ::shutdown(m_socket, SHUT_RDWR);
    wakeStreamThread();
    // After a first join the thread is no longer joinable, so the destructor may call this again.
    // A thread cannot join itself, hence the id check.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
