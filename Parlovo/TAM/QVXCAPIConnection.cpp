/*
 * Registers an application with CAPI 2.0 and takes its calls from dialling or ringing to hang-up.
 * A table of Connection objects holds each call's identifiers and state. Methods such as connect,
 * sendData and disconnect look a call up there and send a request, whose outcome arrives later as
 * a message. The owner has to call handleCAPIMsg again and again: it fetches those messages,
 * answers the indications, updates the table and informs the delegate. Because the delegate may
 * call back into this class, code that goes on after a notification looks the connection up again
 * by its id.
 */
#include "Parlovo/TAM/QVXCAPIConnection.h"

#include "CAPI20/CapiHost.h"
#include "CAPI20/CapiPartyNumber.h"
#include "CAPI20/CapiResponse.h"
#include "CAPI20/CapiStructure.h"
#include "Platform/Log.h"

#include <algorithm>

namespace {

const QString LogTag = QStringLiteral("QVXCAPIConnection");

// What the application registers: one logical connection, seven data blocks of 128 bytes.
constexpr unsigned MaxLogicalConnections = 1;
constexpr unsigned MaxDataBlocks = 7;
constexpr unsigned MaxDataBlockLength = 128;

// An identifier is also sent as the 16-bit message number of CONNECT_REQ, so it has to fit into a
// word.
constexpr quint32 ConnectionIDCount = 65535;  // identifiers 0..65534
// Bounds one call of handleCAPIMsg, so the caller regains control even when messages keep
// arriving.
constexpr int MessagesPerRound = 6;
constexpr std::chrono::milliseconds LongestWait = std::chrono::seconds(1);
// Both go into structures with a one-byte length.
constexpr qsizetype MaxNumberDigits = CapiPartyNumber::MaxDigits;
// In a CAPI structure the length byte 0xff announces a longer length field, so 254 bytes is the
// most that the short form can hold.
constexpr qsizetype MaxUserUserData = 0xfe;

// CAPI 2.0 Info values.
constexpr unsigned IllegalMessage = 0x1102;
constexpr unsigned QueueEmpty = 0x1104;
constexpr unsigned NotInThisState = 0x2001;
constexpr unsigned IllegalIdentifier = 0x2002;
constexpr unsigned IllegalParameterCoding = 0x2007;
constexpr unsigned DataLengthNotSupported = 0x300c;

// CONNECT_RESP: the call is left to other applications; or no connection could be made for it.
constexpr quint16 IgnoreCall = 1;
constexpr quint16 RejectNormalClearing = 2;

QString hex(unsigned value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// The result points into `bytes`, which therefore has to stay alive and unchanged until put() has
// encoded the message.
unsigned char *structureOf(const QByteArray &bytes)
{
    // The codec only reads the structures it is given.
    return reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData()));
}

// A number's digits for a party-number structure, or nullopt when it is too long.
std::optional<QByteArray> digitsOf(const QString &number)
{
    // The limit applies to UTF-8 bytes, not characters, because bytes are what the structure
    // holds.
    QByteArray digits = number.toUtf8();
    if (digits.size() > MaxNumberDigits)
        return std::nullopt;
    return digits;
}

// As stored in a connection: the structure and a trailing zero byte; the single byte 0x00 when empty.
QByteArray storedParty(const QByteArray &structure)
{
    // The structure's length byte does not count the added zero, so it is not sent;
    // callingPartyNumberForConnection uses it to find the end of the digits.
    return structure + '\0';
}

// Takes the lowest set bit of the mask as the CIP value: 0x10010 has bits 4 and 16 set and gives
// 4. An empty mask gives 0, and bit 31 is not looked at.
int cipValueOf(quint32 serviceMask)
{
    for (int bit = 0; bit <= 30; ++bit) {
        if (serviceMask & (1u << bit))
            return bit;
    }
    return 0;
}

quint16 profileWord(const unsigned char *profile, int offset)
{
    // Profile words are little-endian; the bytes 02 00 give 2 whatever the byte order of the host.
    return static_cast<quint16>(profile[offset] | (profile[offset + 1] << 8));
}

} // namespace

// One call in the table. The PLCI and NCCI are optional because CAPI assigns them along the way:
// the PLCI comes with CONNECT_CONF or CONNECT_IND, the NCCI with CONNECT_B3_CONF or
// CONNECT_B3_IND. Until then the call can be found by its id only.
struct QVXCAPIConnection::Connection
{
    int id = 0;
    QString state = QVXCAPIConnectionDisconnectedStateString;
    // Tells whether this side has to take the next step. When set, CONNECT_ACTIVE_IND leads to a
    // CONNECT_B3_REQ and DISCONNECT_B3_IND to a DISCONNECT_REQ. It is cleared once data can flow
    // and set again by disconnect().
    bool initiator = false;
    // A single zero byte is a structure of length zero, that is, no number.
    QByteArray calledParty = QByteArray(1, '\0');
    QByteArray callingParty = QByteArray(1, '\0');
    std::optional<quint32> plci;
    // Taken from the low byte of the PLCI, so it means nothing while plci is empty.
    quint32 controller = 0;
    std::optional<quint32> ncci;
    // The message number of the CONNECT_IND not yet answered.
    std::optional<_cword> offerNumber;
};

// Creation ---------------------------------------------------------------------------

std::unique_ptr<QVXCAPIConnection> QVXCAPIConnection::connectionWithServerAddress(const QString &address)
{
    // Set ahead of the installation check and the registration, so that both already use this
    // address. A blank one leaves the host setting untouched.
    if (!address.trimmed().isEmpty()) {
        CapiHost::set(address);
        Log::tagged(LogTag, QStringLiteral("Initializing CAPI server %1").arg(Log::escaped(address.trimmed(), 200)));
    }
    // The return value is an Info code, not a truth value: 0 means installed.
    if (const unsigned installed = capi20_isinstalled(); installed != 0) {
        Log::error(LogTag, QStringLiteral("CAPI not installed! (%1)").arg(installed));
        return nullptr;
    }
    unsigned applId = 0;
    if (const unsigned registered = capi20_register(MaxLogicalConnections, MaxDataBlocks, MaxDataBlockLength, &applId);
        registered != 0) {
        Log::error(LogTag, QStringLiteral("Error registering CAPI! (%1)").arg(registered));
        return nullptr;
    }
    // Created only after a successful registration, because the destructor releases this id.
    return std::unique_ptr<QVXCAPIConnection>(new QVXCAPIConnection(applId));
}

QVXCAPIConnection::QVXCAPIConnection(unsigned applId) : m_applId(applId) {}

QVXCAPIConnection::~QVXCAPIConnection()
{
    if (capi20_release(m_applId) != 0)
        Log::error(LogTag, QStringLiteral("Error releasing CAPI!"));
}

void QVXCAPIConnection::setLastConnectionID(quint32 connectionID)
{
    // The value is the next candidate, not one already used: newConnection tries it first. It is
    // brought into range, so 65535 becomes 0.
    m_lastConnectionID = connectionID % ConnectionIDCount;
}

void QVXCAPIConnection::setDelegate(QVXCAPIConnectionDelegate *delegate)
{
    // Null is allowed and turns notifications off; an incoming call is then left to other
    // applications.
    m_delegate = delegate;
}

// The table --------------------------------------------------------------------------

QVXCAPIConnection::Connection *QVXCAPIConnection::newConnection()
{
    // Also guarantees that the search below ends, since at least one identifier is free after this
    // test.
    if (m_connections.size() >= ConnectionIDCount)
        return nullptr;
    // After a wrap an identifier may still be in use: it is skipped, never handed out twice.
    quint32 id = m_lastConnectionID;
    while (byID(static_cast<int>(id)))
        id = (id + 1) % ConnectionIDCount;
    // Wraps after the highest identifier: 65534 is followed by 0.
    m_lastConnectionID = (id + 1) % ConnectionIDCount;
    auto connection = std::make_unique<Connection>();
    connection->id = static_cast<int>(id);
    m_connections.push_back(std::move(connection));
    // The table holds pointers, so this address stays the same when the table grows. It becomes
    // invalid when removeConnection destroys the entry.
    return m_connections.back().get();
}

void QVXCAPIConnection::removeConnection(int connectionID)
{
    std::erase_if(m_connections, [&](const auto &connection) { return connection->id == connectionID; });
}

QVXCAPIConnection::Connection *QVXCAPIConnection::byID(int connectionID) const
{
    for (const auto &connection : m_connections) {
        if (connection->id == connectionID)
            return connection.get();
    }
    return nullptr;
}

QVXCAPIConnection::Connection *QVXCAPIConnection::byPLCI(quint32 plci) const
{
    for (const auto &connection : m_connections) {
        // The test for a value comes first, so a call still waiting for its PLCI never matches,
        // not even a search for 0.
        if (connection->plci && *connection->plci == plci)
            return connection.get();
    }
    return nullptr;
}

QVXCAPIConnection::Connection *QVXCAPIConnection::byNCCI(quint32 ncci) const
{
    for (const auto &connection : m_connections) {
        if (connection->ncci && *connection->ncci == ncci)
            return connection.get();
    }
    return nullptr;
}

QVariantMap QVXCAPIConnection::record(const Connection *connection) const
{
    // An unknown call thus becomes an empty map in the public lookups, and the static readers turn
    // that into -1, false or an empty string.
    if (!connection)
        return {};
    QVariantMap record {
        {QVXCAPIConnectionIDKey, static_cast<uint>(connection->id)},
        {QVXCAPIConnectionStateKey, connection->state},
        {QVXCAPIConnectionInitiatorKey, connection->initiator},
        {QVXCAPIConnectionCalledPartyKey, connection->calledParty},
        {QVXCAPIConnectionCallingPartyKey, connection->callingParty},
    };
    // These keys are present only once the values are known; PLCIForConnection and
    // NCCIForConnection answer -1 when they are absent.
    if (connection->plci) {
        record.insert(QVXCAPIConnectionPLCIKey, static_cast<uint>(*connection->plci));
        record.insert(QVXCAPIConnectionControllerKey, static_cast<uint>(connection->controller));
    }
    if (connection->ncci)
        record.insert(QVXCAPIConnectionNCCIKey, static_cast<uint>(*connection->ncci));
    return record;
}

QList<QVariantMap> QVXCAPIConnection::connections() const
{
    QList<QVariantMap> records;
    for (const auto &connection : m_connections)
        records.append(record(connection.get()));
    return records;
}

QVariantMap QVXCAPIConnection::objectInConnectionsAtIndex(int index) const
{
    if (index < 0 || index >= countOfConnections())
        return {};
    return record(m_connections[static_cast<size_t>(index)].get());
}

QVariantMap QVXCAPIConnection::connectionForConnectionID(int connectionID) const
{
    return record(byID(connectionID));
}

QVariantMap QVXCAPIConnection::connectionForPLCI(quint32 plci) const
{
    return record(byPLCI(plci));
}

QVariantMap QVXCAPIConnection::connectionForNCCI(quint32 ncci) const
{
    return record(byNCCI(ncci));
}

int QVXCAPIConnection::connectionIDForConnection(const QVariantMap &connection)
{
    return connection.contains(QVXCAPIConnectionIDKey) ? static_cast<int>(connection.value(QVXCAPIConnectionIDKey).toUInt()) : -1;
}

qint64 QVXCAPIConnection::PLCIForConnection(const QVariantMap &connection)
{
    // The 64-bit result keeps -1 distinct from all 32-bit identifiers.
    return connection.contains(QVXCAPIConnectionPLCIKey) ? connection.value(QVXCAPIConnectionPLCIKey).toUInt() : -1;
}

qint64 QVXCAPIConnection::NCCIForConnection(const QVariantMap &connection)
{
    return connection.contains(QVXCAPIConnectionNCCIKey) ? connection.value(QVXCAPIConnectionNCCIKey).toUInt() : -1;
}

bool QVXCAPIConnection::initiatorForConnection(const QVariantMap &connection)
{
    return connection.value(QVXCAPIConnectionInitiatorKey).toBool();
}

QString QVXCAPIConnection::callingPartyNumberForConnection(const QVariantMap &connection)
{
    // The stored form is a length byte, two more bytes, the digits and a closing zero. For 06 00
    // 80 "1234" 00 the first three bytes are skipped and the text ends at the zero, which leaves
    // "1234". Without at least four bytes there is no digit to return.
    const QByteArray party = connection.value(QVXCAPIConnectionCallingPartyKey).toByteArray();
    if (party.size() < 4)
        return {};
    const QByteArray digits = party.mid(3);
    return QString::fromUtf8(digits.left(digits.indexOf('\0')));
}

// The state is stored before the delegate hears of it, so a lookup from the callback sees the new
// value. The delegate is told even if the id has left the table, which the disconnect paths use to
// report a call they have just removed.
void QVXCAPIConnection::changeState(int connectionID, const QString &state)
{
    if (Connection *connection = byID(connectionID))
        connection->state = state;
    if (m_delegate)
        m_delegate->connectionChangedState(connectionID, state);
}

// Queries ----------------------------------------------------------------------------

int QVXCAPIConnection::numController() const
{
    // CAPI fills a profile of 64 bytes. For controller 0 the first word is the number of installed
    // controllers.
    unsigned char profile[64] {};
    if (capi20_get_profile(0, profile) != 0)
        return -1;
    return profileWord(profile, 0);
}

int QVXCAPIConnection::numOfSupportedBChannels(int controller) const
{
    // Controller 0 must be kept out, because CAPI would answer it with the controller count
    // instead of a channel count.
    unsigned char profile[64] {};
    if (controller < 1 || capi20_get_profile(static_cast<unsigned>(controller), profile) != 0)
        return -1;
    return profileWord(profile, 2);
}

int QVXCAPIConnection::numberOfConnections(int controller) const
{
    // A dialled call counts only after its CONNECT_CONF, since its controller is not recorded
    // before.
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(), [&](const auto &connection) {
        return connection->plci && static_cast<int>(connection->controller) == controller;
    }));
}

int QVXCAPIConnection::freeController() const
{
    // If the profile can't be read, the count is -1, the loop does not run and the result is -1.
    // With two channels and two calls on controller 1, the search moves on to controller 2.
    const int controllers = numController();
    for (int controller = 1; controller <= controllers; ++controller) {
        if (numOfSupportedBChannels(controller) > numberOfConnections(controller))
            return controller;
    }
    return -1;
}

// Requests ---------------------------------------------------------------------------

unsigned QVXCAPIConnection::put(_cmsg &message)
{
    // capi_put_cmsg encodes into a buffer of a fixed size without looking.
    if (!CapiStructure::fitsCodecBuffer(message)) {
        // Nothing has been sent at this point, and the caller sees the same kind of Info code as
        // for a refusal by CAPI.
        Log::error(LogTag, QStringLiteral("message 0x%1 0x%2 is too long to be sent")
                               .arg(message.Command, 2, 16, QLatin1Char('0'))
                               .arg(message.Subcommand, 2, 16, QLatin1Char('0')));
        return IllegalParameterCoding;
    }
    return capi_put_cmsg(&message);
}

unsigned QVXCAPIConnection::listen(quint32 cipMask, quint32 infoMask, int controller)
{
    // A result of 0 says that the request was queued; whether the controller accepts it comes
    // later in LISTEN_CONF.
    const auto listenOn = [&](unsigned on) {
        _cmsg message {};
        capi_fill_LISTEN_REQ(&message, static_cast<_cword>(m_applId), 0, on, infoMask, cipMask, 0, nullptr, nullptr);
        return put(message);
    };
    // -1 stands for all controllers. The loop then stops at the first failure, and requests
    // already sent to lower controllers stay in force.
    if (controller != -1)
        return listenOn(static_cast<unsigned>(controller));
    const int controllers = numController();
    for (int each = 1; each <= controllers; ++each) {
        if (const unsigned result = listenOn(static_cast<unsigned>(each)); result != 0)
            return result;
    }
    return 0;
}

int QVXCAPIConnection::prepareConnect(const QString &calledNumber, const QString &callingNumber, quint32 serviceMask,
                                      quint16 b1Protocol, quint16 b2Protocol, quint16 b3Protocol, int controller,
                                      _cmsg &message)
{
    // Checked before an entry is made, so a number that is too long leaves nothing behind in the
    // table.
    const std::optional<QByteArray> called = digitsOf(calledNumber);
    const std::optional<QByteArray> calling = digitsOf(callingNumber);
    if (!called || !calling) {
        Log::error(LogTag, QStringLiteral("Connect: a party number is longer than %1 digits").arg(MaxNumberDigits));
        return -1;
    }
    if (controller == -1) {
        // With no channel free, controller 1 is tried all the same, and it is left to CAPI to
        // refuse the call.
        const int free = freeController();
        controller = free == -1 ? 1 : free;
    }
    Connection *connection = newConnection();
    if (!connection) {
        Log::error(LogTag, QStringLiteral("Connect: every connection identifier is in use"));
        return -1;
    }
    // The structures are kept in the connection because the message only points at them. The entry
    // must therefore live until connectPrepared has sent the message.
    connection->calledParty = called->isEmpty() ? QByteArray(1, '\0') : storedParty(CapiPartyNumber::called(*called));
    connection->callingParty = calling->isEmpty() ? QByteArray(1, '\0') : storedParty(CapiPartyNumber::calling(*calling));

    message = _cmsg {};
    // The connection's id serves as message number. CONNECT_CONF returns it, and
    // confirmedConnection needs it to find the call, which has no PLCI yet.
    capi_cmsg_header(&message, m_applId, CAPI_CONNECT, CAPI_REQ, static_cast<_cword>(connection->id),
                     static_cast<_cdword>(controller));
    message.CIPValue = static_cast<_cword>(cipValueOf(serviceMask));
    message.CalledPartyNumber = structureOf(connection->calledParty);
    message.CallingPartyNumber = structureOf(connection->callingParty);
    message.B1protocol = b1Protocol;
    message.B2protocol = b2Protocol;
    message.B3protocol = b3Protocol;
    return connection->id;
}

unsigned QVXCAPIConnection::connectPrepared(int connectionID, _cmsg &message)
{
    // The entry may have gone since prepareConnect, and with it the numbers the message points at.
    if (!byID(connectionID))
        return IllegalIdentifier;
    const unsigned result = put(message);
    if (result != 0) {
        Log::error(LogTag, QStringLiteral("Connect: error in CAPI_PUT_MESSAGE (%1)").arg(hex(result)));
        // No confirmation will follow a request that was not sent, so the entry has to be removed
        // here. The delegate hears nothing; the caller gets the result code.
        removeConnection(connectionID);
    }
    return result;
}

unsigned QVXCAPIConnection::connect(const QString &calledNumber, const QString &callingNumber, quint32 serviceMask,
                                    quint16 b1Protocol, quint16 b2Protocol, quint16 b3Protocol, int controller,
                                    int *connectionID)
{
    _cmsg message {};
    const int id = prepareConnect(calledNumber, callingNumber, serviceMask, b1Protocol, b2Protocol, b3Protocol,
                                  controller, message);
    // A number that is too long and a full table both give this code. The connection id is handed
    // out only on success and is -1 otherwise.
    const unsigned result = id < 0 ? IllegalParameterCoding : connectPrepared(id, message);
    if (connectionID)
        *connectionID = result == 0 ? id : -1;
    return result;
}

unsigned QVXCAPIConnection::answerCall(int connectionID, quint16 reject, quint16 b1Protocol, quint16 b2Protocol,
                                       quint16 b3Protocol, const QByteArray &b3Configuration)
{
    Connection *connection = byID(connectionID);
    if (!connection)
        return IllegalIdentifier;
    // The offer's message number exists only between CONNECT_IND and its response, so a second
    // answer to the same call ends here, as does one for a dialled call.
    if (!connection->offerNumber || !connection->plci)
        return NotInThisState;
    if (b3Configuration.size() > 0xfe)
        return IllegalParameterCoding;
    // The structure begins with its length: three bytes of configuration become 03 followed by
    // them. The local variable has to outlive the put() below, which reads it through a pointer.
    const QByteArray configuration = QByteArray(1, static_cast<char>(b3Configuration.size())) + b3Configuration;
    CapiResponse::Choice choice;
    choice.reject = reject;
    choice.b1Protocol = b1Protocol;
    choice.b2Protocol = b2Protocol;
    choice.b3Protocol = b3Protocol;
    choice.b3Configuration = b3Configuration.isEmpty() ? nullptr : structureOf(configuration);
    _cmsg response;
    // The response must carry the message number of the indication. Taking it out of the
    // connection marks the call as answered, even if put() then fails.
    CapiResponse::fillConnectResponse(response, static_cast<_cword>(m_applId), *std::exchange(connection->offerNumber, std::nullopt),
                                      *connection->plci, choice);
    return put(response);
}

unsigned QVXCAPIConnection::sendDisconnectB3(Connection &connection)
{
    _cmsg message {};
    // The NCCI is read without a check; disconnect() has made sure that it is set.
    capi_fill_DISCONNECT_B3_REQ(&message, static_cast<_cword>(m_applId), 0, *connection.ncci, nullptr);
    return put(message);
}

unsigned QVXCAPIConnection::sendDisconnectRequest(Connection &connection)
{
    _cmsg message {};
    // The PLCI must be set. Callers have either tested it or found the connection by it.
    capi_fill_DISCONNECT_REQ(&message, static_cast<_cword>(m_applId), 0, *connection.plci, nullptr, nullptr, nullptr,
                             nullptr);
    return put(message);
}

unsigned QVXCAPIConnection::disconnect(int connectionID)
{
    Connection *connection = byID(connectionID);
    if (!connection)
        return IllegalIdentifier;
    // Clearing goes from the inside out. With a B3 connection, only that is closed now, and
    // DISCONNECT_B3_IND later triggers the DISCONNECT_REQ. Without one, the call itself is cleared
    // at once. A pending B connection appears in both conditions, because its NCCI decides which
    // way it goes.
    const QString &state = connection->state;
    if ((state == QVXCAPIConnectionConnectedStateString || state == QVXCAPIConnectionBConnectPendingStateString)
        && connection->ncci) {
        // Set so that the handler of DISCONNECT_B3_IND goes on to clear the call.
        connection->initiator = true;
        return sendDisconnectB3(*connection);
    }
    if ((state == QVXCAPIConnectionDConnectedStateString || state == QVXCAPIConnectionDConnectPendingStateString
         || state == QVXCAPIConnectionBDisconnectPendingStateString || state == QVXCAPIConnectionBConnectPendingStateString)
        && connection->plci) {
        connection->initiator = true;
        return sendDisconnectRequest(*connection);
    }
    // In the remaining cases there is nothing to send, and that counts as success.
    return 0;
}

unsigned QVXCAPIConnection::sendData(int connectionID, const QByteArray &data, quint16 dataHandle)
{
    Connection *connection = byID(connectionID);
    if (!connection)
        return IllegalIdentifier;
    if (connection->state != QVXCAPIConnectionConnectedStateString || !connection->ncci)
        return NotInThisState;
    // The block size was fixed at registration, and longer data is refused, not split: 128 bytes
    // pass, 129 do not.
    if (data.size() > qsizetype(MaxDataBlockLength))
        return DataLengthNotSupported;
    _cmsg message {};
    // The handle comes back through connectionDataHandleConfirmed, which lets the caller match a
    // confirmation to its block.
    capi_fill_DATA_B3_REQ(&message, static_cast<_cword>(m_applId), 0, *connection->ncci, structureOf(data),
                          static_cast<_cword>(data.size()), dataHandle, 0);
    return put(message);
}

unsigned QVXCAPIConnection::sendInfo(int connectionID, const QByteArray &userUserData)
{
    Connection *connection = byID(connectionID);
    if (!connection)
        return IllegalIdentifier;
    // Uses the NCCI once there is one and the PLCI before that; a dialled call still waiting for
    // its confirmation has neither.
    const std::optional<quint32> address = connection->ncci ? connection->ncci : connection->plci;
    if (!address)
        return NotInThisState;
    if (userUserData.size() > MaxUserUserData)
        return IllegalParameterCoding;
    const QByteArray structure = QByteArray(1, static_cast<char>(userUserData.size())) + userUserData;
    _cmsg message {};
    capi_fill_INFO_REQ(&message, static_cast<_cword>(m_applId), 0, *address, nullptr, nullptr, nullptr,
                       structureOf(structure), nullptr, nullptr);
    return put(message);
}

bool QVXCAPIConnection::prepareInfo(int connectionID, const QString &calledNumber, _cmsg &message)
{
    Connection *connection = byID(connectionID);
    const std::optional<QByteArray> called = digitsOf(calledNumber);
    if (!connection || !called)
        return false;
    const std::optional<quint32> address = connection->ncci ? connection->ncci : connection->plci;
    if (!address)
        return false;
    // Replaces the number stored for the call, so later records show these digits. The message
    // points at them and must be sent before they are replaced again or the call is removed.
    connection->calledParty = called->isEmpty() ? QByteArray(1, '\0') : storedParty(CapiPartyNumber::called(*called));
    message = _cmsg {};
    capi_fill_INFO_REQ(&message, static_cast<_cword>(m_applId), 0, *address, structureOf(connection->calledParty),
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

unsigned QVXCAPIConnection::sendInfoPrepared(int connectionID, _cmsg &message)
{
    // Tested again, because the digits the message refers to belong to the connection and vanish
    // with it.
    if (!byID(connectionID))
        return IllegalIdentifier;
    return put(message);
}

// The message pump -----------------------------------------------------------------

unsigned QVXCAPIConnection::handleCAPIMsg(std::chrono::milliseconds longestWait)
{
    // Negative waits become 0 and long ones a second: 1500 ms turns into 1 s and 0 µs, 250 ms into
    // 0 s and 250000 µs.
    const auto wait = std::clamp(longestWait, std::chrono::milliseconds(0), LongestWait);
    timeval timeout {static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    unsigned result = capi20_waitformessage(m_applId, &timeout);
    // An empty queue is the normal end of a quiet wait, so it is returned without a log entry.
    if (result == QueueEmpty)
        return QueueEmpty;
    if (result != 0) {
        Log::error(LogTag, QStringLiteral("CAPI_GET_CMSG returns Info != 0 in function Handle_CAPI_Msg (%1)").arg(hex(result)));
        return result;
    }
    for (int round = 0; round < MessagesPerRound; ++round) {
        m_message = _cmsg {};
        result = capi_get_cmsg(&m_message, m_applId);
        // Ends the round with result 0, because the wait had already reported a message.
        if (result == QueueEmpty)
            break;
        if (result == IllegalMessage) {
            // The remote CAPI layer dropped it before any decoder saw it.
            Log::tagged(LogTag, QStringLiteral("dropped a message from the box that is no valid CAPI 2.0 message for an application"));
            continue;
        }
        if (result != 0) {
            Log::error(LogTag, QStringLiteral("CAPI_GET_CMSG returns Info != 0 in function Handle_CAPI_Msg (%1)").arg(hex(result)));
            return result;
        }
        if (m_message.Subcommand == CAPI_CONF) {
            handleConfirmation(m_message);
        } else if (m_message.Subcommand == CAPI_IND) {
            handleIndication(m_message);
        } else {
            Log::error(LogTag, QStringLiteral("Unknown subcommand in function Handle_CAPI_Msg"));
            // Messages still queued are left for the next call.
            break;
        }
    }
    return 0;
}

// Confirmations ----------------------------------------------------------------------

QVXCAPIConnection::Connection *QVXCAPIConnection::confirmedConnection(const _cmsg &message) const
{
    Connection *connection = nullptr;
    const char *name = nullptr;
    const char *key = "PLCI";
    switch (message.Command) {
    case CAPI_CONNECT:
        // Looked up by message number, because the PLCI that this confirmation brings is not yet
        // in the table.
        connection = byID(message.Messagenumber);
        name = "CONNECT_CONF";
        key = "message number";
        break;
    case CAPI_CONNECT_B3:
        // The low 16 bits of an NCCI are the PLCI it belongs to: NCCI 0x00010101 belongs to PLCI
        // 0x0101.
        connection = byPLCI(message.adr.adrNCCI & 0xffff);
        name = "CONNECT_B3_CONF";
        break;
    case CAPI_DISCONNECT:
        connection = byPLCI(message.adr.adrPLCI);
        name = "DISCONNECT_CONF";
        break;
    case CAPI_DISCONNECT_B3:
    case CAPI_DATA_B3:
        connection = byNCCI(message.adr.adrNCCI);
        name = message.Command == CAPI_DATA_B3 ? "DATA_B3_CONF" : "DISCONNECT_B3_CONF";
        key = "NCCI";
        break;
    default:
        return nullptr;
    }
    if (!connection)
        Log::error(LogTag, QStringLiteral("invalid %1 in %2 in function Handle_Confirmation")
                               .arg(QLatin1String(key), QLatin1String(name)));
    return connection;
}

void QVXCAPIConnection::handleConfirmation(const _cmsg &message)
{
    // In CAPI, Info values up to 0xff accompany a request that was accepted, so 0x0001 continues
    // as a success while 0x2001 takes the failure path.
    if (message.Info > 0xff) {
        Log::error(LogTag, QStringLiteral("Info value %1 indicates error, function handleConfirmation").arg(hex(message.Info)));
        handleFailedConfirmation(message);
        return;
    }
    // Confirmations that change no call's state leave here, before the lookup would log them as
    // invalid.
    switch (message.Command) {
    case CAPI_LISTEN:
    case CAPI_INFO:
    case CAPI_ALERT:
    case CAPI_FACILITY:
        return;
    case CAPI_CONNECT:
    case CAPI_CONNECT_B3:
    case CAPI_DISCONNECT:
    case CAPI_DISCONNECT_B3:
    case CAPI_DATA_B3:
        break;
    default:
        Log::error(LogTag, QStringLiteral("Confirmation not handled in function Handle_Confirmation"));
        return;
    }
    Connection *connection = confirmedConnection(message);
    if (!connection)
        return;
    switch (message.Command) {
    case CAPI_CONNECT:
        // From here on the call can be found by its PLCI, as the later indications require. Its
        // low byte names the controller, which for 0x0101 is 1.
        connection->plci = message.adr.adrPLCI;
        connection->controller = message.adr.adrPLCI & 0xff;
        connection->initiator = true;
        changeState(connection->id, QVXCAPIConnectionDConnectPendingStateString);
        return;
    case CAPI_CONNECT_B3:
        connection->ncci = message.adr.adrNCCI;
        changeState(connection->id, QVXCAPIConnectionBConnectPendingStateString);
        return;
    case CAPI_DISCONNECT:
        changeState(connection->id, QVXCAPIConnectionDDisconnectPendingStateString);
        return;
    case CAPI_DISCONNECT_B3:
        // Makes the DISCONNECT_B3_IND that follows go on to clear the call.
        connection->initiator = true;
        changeState(connection->id, QVXCAPIConnectionBDisconnectPendingStateString);
        return;
    default:
        // Only DATA_B3 gets this far. The handle tells the delegate which block is done.
        if (m_delegate)
            m_delegate->connectionDataHandleConfirmed(connection->id, message.DataHandle, message.Info);
    }
}

void QVXCAPIConnection::handleFailedConfirmation(const _cmsg &message)
{
    switch (message.Command) {
    case CAPI_LISTEN:
    case CAPI_INFO:
    case CAPI_ALERT: {
        const char *name = message.Command == CAPI_LISTEN ? "LISTEN_CONF" : message.Command == CAPI_INFO ? "INFO_CONF" : "ALERT_CONF";
        Log::error(LogTag, QStringLiteral("Info != 0 in %1 in function Handle_Confirmation").arg(QLatin1String(name)));
        return;
    }
    default:
        break;
    }
    Connection *connection = confirmedConnection(message);
    if (!connection)
        return;
    // Copied because removeConnection destroys the object the id would be read from.
    const int id = connection->id;
    switch (message.Command) {
    case CAPI_CONNECT:
        // The delegate sees a failed call pass through the pending state first. The disconnected
        // state is reported after the removal, when a lookup no longer finds the call.
        changeState(id, QVXCAPIConnectionDConnectPendingStateString);
        removeConnection(id);
        changeState(id, QVXCAPIConnectionDisconnectedStateString);
        return;
    case CAPI_CONNECT_B3:
        // The call itself still stands without its B3 connection, so it is cleared; the entry goes
        // when DISCONNECT_IND arrives.
        sendDisconnectRequest(*connection);
        return;
    case CAPI_DATA_B3:
        // A block that failed is reported as well, with its Info value, so the delegate can
        // account for the handle.
        if (m_delegate)
            m_delegate->connectionDataHandleConfirmed(id, message.DataHandle, message.Info);
        return;
    default:
        return;
    }
}

// Indications ------------------------------------------------------------------------

unsigned QVXCAPIConnection::answer(const _cmsg &indication)
{
    CapiResponse::Choice choice;
    // A B3 connection offered for no call of ours is refused.
    if (indication.Command == CAPI_CONNECT_B3 && !byPLCI(indication.adr.adrNCCI & 0xffff))
        choice.reject = RejectNormalClearing;
    _cmsg response;
    // When there is no response to build, nothing is sent, and that is not treated as an error.
    if (!CapiResponse::build(indication, response, choice))
        return 0;
    const unsigned result = put(response);
    if (result != 0)
        Log::error(LogTag, QStringLiteral("answering indication 0x%1 failed (%2)")
                               .arg(indication.Command, 2, 16, QLatin1Char('0')).arg(hex(result)));
    return result;
}

QByteArray QVXCAPIConnection::receivedStructure(const _cmsg &message, const unsigned char *structure, const char *name) const
{
    // The structure's length comes from the other side, so it is checked against the message
    // before use. Callers get an empty result and need no error path of their own.
    const std::optional<QByteArray> content = CapiStructure::content(message, structure);
    if (!content) {
        Log::tagged(LogTag, QStringLiteral("the %1 reaches past the message; taken as empty").arg(QLatin1String(name)));
        return {};
    }
    return *content;
}

void QVXCAPIConnection::handleIndication(const _cmsg &message)
{
    switch (message.Command) {
    case CAPI_CONNECT:
        connectIndication(message);
        return;
    case CAPI_CONNECT_ACTIVE: {
        // Answered before the lookup, so an indication for an unknown call gets its response too.
        answer(message);
        Connection *connection = byPLCI(message.adr.adrPLCI);
        if (!connection)
            return;
        const int id = connection->id;
        changeState(id, QVXCAPIConnectionDConnectedStateString);
        // Looked up again, since the delegate may have changed the table during changeState. Only
        // the side that dialled opens the B3 connection; a called side waits for CONNECT_B3_IND.
        if ((connection = byID(id)) && connection->initiator) {
            _cmsg request {};
            capi_fill_CONNECT_B3_REQ(&request, static_cast<_cword>(m_applId), 0, *connection->plci, nullptr);
            put(request);
        }
        return;
    }
    case CAPI_CONNECT_B3: {
        Connection *connection = byPLCI(message.adr.adrNCCI & 0xffff);
        // Stored before the state is announced, so the delegate can already look the call up by
        // NCCI.
        if (connection)
            connection->ncci = message.adr.adrNCCI;
        answer(message);
        if (connection)
            changeState(connection->id, QVXCAPIConnectionBConnectPendingStateString);
        return;
    }
    case CAPI_CONNECT_B3_ACTIVE: {
        answer(message);
        if (Connection *connection = byNCCI(message.adr.adrNCCI)) {
            // From now on a hang-up by the other side sends no DISCONNECT_REQ from here; the call
            // then ends with DISCONNECT_IND, unless disconnect() sets the flag again.
            connection->initiator = false;
            changeState(connection->id, QVXCAPIConnectionConnectedStateString);
        }
        return;
    }
    case CAPI_DISCONNECT_B3: {
        answer(message);
        Connection *connection = byNCCI(message.adr.adrNCCI);
        if (!connection)
            return;
        const int id = connection->id;
        // The NCCI is no longer valid, and a disconnect() issued from the callback must use the
        // PLCI instead.
        connection->ncci.reset();
        changeState(id, QVXCAPIConnectionDConnectedStateString);
        if ((connection = byID(id)) && connection->initiator && connection->plci)
            sendDisconnectRequest(*connection);
        return;
    }
    case CAPI_DISCONNECT: {
        answer(message);
        if (const Connection *connection = byPLCI(message.adr.adrPLCI)) {
            const int id = connection->id;
            // Removed before the report, so the delegate finds no entry for the finished call. The
            // id was copied because the object is destroyed here.
            removeConnection(id);
            changeState(id, QVXCAPIConnectionDisconnectedStateString);
        }
        return;
    }
    case CAPI_DATA_B3: {
        // Copied before the answer gives the buffer back.
        const QByteArray data = message.Data && message.DataLength > 0
                                    ? QByteArray(reinterpret_cast<const char *>(message.Data), message.DataLength)
                                    : QByteArray();
        answer(message);
        // Empty blocks are answered but not passed on.
        if (const Connection *connection = byNCCI(message.adr.adrNCCI); connection && !data.isEmpty() && m_delegate)
            m_delegate->connectionDataAvailable(connection->id, data);
        return;
    }
    case CAPI_INFO:
        infoIndication(message);
        return;
    default:
        // FACILITY, MANUFACTURER, RESET_B3, CONNECT_B3_T90_ACTIVE: nothing to do but answer.
        answer(message);
        Log::debug(LogTag, QStringLiteral("answered indication 0x%1 without acting on it").arg(message.Command, 2, 16, QLatin1Char('0')));
    }
}

void QVXCAPIConnection::connectIndication(const _cmsg &message)
{
    const quint32 plci = message.adr.adrPLCI;
    // A PLCI already in the table keeps its entry, so a repeated offer does not create a second
    // connection.
    Connection *connection = byPLCI(plci);
    if (!connection)
        connection = newConnection();
    if (!connection) {
        Log::error(LogTag, QStringLiteral("no connection can be made for an incoming call"));
        _cmsg response;
        CapiResponse::Choice choice;
        // The call is turned down explicitly, because CAPI expects a response to the offer even
        // when the table is full.
        choice.reject = RejectNormalClearing;
        CapiResponse::fillConnectResponse(response, static_cast<_cword>(m_applId), message.Messagenumber, plci, choice);
        put(response);
        return;
    }
    const int id = connection->id;
    connection->plci = plci;
    connection->controller = plci & 0xff;
    // Kept until answerCall uses it up; while it is set, the offer is still open.
    connection->offerNumber = message.Messagenumber;
    QByteArray calling = receivedStructure(message, message.CallingPartyNumber, "calling party number");
    if (calling.size() > 0xfe) {
        Log::tagged(LogTag, QStringLiteral("the calling party number is %1 bytes long; taken as empty").arg(calling.size()));
        calling.clear();
    }
    // Gets the same layout as a dialled number, length byte first and a zero at the end, so
    // callingPartyNumberForConnection reads both alike.
    connection->callingParty = storedParty(QByteArray(1, static_cast<char>(calling.size())) + calling);
    const QString callingNumber = callingPartyNumberForConnection(record(connection));

    _cmsg alert {};
    // Sent before the delegate is asked, so the caller's side learns that the call is ringing
    // while the decision is still open.
    capi_fill_ALERT_REQ(&alert, static_cast<_cword>(m_applId), 0, plci, nullptr, nullptr, nullptr, nullptr, nullptr);
    put(alert);
    // Set directly, without a notification, so that the delegate hears of the incoming call first
    // and of its state afterwards.
    connection->state = QVXCAPIConnectionDConnectPendingStateString;
    // By returning true the delegate takes on the duty to call answerCall, during this callback or
    // later.
    const bool answers = m_delegate && m_delegate->connectionIncomingCall(id, callingNumber);
    // Every indication gets its response: a call nobody takes is left to other applications.
    if (!answers)
        answerCall(id, IgnoreCall, 0, 0, 0);
    changeState(id, QVXCAPIConnectionDConnectPendingStateString);
}

void QVXCAPIConnection::infoIndication(const _cmsg &message)
{
    // Read before answer(), like the data blocks, because the structure lies inside the received
    // message.
    const QByteArray element = receivedStructure(message, message.InfoElement, "information element");
    const quint16 infoNumber = message.InfoNumber;
    answer(message);
    // The address may be a PLCI or an NCCI, and the low 16 bits are the PLCI in both cases.
    // Information that belongs to no call in the table is answered and then dropped.
    if (const Connection *connection = byPLCI(message.adr.adrPLCI & 0xffff); connection && m_delegate)
        m_delegate->connectionInfoAvailable(connection->id, infoNumber, element);
}
