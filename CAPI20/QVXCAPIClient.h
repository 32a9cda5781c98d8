#pragma once

#include "CAPI20/CmtpFraming.h"
#include "Platform/Result.h"

#include <QHostAddress>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One TCP connection to the box's remote CAPI port. Outgoing messages are framed
// and written from the caller's thread; a stream thread of its own (at real-time
// priority where permitted) receives, reassembles and queues whole messages for
// the one reader, who may wait for them with a time-out.
//
// A box that vanishes is noticed by TCP keep-alive and the user time-out, so no
// wait lasts for ever.
class QVXCAPIClient
{
public:
    // Connects within `connectTimeoutMs`; refused under the loopback-only rule as any destination.
    static Result<std::unique_ptr<QVXCAPIClient>> open(const QHostAddress &address, quint16 port,
                                                       int connectTimeoutMs = 5000);
    ~QVXCAPIClient();
    QVXCAPIClient(const QVXCAPIClient &) = delete;
    QVXCAPIClient &operator=(const QVXCAPIClient &) = delete;

    // Bytes of the message written (frame header not counted); -2 when longer than
    // a message can be; -1 when the connection is closed or failed; 0 when there
    // was no room and nothing was sent. A frame is written whole: a write that
    // stalls half-way closes the connection, so the stream never carries a torn frame.
    qint64 write(const void *message, qsizetype length);

    // Moves the next whole message into `buffer`: its length; 0 when none is
    // ready; -1 with errno EIO when none is ready and the connection has ended;
    // -1 with errno EMSGSIZE when the next message is longer than `capacity`
    // (that message is dropped; its first `capacity` bytes are left in
    // `buffer`, so that the reader can still answer it).
    qint64 read(void *buffer, qsizetype capacity);

    // 1 when a message is ready within `seconds`, 0 when the time ran out,
    // -1 when the connection has ended and nothing is left to read.
    int waitForData(double seconds);

    // Ends the connection and its stream thread; reads then give what was already queued.
    void closeStreams();
    bool isUsable() const;

    QHostAddress peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_port; }
    bool streamThreadRunsRealTime() const { return m_realTime; }

    // Complete messages held for the reader before the stream thread pauses
    // receiving until the reader catches up.
    static constexpr qsizetype MaxQueuedBytes = 4 * 65538;

private:
    enum class StreamState { Open, AtEnd, Failed };

    QVXCAPIClient(int socket, QHostAddress peer, quint16 port);
    void runStream();
    void endStream(StreamState state, const QString &why);
    void wakeStreamThread();
    // Sends all of `length` bytes; false (and the connection closed) when it cannot.
    qint64 sendFrame(const char *frame, qsizetype length);

    const int m_socket;
    int m_wake = -1;
    const QHostAddress m_peer;
    const quint16 m_port;
    std::atomic<bool> m_realTime {false};
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;

    mutable std::mutex m_mutex;               // guards everything below until m_writeMutex
    std::condition_variable m_dataAvailable;  // a message is ready or the stream has ended
    CmtpReassembler m_reassembler;
    StreamState m_state = StreamState::Open;
    bool m_receivePaused = false;

    std::mutex m_writeMutex;
    std::vector<char> m_outBuffer;
};
