/*
 * Puts a CapiPeer behind a TCP server on a thread of its own. Bytes arriving on a socket are
 * collected per connection, cut into frames and handed to the peer, and whatever the peer sends
 * comes back through write(), which frames it. Server, sockets, input buffers and framing state
 * are used on that thread, so the test controls and state queries hop there through onThread().
 * start() has to come first, because it creates the peer that those calls use.
 */
#include "tests/fakebox/capi/CapiPeerService.h"

#include "tests/fakebox/capi/FaxAnsweringStation.h"
#include "tests/fakebox/core/ClientSockets.h"
#include "tests/fakebox/core/FakeBox.h"
#include "tests/fakebox/storage/StorageService.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

CapiPeerService::CapiPeerService() : m_thread(QStringLiteral("fakebox remote CAPI")) {}

// The thread has to end before the members go, since its slots and the peer's send callback use
// them through `this`.
CapiPeerService::~CapiPeerService()
{
    stop();
}

// Settings that do not parse are reported before any peer or thread exists. The peer gets its
// folders before the thread starts, so these calls need no hop.
VoidResult CapiPeerService::start(FakeBox &box)
{
    const Result<CapiPeerSettings> settings
        = CapiPeerSettings::fromJson(box.fixture().description().value(QLatin1String("capi")).toObject());
    if (!settings.ok())
        return settings.error();
    m_address = box.address();
    m_port = box.port(NetworkTargets::Port::Capi);
    m_peer = std::make_unique<CapiPeer>(*settings, [this](int connection, const QByteArray &message) {
        write(connection, message);
    });
    m_runFolder = box.runFolder();
    m_peer->setFaxFolder(m_runFolder);
    m_peer->setTamStorage(StorageService::servedFolderFor(m_runFolder), box.fixture().pathOf(QStringLiteral("storage")),
                          m_runFolder);
    // Without an "enabled" entry the box listens. When it is false the thread and the peer still
    // run, only without a server, and start() succeeds.
    const bool enabled = box.fixture().description().value(QLatin1String("capi")).toObject()
                             .value(QLatin1String("enabled")).toBool(true);
    return m_thread.start([this, enabled](QObject *context) -> VoidResult {
        // Kept so that setRefusing() can later create a new server on the same thread.
        m_context = context;
        return enabled ? listen(context) : VoidResult();
    });
}

VoidResult CapiPeerService::listen(QObject *context)
{
    m_server = new QTcpServer(context);
    QObject::connect(m_server, &QTcpServer::newConnection, context, [this] { accept(); });
    if (!m_server->listen(m_address, m_port)) {
        // The text is fetched first because the server that holds it is deleted next. Resetting
        // m_server matters too: setRefusing() reads a null pointer as "not listening".
        const QString why = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("remote CAPI cannot listen on %1:%2: %3").arg(m_address.toString()).arg(m_port).arg(why));
    }
    return {};
}

// Asking for the state already in force does nothing and succeeds. Sockets from
// nextPendingConnection() are children of the server, so deleting it ends the accepted connections
// along with the listening port. Listening again can fail, for instance when the port has been
// taken meanwhile, and that error is returned.
VoidResult CapiPeerService::setRefusing(bool refusing)
{
    VoidResult result;
    m_thread.invoke([&] {
        if (refusing && m_server) {
            delete m_server;
            m_server = nullptr;
        } else if (!refusing && !m_server) {
            result = listen(m_context);
        }
    });
    return result;
}

void CapiPeerService::stop()
{
    if (m_thread.isRunning()) {
        // Sockets may only be used on the thread they live in, so they are aborted there while it
        // still runs.
        m_thread.invoke([this] { abortClientSockets(m_sockets); });
    }
    m_thread.stop();
    // The server is a child of the thread's context object, so only the pointer is dropped here.
    m_server = nullptr;
    m_sockets.clear();
    m_input.clear();
}

QString CapiPeerService::describe() const
{
    return QStringLiteral("remote CAPI on %1:%2").arg(m_address.toString()).arg(m_port);
}

void CapiPeerService::accept()
{
    // One newConnection signal can stand for several waiting clients, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const int connection = m_nextConnection++;
        // Turns off Nagle's algorithm, so small messages are not held back to be merged.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_sockets.insert(connection, socket);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { received(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, connection, socket] {
            // The entries go before the peer is told, so anything it still sends to this
            // connection finds no socket in write() and is dropped. The socket is emitting this
            // signal, hence deleteLater() and not delete.
            m_sockets.remove(connection);
            m_input.remove(connection);
            m_peer->connectionClosed(connection);
            socket->deleteLater();
        });
    }
}

// A read can bring part of a frame or several at once. Complete frames are handled in order and
// the rest stays in m_input for the next read.
void CapiPeerService::received(int connection)
{
    QTcpSocket *socket = m_sockets.value(connection);
    if (!socket)
        return;
    QByteArray &input = m_input[connection];
    input.append(socket->readAll());
    // The client only ever sends single frames with a two-byte length.
    while (input.size() >= 3) {
        if (static_cast<quint8>(input[0]) != 0x80) {
            m_peer->protocolError(QStringLiteral("frame header 0x%1; closing the connection")
                                      .arg(static_cast<quint8>(input[0]), 2, 16, QLatin1Char('0')));
            // abort() emits disconnected at once, which removes this connection's buffer, so
            // `input` must not be touched afterwards.
            socket->abort();
            return;
        }
        // Low byte first: 0x34 0x01 gives 0x134, a message of 308 bytes and a frame of 311.
        const int length = static_cast<quint8>(input[1]) | (static_cast<quint8>(input[2]) << 8);
        if (input.size() < 3 + length)
            return;
        const QByteArray message = input.mid(3, length);
        input.remove(0, 3 + length);
        m_peer->receive(connection, message);
        // The connection can end while the peer handles the message. Its buffer is then gone and
        // `input` refers to nothing.
        if (!m_sockets.contains(connection))
            return;
    }
}

void CapiPeerService::write(int connection, const QByteArray &message)
{
    QTcpSocket *socket = m_sockets.value(connection);
    if (!socket)
        return;
    QByteArray frames;
    if (m_shape == FrameShape::Single) {
        frames.append(static_cast<char>(0x80));
        frames.append(static_cast<char>(message.size() & 0xff));
        frames.append(static_cast<char>(message.size() >> 8));
        frames.append(message);
    } else {
        // One number for all pieces of a message, kept below 16 because it fills bits 2 to 5 of
        // the header. The counter is shared by all connections.
        const int block = m_nextBlock;
        m_nextBlock = (m_nextBlock + 1) % 16;
        for (qsizetype offset = 0; offset < message.size(); offset += m_pieceLength) {
            const QByteArray piece = message.mid(offset, m_pieceLength);
            const bool last = offset + m_pieceLength >= message.size();
            const bool shortLength = piece.size() <= 0xff;
            // With block 3 and a piece length of 128, a 300-byte message goes out as pieces of
            // 128, 128 and 44 bytes headed 0x4d, 0x4d and 0x4c; bit 0 says that more follows. A
            // piece over 255 bytes starts from 0x80 and has a second length byte.
            frames.append(static_cast<char>((shortLength ? 0x40 : 0x80) | (block << 2) | (last ? 0 : 1)));
            frames.append(static_cast<char>(piece.size() & 0xff));
            if (!shortLength)
                frames.append(static_cast<char>(piece.size() >> 8));
            frames.append(piece);
        }
    }
    socket->write(frames);
    socket->flush();
}

// Runs `work` on the service thread and hands back its result. The callers' lambdas capture locals
// by reference, which relies on invoke() returning only after the work is done. T needs a default
// constructor, except for void, which has no value to store.
template <typename T>
T CapiPeerService::onThread(const std::function<T()> &work) const
{
    if constexpr (std::is_void_v<T>) {
        m_thread.invoke(work);
    } else {
        T result {};
        m_thread.invoke([&] { result = work(); });
        return result;
    }
}

void CapiPeerService::setAnswering(bool answering)
{
    onThread<void>([&] { m_peer->setAnswering(answering); });
}

void CapiPeerService::setNextApplId(quint16 applId)
{
    onThread<void>([&] { m_peer->setNextApplId(applId); });
}

void CapiPeerService::setRegistrationAnswer(quint16 info, quint16 result)
{
    onThread<void>([&] { m_peer->setRegistrationAnswer(info, result); });
}

void CapiPeerService::setCallHandlerFactory(CapiCallHandlerFactory factory)
{
    onThread<void>([&] { m_peer->setCallHandlerFactory(std::move(factory)); });
}

void CapiPeerService::setDialOutcome(const QByteArray &number, CapiDialOutcome outcome)
{
    onThread<void>([&] { m_peer->setDialOutcome(number, outcome); });
}

void CapiPeerService::setAudioPacing(int blockSamples, int leadSamples)
{
    onThread<void>([&] { m_peer->setAudioPacing(blockSamples, leadSamples); });
}

void CapiPeerService::setFrameShape(FrameShape shape, int pieceLength)
{
    onThread<void>([&] {
        m_shape = shape;
        // A length of zero would keep the loop in write() from ever advancing.
        m_pieceLength = std::max(1, pieceLength);
    });
}

void CapiPeerService::setFaxStation(const FaxStationSettings &station)
{
    onThread<void>([&] { m_peer->setFaxStation(station); });
}

void CapiPeerService::setHoldingCalls(bool holding)
{
    onThread<void>([&] { m_peer->setHoldingCalls(holding); });
}

void CapiPeerService::setDataLengthFault(const CapiDataLengthFault &fault)
{
    onThread<void>([&] { m_peer->setDataLengthFault(fault); });
}

void CapiPeerService::setB3Refusal(quint16 info)
{
    onThread<void>([&] { m_peer->setB3Refusal(info); });
}

void CapiPeerService::setIgnoringDisconnects(bool ignoring)
{
    onThread<void>([&] { m_peer->setIgnoringDisconnects(ignoring); });
}

// Needs no hop, as m_runFolder is set in start() before the thread runs.
QString CapiPeerService::receivedFaxFile(int callId) const
{
    return FaxAnsweringStation::receivedFileFor(m_runFolder, callId);
}

int CapiPeerService::ring(quint32 controller, const QByteArray &callingNumber, const QByteArray &calledNumber,
                          quint16 cipValue)
{
    return onThread<int>([&] { return m_peer->ring(controller, callingNumber, calledNumber, cipValue); });
}

void CapiPeerService::hangUp(int callId, quint16 reason)
{
    onThread<void>([&] { m_peer->hangUp(callId, reason); });
}

bool CapiPeerService::sendToApplication(quint16 applId, const QByteArray &message)
{
    return onThread<bool>([&] { return m_peer->sendToApplication(applId, message); });
}

int CapiPeerService::sendIndication(quint16 applId, quint8 command, const QByteArray &parameters)
{
    return onThread<int>([&] { return m_peer->sendIndication(applId, command, parameters); });
}

bool CapiPeerService::sendDataBlock(int callId, const QByteArray &data)
{
    return onThread<bool>([&] { return m_peer->sendDataBlock(callId, data); });
}

void CapiPeerService::setTamControl(const TamControlSettings &settings)
{
    onThread<void>([&] { m_peer->setTamControl(settings); });
}

QList<TamDelete> CapiPeerService::tamDeletes() const
{
    return onThread<QList<TamDelete>>([&] { return m_peer->tamDeletes(); });
}

// The bytes bypass write(), so the caller supplies any frame header itself and can send broken or
// partial frames. False when no connection with an open socket holds the ApplID.
bool CapiPeerService::sendRawToApplication(quint16 applId, const QByteArray &bytes, bool thenClose)
{
    return onThread<bool>([&] {
        const std::optional<int> connection = m_peer->connectionOf(applId);
        QTcpSocket *socket = connection ? m_sockets.value(*connection) : nullptr;
        if (!socket)
            return false;
        socket->write(bytes);
        socket->flush();
        if (thenClose)
            socket->disconnectFromHost();
        return true;
    });
}

void CapiPeerService::closeConnections()
{
    onThread<void>([&] {
        for (QTcpSocket *socket : m_sockets)
            socket->disconnectFromHost();
    });
}

int CapiPeerService::connectionCount() const
{
    return onThread<int>([&] { return static_cast<int>(m_sockets.size()); });
}

// The caller gets a copy made on the service thread, which later calls do not change.
QList<CapiCallRecord> CapiPeerService::calls() const
{
    return onThread<QList<CapiCallRecord>>([&] { return m_peer->calls(); });
}

QList<CapiPeer::ApplicationRecord> CapiPeerService::applications() const
{
    return onThread<QList<CapiPeer::ApplicationRecord>>([&] { return m_peer->applications(); });
}

QList<CapiWireMessage> CapiPeerService::receivedMessages() const
{
    return onThread<QList<CapiWireMessage>>([&] { return m_peer->receivedMessages(); });
}

QStringList CapiPeerService::protocolErrors() const
{
    return onThread<QStringList>([&] { return m_peer->protocolErrors(); });
}

int CapiPeerService::unansweredIndications() const
{
    return onThread<int>([&] { return m_peer->unansweredIndications(); });
}

// The condition runs on the service thread, so the peer cannot change while it looks. The sleep is
// in the caller's thread and leaves the service free to handle traffic. The condition is tested
// before the clock, so one that already holds succeeds even with a timeout of 0.
bool CapiPeerService::waitUntil(const std::function<bool(const CapiPeer &)> &condition, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        if (onThread<bool>([&] { return condition(*m_peer); }))
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
}
