/*
 * Plays the box's side of a CAPI 2.0 link for client applications. receive() checks a message and
 * hands it to management(), request() or response(); answers go out through m_send. Requests are
 * confirmed at once, while a call moves on through indications, and most of its state changes wait
 * for the client's response. indicate() notes each indication's number in m_awaiting, and
 * response() accepts a reply only if it finds that number there. Live calls sit in m_calls and
 * leave a copy of their record in m_endedCalls. Once B3 is up, pumpAudio() trades audio between
 * the client and the call's handler.
 */
#include "tests/fakebox/capi/CapiPeer.h"

#include "tests/fakebox/capi/FaxAnsweringStation.h"
#include "tests/fakebox/capi/TamControlStation.h"

#include <algorithm>
#include <utility>

using namespace CapiWire;

namespace {

// CAPI 2.0 Info values the box answers with.
constexpr quint16 IllegalApplId = 0x1101;
constexpr quint16 IllegalMessage = 0x1102;
constexpr quint16 NotInThisState = 0x2001;
constexpr quint16 IllegalController = 0x2002;
// Answers a CONNECT_REQ once the application has as many live calls as it registered logical
// connections.
constexpr quint16 OutOfPlci = 0x2003;
constexpr quint16 IllegalParameterCoding = 0x2007;
constexpr quint16 DataLengthNotSupported = 0x300c;
constexpr quint16 FacilityNotSupported = 0x300b;

// DISCONNECT_IND reasons.
constexpr quint16 CallRejected = 0x3495;

// connect() compares this with the called digits, and tamControlRefusal() wants the same string as
// the calling number.
const QByteArray TamControlNumber = "**600";

// Expected at the head of a management request and written back in each management confirmation.
constexpr quint16 ManagementSelector = 0x0002;
constexpr quint16 SupplementaryServicesSelector = 0x0003;

// Key into m_awaiting: connection in the top 32 bits, ApplID in the next 16, message number in the
// lowest 16. connectionClosed() gets the connection back with a shift by 32, so the layout must
// stay as it is.
quint64 key(int connection, quint16 applId, quint16 number)
{
    return (quint64(quint32(connection)) << 32) | (quint64(applId) << 16) | number;
}

// Key into m_applications. The connection is part of it because two connections may hold the same
// ApplID, which a forced ApplID can bring about.
quint64 applicationKey(int connection, quint16 applId)
{
    return (quint64(quint32(connection)) << 16) | applId;
}

// Cuts off the octets that stand before the digits in a party number: one for a called number, two
// for a calling number. ring() puts the same counts in front when it builds a CONNECT_IND. A
// number no longer than its header gives an empty result.
QByteArray digitsOf(const QByteArray &partyNumber, int headerBytes)
{
    return partyNumber.mid(headerBytes);
}

// Low byte first, as CAPI orders its words: 0x1234 is stored as 34 12. The array must already
// reach past offset + 1.
void putWord(QByteArray &bytes, int offset, quint16 value)
{
    bytes[offset] = static_cast<char>(value & 0xff);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Low word first, so 0x12345678 is stored as 78 56 34 12.
void putDword(QByteArray &bytes, int offset, quint32 value)
{
    putWord(bytes, offset, static_cast<quint16>(value & 0xffff));
    putWord(bytes, offset + 2, static_cast<quint16>(value >> 16));
}

// The LISTEN info-mask bit that lets an INFO_IND with this info number through.
std::optional<int> infoMaskBit(quint16 infoNumber)
{
    // Info numbers that fall to the default have no mask bit, and sendInfo() then sends them
    // whatever the application listens for.
    switch (infoNumber) {
    case 0x08: return 0;  // cause
    case 0x29: return 1;  // date and time
    case 0x28: return 2;  // display
    case 0x7e: return 3;  // user-user information
    case 0x1e: return 4;  // call progression
    case 0x1c: return 5;  // facility
    case 0x70: return 7;  // called party number
    case 0x18: return 8;  // channel identification
    default: return std::nullopt;
    }
}

} // namespace

// A live call: the record that tests see, plus the box's own bookkeeping. m_calls owns it through
// a unique_ptr, so a reference to it survives other calls being added or removed. What the handler
// asks for through CapiCall is passed on to the peer, which knows the call's state and message
// numbers.
class CapiPeer::Call final : public CapiCall
{
public:
    Call(CapiPeer &peer, CapiCallRecord record) : m_peer(peer), m_record(std::move(record)) {}

    const CapiCallRecord &record() const override { return m_record; }
    void sendInfo(quint16 infoNumber, const QByteArray &element) override { m_peer.sendInfo(*this, infoNumber, element); }
    void hangUp(quint16 reason) override { m_peer.hangUpCall(*this, reason); }
    void goSilent() override { m_peer.setAnswering(false); }
    void note(const QString &event) override { m_record.events.append(event); }
    void protocolError(const QString &what) override { m_peer.protocolError(what); }

    CapiPeer &m_peer;
    CapiCallRecord m_record;
    int connection = 0;
    std::unique_ptr<CapiCallHandler> handler;
    // The two sample counters drive the pacing in pumpAudio(): the box may be ahead of the client
    // by at most m_leadSamples.
    qint64 samplesFromClient = 0;
    qint64 samplesToClient = 0;
    // Its size is the number of blocks in flight, which pumpAudio() holds below the application's
    // registered maxDataBlocks.
    QHash<quint16, int> outstanding;  // data handles of DATA_B3_IND not yet answered
    quint16 nextDataHandle = 1;
    // What follows once the client has answered DISCONNECT_B3_IND: with a value, the whole call is
    // disconnected with that reason, and 0 counts as a value; with nullopt, the call goes back to
    // "active" and may open B3 again.
    std::optional<quint16> reasonAfterB3;
    // Both flags are set in connect() and read in handlerFor() to pick a built-in handler ahead of
    // the test's factory.
    bool faxStation = false;
    bool tamControl = false;
    // Data blocks sent so far, counting those of sendDataBlock(); pumpAudio() uses it to find the
    // block that m_dataLengthFault names.
    int dataIndications = 0;
};

// m_tamControl is built from m_settings, not from the parameter, which has been moved from by
// then. m_settings must therefore be declared before m_tamControl in the class.
CapiPeer::CapiPeer(CapiPeerSettings settings, Send send)
    : m_settings(std::move(settings)), m_send(std::move(send)),
      m_tamControl(std::make_unique<TamControl>(m_settings.tamControl, QString(), QString(), QString()))
{
}

// Defined here because destroying m_calls needs the complete Call type, which only this file has.
CapiPeer::~CapiPeer() = default;

void CapiPeer::protocolError(const QString &what)
{
    m_errors.append(what);
}

// A non-zero info makes registerApplication() answer with ApplID 0. With info 0 and a non-zero
// result, the confirmation does carry an ApplID, but no application is stored under it.
void CapiPeer::setRegistrationAnswer(quint16 info, quint16 result)
{
    m_registrationInfo = info;
    m_registrationResult = result;
}

// Replaces an earlier outcome for the same number. An entry for "**600" also turns off the
// built-in answering-machine control for that number.
void CapiPeer::setDialOutcome(const QByteArray &number, CapiDialOutcome outcome)
{
    m_settings.dialPlan.insert(number, outcome);
}

// While holding, a valid CONNECT_REQ gets no confirmation at all. On release each held request
// runs through connect() again from the start, so the connection limit and the dial plan are
// applied as they stand then.
void CapiPeer::setHoldingCalls(bool holding)
{
    m_holdingCalls = holding;
    if (holding)
        return;
    // The flag is already false here, so connect() does not queue the message again. A held
    // request whose application has since been released, or whose connection has closed, is
    // dropped.
    for (const auto &[connection, message] : std::exchange(m_heldCalls, {})) {
        if (Application *application = applicationFor(connection, message.applId))
            connect(*application, message);
    }
}

// Builds a new control with the current settings, so tamDeletes() reads from the new object from
// here on.
void CapiPeer::setTamStorage(const QString &servedStorage, const QString &initialStorage, const QString &logFolder)
{
    m_tamControl = std::make_unique<TamControl>(m_tamControl->settings(), servedStorage, initialStorage, logFolder);
}

void CapiPeer::setTamControl(const TamControlSettings &settings)
{
    m_tamControl->setSettings(settings);
}

QList<TamDelete> CapiPeer::tamDeletes() const
{
    return m_tamControl->deletes();
}

void CapiPeer::setAudioPacing(int blockSamples, int leadSamples)
{
    // A block of 0 samples would end the loop in pumpAudio() before it sent anything, hence the
    // minimum of 1. A lead of 0 is allowed: the box then sends a block only after the client has
    // sent as many samples.
    m_blockSamples = std::max(1, blockSamples);
    m_leadSamples = std::max(0, leadSamples);
}

// If several connections hold the same ApplID, the lowest connection number wins, so the result
// does not depend on the order of the container. registerApplication() also uses this to test
// whether an ApplID is taken on any connection.
std::optional<int> CapiPeer::connectionOf(quint16 applId) const
{
    std::optional<int> connection;
    for (const Application &application : m_applications) {
        if (application.record.applId == applId && (!connection || application.record.connection < *connection))
            connection = application.record.connection;
    }
    return connection;
}

// The bytes go out as they stand and leave no entry in m_awaiting, so a response to an indication
// sent this way counts as a protocol error unless its number matches one that is awaited.
bool CapiPeer::sendToApplication(quint16 applId, const QByteArray &message)
{
    const std::optional<int> connection = connectionOf(applId);
    if (!connection)
        return false;
    m_send(*connection, message);
    return true;
}

int CapiPeer::sendIndication(quint16 applId, quint8 command, const QByteArray &parameters)
{
    const std::optional<int> connection = connectionOf(applId);
    if (!connection)
        return -1;
    // Read before indicate() moves the counter on; the caller gets the number that the client's
    // response will carry.
    const int number = m_nextNumber;
    CapiWireWriter writer = indication(applId, command);
    writer.raw(parameters);
    indicate(*connection, applId, writer, command);
    return number;
}

// Sends a block outside the pacing: neither the lead nor the window is checked, and
// samplesToClient stays as it is. The block still takes a data handle, so until the client answers
// it, it fills a place in the window that pumpAudio() looks at.
bool CapiPeer::sendDataBlock(int callId, const QByteArray &data)
{
    for (auto &call : m_calls) {
        if (call->m_record.id == callId && call->m_record.state == QLatin1String("b3 active")) {
            call->m_record.audioToClient.append(data);
            sendData(*call, data, static_cast<int>(data.size()));
            return true;
        }
    }
    return false;
}

QList<CapiCallRecord> CapiPeer::calls() const
{
    QList<CapiCallRecord> all = m_endedCalls;
    for (const auto &call : m_calls)
        all.append(call->m_record);
    // Ended calls are stored in the order they ended and live ones come after them; sorting by id
    // restores the order in which the calls were made.
    std::sort(all.begin(), all.end(), [](const CapiCallRecord &a, const CapiCallRecord &b) { return a.id < b.id; });
    return all;
}

QList<CapiPeer::ApplicationRecord> CapiPeer::applications() const
{
    QList<ApplicationRecord> records;
    for (const Application &application : m_applications)
        records.append(application.record);
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.applId < b.applId; });
    return records;
}

// Ends everything that belonged to the connection without sending anything, as nobody is left to
// read it. The calls' records are kept for calls().
void CapiPeer::connectionClosed(int connection)
{
    for (auto &call : m_calls) {
        if (call->connection == connection)
            call->m_record.state = QStringLiteral("ended");
    }
    // A partition keeps the ended calls whole at the back, so their records can still be copied.
    // std::remove_if would leave moved-from pointers there.
    const auto ended = std::stable_partition(m_calls.begin(), m_calls.end(),
                                             [](const auto &call) { return call->m_record.state != QLatin1String("ended"); });
    for (auto it = ended; it != m_calls.end(); ++it)
        m_endedCalls.append((*it)->m_record);
    m_calls.erase(ended, m_calls.end());
    for (auto it = m_applications.begin(); it != m_applications.end();) {
        if (it->record.connection == connection) {
            it = m_applications.erase(it);
        } else {
            ++it;
        }
    }
    // Entries left behind would let a later connection with the same number answer indications it
    // never got.
    for (auto awaiting = m_awaiting.begin(); awaiting != m_awaiting.end();)
        awaiting = int(awaiting.key() >> 32) == connection ? m_awaiting.erase(awaiting) : std::next(awaiting);
}

void CapiPeer::receive(int connection, const QByteArray &bytes)
{
    CapiWireMessage message;
    if (!CapiWireMessage::parseHeader(bytes, message)) {
        protocolError(QStringLiteral("a message shorter than its header"));
        return;
    }
    // Recorded before the checks below, so messages that arrive while the box is not answering, or
    // that turn out malformed, are kept as well.
    m_received.append(message);
    if (!m_answering)
        return;
    // DATA_B3_REQ declares only the length of its header, and the samples follow uncounted;
    // dataB3() checks their number. Other messages must declare exactly the bytes they carry.
    const bool dataRequest = message.command == DataB3 && message.subcommand == Req;
    if (dataRequest ? message.declaredLength() != DataB3HeaderLength : message.declaredLength() != bytes.size()) {
        protocolError(QStringLiteral("message 0x%1 0x%2 declares %3 bytes but carries %4")
                          .arg(message.command, 2, 16, QLatin1Char('0'))
                          .arg(message.subcommand, 2, 16, QLatin1Char('0'))
                          .arg(message.declaredLength())
                          .arg(bytes.size()));
        return;
    }
    // Comes before the application lookup because a registration arrives when there is no
    // application yet, and releaseApplication() answers an unknown ApplID itself.
    if (message.command == Management) {
        management(connection, message);
        return;
    }
    Application *application = applicationFor(connection, message.applId);
    if (!application) {
        protocolError(QStringLiteral("message for ApplID %1, which this connection has not registered").arg(message.applId));
        return;
    }
    if (message.subcommand == Req)
        request(*application, message);
    else if (message.subcommand == Resp)
        response(*application, message);
    else
        protocolError(QStringLiteral("the client sent subcommand 0x%1").arg(message.subcommand, 2, 16, QLatin1Char('0')));
}

// Null if this connection has not registered the ApplID, even when another connection has. The
// pointer leads into m_applications, so it must not be kept across a registration or release.
CapiPeer::Application *CapiPeer::applicationFor(int connection, quint16 applId)
{
    const auto found = m_applications.find(applicationKey(connection, applId));
    return found == m_applications.end() ? nullptr : &*found;
}

// Management -----------------------------------------------------------------

void CapiPeer::management(int connection, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes);
    const quint16 selector = reader.word();
    reader.byte();
    const quint16 function = reader.word();
    const quint8 parameterLength = reader.byte();
    if (message.subcommand != Req || !reader.ok() || selector != ManagementSelector) {
        protocolError(QStringLiteral("malformed management message"));
        return;
    }
    // Total message length by function number. 14 bytes stand before the parameter, which leaves 6
    // for a registration (three words), none for a release and 4 for the queries (the controller).
    static const int expectedLength[] = {20, 14, 18, 18, 18, 18};
    // The range test must come first, as it guards the index into the table. A message that fails
    // here gets a protocol error and no confirmation.
    if (function > 5 || message.bytes.size() != expectedLength[function]
        || parameterLength != message.bytes.size() - 14) {
        protocolError(QStringLiteral("management function %1 with a length of %2").arg(function).arg(message.bytes.size()));
        return;
    }
    if (function == 0)
        registerApplication(connection, message);
    else if (function == 1)
        releaseApplication(connection, message);
    else
        answerQuery(connection, message, function, reader.dword());
}

void CapiPeer::registerApplication(int connection, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes, 14);
    ApplicationRecord record;
    record.connection = connection;
    record.maxLogicalConnections = reader.word();
    record.maxDataBlocks = reader.word();
    record.maxDataBlockLength = reader.word();
    if (message.applId != 0)
        protocolError(QStringLiteral("a registration naming ApplID %1").arg(message.applId));

    quint16 applId = 0;
    if (m_registrationInfo == 0) {
        // A forced ApplID serves one registration and is then cleared. It is not checked against
        // those in use, so two connections can be given the same one.
        if (m_forcedApplId) {
            applId = *m_forcedApplId;
            m_forcedApplId.reset();
        } else {
            // The lowest ApplID free on all connections: with 1 and 2 taken the next is 3, and
            // once 1 is released it is given out again.
            applId = 1;
            while (connectionOf(applId))
                ++applId;
        }
        record.applId = applId;
        // Both masks start empty, so ring() passes this application by until a LISTEN_REQ sets a
        // CIP mask.
        if (m_registrationResult == 0)
            m_applications.insert(applicationKey(connection, applId), Application {record, {}, {}});
    }
    CapiWireWriter writer(applId, Management, Conf, message.number);
    // The 5 counts what follows it: the function word, the inner length byte and the result word.
    // The inner 2 is the result word alone.
    writer.word(m_registrationInfo).word(ManagementSelector).byte(5).word(0).byte(2).word(m_registrationResult);
    m_send(connection, writer.finish());
}

void CapiPeer::releaseApplication(int connection, const CapiWireMessage &message)
{
    quint16 info = 0;
    if (!applicationFor(connection, message.applId)) {
        protocolError(QStringLiteral("release of ApplID %1, which this connection has not registered").arg(message.applId));
        info = IllegalApplId;
    } else {
        // The application's calls end at once, without DISCONNECT_IND, and must go before the
        // application does, since pumpAudio() and sendInfo() look it up for each call.
        for (auto &call : m_calls) {
            if (call->connection == connection && call->m_record.applId == message.applId)
                call->m_record.state = QStringLiteral("ended");
        }
        const auto ended = std::stable_partition(m_calls.begin(), m_calls.end(), [](const auto &call) {
            return call->m_record.state != QLatin1String("ended");
        });
        for (auto it = ended; it != m_calls.end(); ++it)
            m_endedCalls.append((*it)->m_record);
        m_calls.erase(ended, m_calls.end());
        m_applications.remove(applicationKey(connection, message.applId));
    }
    CapiWireWriter writer(message.applId, Management, Conf, message.number);
    // An empty parameter: the 3 covers the function word and the zero length byte.
    writer.word(info).word(ManagementSelector).byte(3).word(1).byte(0);
    m_send(connection, writer.finish());
}

// The 64-byte profile block. For controller 0 it holds only the number of controllers; the channel
// count and the option and protocol masks are filled in for a real controller. Bytes from offset
// 20 on stay zero.
QByteArray CapiPeer::profile(quint32 controller) const
{
    QByteArray bytes(64, '\0');
    putWord(bytes, 0, static_cast<quint16>(m_settings.controllers));
    if (controller != 0) {
        putWord(bytes, 2, m_settings.bChannels);
        putDword(bytes, 4, m_settings.globalOptions);
        putDword(bytes, 8, m_settings.b1Protocols);
        putDword(bytes, 12, m_settings.b2Protocols);
        putDword(bytes, 16, m_settings.b3Protocols);
    }
    return bytes;
}

void CapiPeer::answerQuery(int connection, const CapiWireMessage &message, quint16 function, quint32 controller)
{
    CapiWireWriter writer(message.applId, Management, Conf, message.number);
    // Controller 0 passes, unlike in refusal(), because a query may concern the box as a whole.
    if (controller > quint32(m_settings.controllers)) {
        writer.word(IllegalController).word(ManagementSelector).byte(3).word(function).byte(0);
        m_send(connection, writer.finish());
        return;
    }
    writer.word(0).word(ManagementSelector);
    QByteArray parameter;
    switch (function) {
    case 2:
        parameter = QByteArray(2, '\0') + profile(controller);
        break;
    case 3:
        // Two zero bytes, the controller at offset 2, then the name in a field of exactly 64
        // bytes, padded with zeros or cut. A name of 64 bytes or more leaves no closing zero.
        parameter = QByteArray(6, '\0') + m_settings.manufacturer.leftJustified(64, '\0', true);
        putDword(parameter, 2, controller);
        break;
    case 4:
        // The four version numbers stand at offsets 8, 12, 16 and 20 and so end at 24; the array
        // must grow if more are added.
        parameter = QByteArray(24, '\0');
        putDword(parameter, 2, controller);
        for (int i = 0; i < 4; ++i)
            putDword(parameter, 8 + 4 * i, m_settings.version[static_cast<size_t>(i)]);
        break;
    // Only function 5, the serial number, gets here: management() sends 0 and 1 elsewhere and
    // turns away anything above 5.
    default:
        parameter = QByteArray(8, '\0') + m_settings.serialNumber.leftJustified(8, '\0', true);
        putDword(parameter, 2, controller);
        break;
    }
    // The outer length adds 3 to the parameter, for the function word and the inner length byte.
    // The longest parameter is the manufacturer's, 6 + 64 = 70 bytes, which gives 73, so both
    // lengths fit in one byte.
    writer.byte(static_cast<quint8>(3 + parameter.size())).word(function).byte(static_cast<quint8>(parameter.size())).raw(parameter);
    m_send(connection, writer.finish());
}

// Requests and responses ---------------------------------------------------------

void CapiPeer::request(Application &application, const CapiWireMessage &message)
{
    switch (message.command) {
    case Listen: listen(application, message); return;
    case Connect: connect(application, message); return;
    case ConnectB3: connectB3(application, message); return;
    case DataB3: dataB3(application, message); return;
    case DisconnectB3: disconnectB3(application, message); return;
    case Disconnect: disconnect(application, message); return;
    case Info: info(application, message); return;
    case Facility: facility(application, message); return;
    // Alerting is only confirmed; the call stays "offered" until the client's CONNECT_RESP accepts
    // or rejects it.
    case Alert: {
        Call *call = callByPlci(message.address(), application);
        confirm(application.record.connection, message, message.address(), call && call->m_record.state == QLatin1String("offered") ? 0 : NotInThisState);
        return;
    }
    default:
        protocolError(QStringLiteral("unknown request 0x%1").arg(message.command, 2, 16, QLatin1Char('0')));
        confirm(application.record.connection, message, message.address(), IllegalMessage);
    }
}

// Repeats the request's ApplID, command and number, by which the client matches the answer. It
// suits confirmations made of an address and an info word; DATA_B3, FACILITY and management
// confirmations are laid out differently and build their own.
void CapiPeer::confirm(int connection, const CapiWireMessage &request, quint32 address, quint16 info)
{
    CapiWireWriter writer(request.applId, request.command, Conf, request.number);
    writer.dword(address).word(info);
    m_send(connection, writer.finish());
}

// Takes the next message number but does not use it up; indicate() does that. Each writer must
// therefore go through indicate() before another indication is begun, or both would carry the same
// number.
CapiWireWriter CapiPeer::indication(quint16 applId, quint8 command)
{
    return CapiWireWriter(applId, command, Ind, m_nextNumber);
}

void CapiPeer::indicate(int connection, quint16 applId, CapiWireWriter &writer, quint8 command, const QByteArray &data)
{
    // The number noted here must be the one already in the writer, so this comes before the
    // counter moves on.
    m_awaiting.insert(key(connection, applId, m_nextNumber), command);
    // Numbers run from 1 to 0x7fff and start over at 1.
    m_nextNumber = static_cast<quint16>(m_nextNumber == 0x7fff ? 1 : m_nextNumber + 1);
    m_send(connection, writer.finish() + data);
}

// The check shared by LISTEN_REQ and CONNECT_REQ. Callers must have read the whole message first,
// since the reader shows only afterwards whether it ran out of bytes. A malformed message is also
// noted as a protocol error; a controller outside 1 to m_settings.controllers is just refused.
std::optional<quint16> CapiPeer::refusal(const CapiWireReader &reader, quint32 controller, const char *name)
{
    if (!reader.ok()) {
        protocolError(QStringLiteral("malformed %1").arg(QLatin1String(name)));
        return IllegalParameterCoding;
    }
    if (controller < 1 || controller > quint32(m_settings.controllers))
        return IllegalController;
    return std::nullopt;
}

void CapiPeer::listen(Application &application, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes);
    // The low seven bits hold the controller number.
    const quint32 controller = reader.dword() & 0x7f;
    const quint32 infoMask = reader.dword();
    const quint32 cipMask = reader.dword();
    // The remaining fields are not used, but reading them lets refusal() notice a message that is
    // cut short.
    reader.dword();
    reader.structure();
    reader.structure();
    if (const std::optional<quint16> info = refusal(reader, controller, "LISTEN_REQ")) {
        confirm(application.record.connection, message, controller, *info);
        return;
    }
    // New masks replace the old ones for this controller, so a CIP mask of 0 stops incoming calls
    // there.
    application.listenInfoMask.insert(controller, infoMask);
    application.listenCipMask.insert(controller, cipMask);
    confirm(application.record.connection, message, controller, 0);
}

CapiPeer::Call &CapiPeer::newCall(Application &application, quint32 controller, bool outgoing)
{
    CapiCallRecord record;
    record.id = m_nextCallId++;
    record.applId = application.record.applId;
    record.controller = controller;
    // Controller in the low byte, counter in the next: controller 1 with a counter of 3 gives
    // 0x0301. The PLCI stays within 16 bits, which leaves the upper half free for the NCCI.
    record.plci = controller | ((m_nextPlci++ & 0xff) << 8);
    record.outgoing = outgoing;
    m_calls.push_back(std::make_unique<Call>(*this, record));
    m_calls.back()->connection = application.record.connection;
    return *m_calls.back();
}

// Handles an outgoing call. The whole message is read first, then the checks run from malformed to
// over the limit to held to refused by the dial plan, and a call is created only after all of
// them. A refusal thus appears in the confirmation alone and leaves no record in calls().
void CapiPeer::connect(Application &application, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes);
    const quint32 controller = reader.dword() & 0x7f;
    const quint16 cip = reader.word();
    const QByteArray called = reader.structure();
    const QByteArray calling = reader.structure();
    reader.structure();
    reader.structure();
    CapiWireReader protocols(reader.structure(), 0);
    reader.structure();  // BC
    reader.structure();  // LLC
    reader.structure();  // HLC
    CapiWireReader additional(reader.structure(), 0);
    if (const std::optional<quint16> info = refusal(reader, controller, "CONNECT_REQ")) {
        confirm(application.record.connection, message, controller, *info);
        return;
    }
    // m_calls holds only calls that have not ended, so one that is being disconnected still counts
    // until the client answers DISCONNECT_IND.
    const auto live = std::count_if(m_calls.begin(), m_calls.end(), [&](const auto &call) {
        return call->m_record.applId == application.record.applId && call->connection == application.record.connection;
    });
    if (live >= application.record.maxLogicalConnections) {
        confirm(application.record.connection, message, controller, OutOfPlci);
        return;
    }
    if (m_holdingCalls) {
        m_heldCalls.append({application.record.connection, message});
        return;
    }
    const QByteArray calledDigits = digitsOf(called, 1);
    // The answering-machine control is built in; the dial plan may still say otherwise.
    const bool tamCall = calledDigits == TamControlNumber && !m_settings.dialPlan.contains(TamControlNumber);
    const CapiDialOutcome outcome = tamCall ? CapiDialOutcome {} : m_settings.outcomeFor(calledDigits);
    if (outcome.kind == CapiDialOutcome::Refuse) {
        confirm(application.record.connection, message, controller, outcome.code);
        return;
    }
    Call &call = newCall(application, controller, true);
    call.faxStation = outcome.kind == CapiDialOutcome::Fax;
    CapiCallRecord &record = call.m_record;
    record.cipValue = cip;
    record.calledNumber = calledDigits;
    record.callingNumber = digitsOf(calling, 2);
    record.b1Protocol = protocols.word();
    record.b2Protocol = protocols.word();
    record.b3Protocol = protocols.word();
    // These fields have a fixed order, so those that are not needed must still be read to reach
    // the ones behind them.
    additional.structure();  // B channel information
    additional.structure();  // keypad facility
    record.userUserData = additional.structure();
    additional.structure();  // facility data array
    record.sendingComplete = additional.structure();
    record.state = QStringLiteral("dialling");
    // The client learns the PLCI from this confirmation, so it has to go out before any indication
    // that names the call.
    confirm(application.record.connection, message, record.plci, 0);
    if (tamCall) {
        if (const std::optional<QString> refusal = tamControlRefusal(record)) {
            protocolError(*refusal);
            sendDisconnect(call, CallRejected);
            return;
        }
        // The flag must be set before handlerFor(), which looks at it. Here the handler exists
        // before B3 is up, so it also gets INFO_REQs sent that early; other calls get theirs when
        // B3 becomes active.
        call.tamControl = true;
        call.handler = handlerFor(call);
        sendActive(call);
        return;
    }
    if (outcome.kind == CapiDialOutcome::Clear)
        sendDisconnect(call, outcome.code);
    else
        sendActive(call);
}

// Checks that a control call is set up as the control demands, and returns the text of the first
// mismatch, or nullopt if all is right. connect() then clears the call with CallRejected.
std::optional<QString> CapiPeer::tamControlRefusal(const CapiCallRecord &record) const
{
    if (record.callingNumber != TamControlNumber)
        return QStringLiteral("a call to the answering-machine control from \"%1\"").arg(QString::fromLatin1(record.callingNumber));
    if (record.cipValue != 10)
        return QStringLiteral("a call to the answering-machine control with CIP %1").arg(record.cipValue);
    if (record.b1Protocol != 1 || record.b2Protocol != 1 || record.b3Protocol != 0)
        return QStringLiteral("a call to the answering-machine control with B protocols %1/%2/%3")
            .arg(record.b1Protocol).arg(record.b2Protocol).arg(record.b3Protocol);
    // The literal is split because "\x00A" would be read as one hex escape. The length is given, 1
    // + 10 bytes, because the text starts with a zero byte that would otherwise end it.
    if (record.userUserData != QByteArray("\x00" "AVMTAMCTRL", 11))
        return QStringLiteral("a call to the answering-machine control with user-user data %1")
            .arg(QString::fromLatin1(record.userUserData.toHex(' ')));
    return std::nullopt;
}

// Serves both directions. After an outgoing call turns active the client asks for B3 itself; for
// an incoming one the box opens B3 when CONNECT_ACTIVE_RESP arrives.
void CapiPeer::sendActive(Call &call)
{
    call.m_record.state = QStringLiteral("active");
    CapiWireWriter writer = indication(call.m_record.applId, ConnectActive);
    writer.dword(call.m_record.plci).structure({}).structure({}).structure({});
    indicate(call.connection, call.m_record.applId, writer, ConnectActive);
}

void CapiPeer::connectB3(Application &application, const CapiWireMessage &message)
{
    Call *call = callByPlci(message.address(), application);
    if (!call || call->m_record.state != QLatin1String("active") || call->m_record.ncci != 0) {
        confirm(application.record.connection, message, message.address(), NotInThisState);
        return;
    }
    if (m_b3Refusal != 0) {
        confirm(application.record.connection, message, message.address(), m_b3Refusal);
        return;
    }
    // One B3 connection per call, so the upper half is always 1: PLCI 0x0301 gives NCCI
    // 0x00010301. An ncci of 0 in the record means there is none.
    call->m_record.ncci = call->m_record.plci | (1u << 16);
    call->m_record.state = QStringLiteral("b3 pending");
    confirm(application.record.connection, message, call->m_record.ncci, 0);
    // The call stays "b3 pending" until the client answers this indication; data sent before then
    // is refused with NotInThisState.
    sendB3Active(*call);
}

void CapiPeer::sendB3Active(Call &call)
{
    CapiWireWriter writer = indication(call.m_record.applId, ConnectB3Active);
    writer.dword(call.m_record.ncci).structure({});
    indicate(call.connection, call.m_record.applId, writer, ConnectB3Active);
}

// Takes a block of the client's audio. The block is always confirmed with its handle, in error
// too, but only a block accepted with info 0 reaches the record, the pacing and the handler.
void CapiPeer::dataB3(Application &application, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes);
    const quint32 ncci = reader.dword();
    reader.dword();
    const quint16 length = reader.word();
    const quint16 handle = reader.word();
    reader.word();
    Call *call = callByNcci(ncci, application);
    CapiWireWriter writer(message.applId, DataB3, Conf, message.number);
    writer.dword(ncci).word(handle);
    quint16 info = 0;
    if (message.bytes.size() != DataB3HeaderLength + length) {
        protocolError(QStringLiteral("DATA_B3_REQ says %1 bytes of data but carries %2").arg(length).arg(message.bytes.size() - DataB3HeaderLength));
        info = IllegalParameterCoding;
    } else if (length > application.record.maxDataBlockLength) {
        protocolError(QStringLiteral("DATA_B3_REQ of %1 bytes; the application registered %2").arg(length).arg(application.record.maxDataBlockLength));
        info = DataLengthNotSupported;
    } else if (!call || call->m_record.state != QLatin1String("b3 active")) {
        info = NotInThisState;
    }
    writer.word(info);
    // Sent before the handler hears the samples, since the handler may hang up or send something
    // itself and the client should see its block confirmed first.
    m_send(application.record.connection, writer.finish());
    if (info != 0)
        return;
    const QByteArray samples = message.bytes.mid(DataB3HeaderLength);
    call->m_record.audioFromClient.append(samples);
    call->samplesFromClient += samples.size();
    if (call->handler)
        call->handler->audioFromClient(*call, samples);
    // The samples just counted may have moved the limit far enough for the next block to the
    // client.
    pumpAudio(*call);
}

// Sends blocks for as long as B3 is active, the window has room and the lead allows it. With
// blocks of 100 samples, a lead of 300, a window of 4 and nothing received, blocks go out at 0,
// 100 and 200; the fourth would reach 400 and waits until the client has sent 100 samples. It is
// called whenever one of these conditions may have changed: B3 up, samples in, or a block
// answered.
void CapiPeer::pumpAudio(Call &call)
{
    const ApplicationRecord application = m_applications.value(applicationKey(call.connection, call.m_record.applId)).record;
    const int window = std::max<int>(1, application.maxDataBlocks);
    const int block = std::min<int>(m_blockSamples, application.maxDataBlockLength);
    while (block > 0 && m_answering && call.m_record.state == QLatin1String("b3 active") && call.outstanding.size() < window
           && call.samplesToClient + block <= call.samplesFromClient + m_leadSamples) {
        QByteArray samples = call.handler ? call.handler->audioToClient(call, block) : QByteArray();
        // Without a handler, or when it returns too little, the rest is filled with A-law silence;
        // anything beyond the block is cut off.
        samples = samples.leftJustified(block, static_cast<char>(0xd5), true);
        // The handler may have hung up or silenced the box while making the samples, so the loop's
        // conditions are tested again before anything is sent.
        if (call.m_record.state != QLatin1String("b3 active") || !m_answering)
            return;
        // Pacing counts the audio the far end made, whatever a faulty block adds or cuts.
        call.samplesToClient += block;
        call.m_record.audioToClient.append(samples);
        int declared = block;
        // Blocks are counted from 1. The record already holds the block as it should be; only what
        // goes over the wire is changed, in its declared length and in the bytes it carries.
        if (call.dataIndications + 1 == m_dataLengthFault.block) {
            declared = m_dataLengthFault.declaredLength;
            samples = samples.leftJustified(m_dataLengthFault.carriedLength, static_cast<char>(0xd5), true);
        }
        sendData(call, samples, declared);
    }
}

// declaredLength is what the message claims, which may differ on purpose from samples.size().
void CapiPeer::sendData(Call &call, const QByteArray &samples, int declaredLength)
{
    // Handles wrap around after 65535, so those the client has not answered yet are skipped; a
    // repeated one would make its response ambiguous.
    while (call.outstanding.contains(call.nextDataHandle))
        ++call.nextDataHandle;
    const quint16 handle = call.nextDataHandle++;
    call.outstanding.insert(handle, static_cast<int>(samples.size()));
    ++call.dataIndications;
    CapiWireWriter writer = indication(call.m_record.applId, DataB3);
    writer.dword(call.m_record.ncci).dword(0).word(static_cast<quint16>(declaredLength)).word(handle).word(0);
    indicate(call.connection, call.m_record.applId, writer, DataB3, samples);
}

void CapiPeer::disconnectB3(Application &application, const CapiWireMessage &message)
{
    // Confirms as if all were well but sends no indication, so the client waits for a
    // DISCONNECT_B3_IND that does not come.
    if (m_ignoringDisconnects)
        return confirm(application.record.connection, message, message.address(), 0);
    Call *call = callByNcci(message.address(), application);
    const bool up = call && (call->m_record.state == QLatin1String("b3 active") || call->m_record.state == QLatin1String("b3 pending"));
    confirm(application.record.connection, message, message.address(), up ? 0 : NotInThisState);
    // Without a reason the call itself stays up and falls back to "active" once the client has
    // answered.
    if (up)
        sendDisconnectB3(*call, std::nullopt);
}

// The new state stops pumpAudio() at once. The NCCI is kept until the client's response, which is
// looked up by it.
void CapiPeer::sendDisconnectB3(Call &call, std::optional<quint16> thenReason)
{
    call.m_record.state = QStringLiteral("b3 disconnecting");
    call.reasonAfterB3 = thenReason;
    CapiWireWriter writer = indication(call.m_record.applId, DisconnectB3);
    writer.dword(call.m_record.ncci).word(0).structure({});
    indicate(call.connection, call.m_record.applId, writer, DisconnectB3);
}

void CapiPeer::disconnect(Application &application, const CapiWireMessage &message)
{
    if (m_ignoringDisconnects)
        return confirm(application.record.connection, message, message.address(), 0);
    Call *call = callByPlci(message.address(), application);
    // A call already on its way down is not taken down twice; the client gets NotInThisState.
    const bool ending = !call || call->m_record.state == QLatin1String("disconnecting")
                        || call->m_record.state == QLatin1String("b3 disconnecting");
    confirm(application.record.connection, message, message.address(), ending ? NotInThisState : 0);
    if (ending)
        return;
    // B3 has to go first. From "b3 active" the client sees the confirmation, then
    // DISCONNECT_B3_IND, and after answering that, DISCONNECT_IND with reason 0.
    if (call->m_record.ncci != 0)
        sendDisconnectB3(*call, quint16(0));
    else
        sendDisconnect(*call, 0);
}

// The call stays in m_calls until DISCONNECT_RESP arrives, or until its application or connection
// goes away.
void CapiPeer::sendDisconnect(Call &call, quint16 reason)
{
    call.m_record.state = QStringLiteral("disconnecting");
    call.m_record.disconnectReason = reason;
    CapiWireWriter writer = indication(call.m_record.applId, Disconnect);
    writer.dword(call.m_record.plci).word(reason);
    indicate(call.connection, call.m_record.applId, writer, Disconnect);
}

// The far end hangs up, in two steps if B3 is up, with the reason kept for the second. Calls
// already disconnecting are left alone. The call is not erased here, so a handler can hang up from
// inside its own callbacks.
void CapiPeer::hangUpCall(Call &call, quint16 reason)
{
    const QString &state = call.m_record.state;
    if (state == QLatin1String("b3 active") || state == QLatin1String("b3 pending"))
        sendDisconnectB3(call, reason);
    else if (state == QLatin1String("active") || state == QLatin1String("dialling") || state == QLatin1String("offered"))
        sendDisconnect(call, reason);
}

void CapiPeer::hangUp(int callId, quint16 reason)
{
    for (auto &call : m_calls) {
        if (call->m_record.id == callId)
            hangUpCall(*call, reason);
    }
}

void CapiPeer::info(Application &application, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes);
    reader.dword();
    const QByteArray called = reader.structure();
    CapiWireReader additional(reader.structure(), 0);
    if (!reader.ok()) {
        protocolError(QStringLiteral("malformed INFO_REQ"));
        confirm(application.record.connection, message, message.address(), IllegalParameterCoding);
        return;
    }
    // User-user data is the third field here, just as in CONNECT_REQ; the two before it are
    // skipped.
    additional.structure();
    additional.structure();
    const QByteArray userUserData = additional.structure();
    // Only the PLCI half of the address counts, so an NCCI finds its call too. An address without
    // a call is still confirmed with 0.
    Call *call = callByPlci(message.address() & 0xffff, application);
    confirm(application.record.connection, message, message.address(), 0);
    if (!call)
        return;
    call->m_record.infoUserUserData.append(userUserData);
    if (call->handler)
        call->handler->infoRequested(*call, digitsOf(called, 1), userUserData);
}

void CapiPeer::sendInfo(Call &call, quint16 infoNumber, const QByteArray &element)
{
    const Application application = m_applications.value(applicationKey(call.connection, call.m_record.applId));
    const std::optional<int> bit = infoMaskBit(infoNumber);
    // The mask belongs to the call's controller. Without a LISTEN_REQ for it the mask is 0, and
    // every info number that has a bit is held back.
    if (bit && !(application.listenInfoMask.value(call.m_record.controller) & (1u << *bit)))
        return;
    CapiWireWriter writer = indication(call.m_record.applId, Info);
    writer.dword(call.m_record.plci).word(infoNumber).structure(element);
    indicate(call.connection, call.m_record.applId, writer, Info);
}

void CapiPeer::facility(Application &application, const CapiWireMessage &message)
{
    CapiWireReader reader(message.bytes);
    const quint32 address = reader.dword();
    const quint16 selector = reader.word();
    CapiWireReader parameter(reader.structure(), 0);
    const quint16 function = parameter.word();
    CapiWireWriter writer(message.applId, Facility, Conf, message.number);
    writer.dword(address);
    if (!reader.ok()) {
        // Each branch echoes the selector, and the two refusals add an empty structure, so the
        // confirmation has the same fields in every case.
        protocolError(QStringLiteral("malformed FACILITY_REQ"));
        writer.word(IllegalParameterCoding).word(selector).structure({});
    } else if (selector != SupplementaryServicesSelector || function != 0 || (address & 0x7f) < 1
               || (address & 0x7f) > quint32(m_settings.controllers)) {
        writer.word(FacilityNotSupported).word(selector).structure({});
    } else {
        QByteArray answer;
        answer.append(QByteArray(2, '\0'));  // function 0
        // Counts the bytes behind it: the info word and the four-byte mask, 2 + 4.
        answer.append(static_cast<char>(6));
        answer.append(QByteArray(2, '\0'));  // supplementary service info: success
        QByteArray mask(4, '\0');
        putDword(mask, 0, m_settings.supplementaryServices);
        answer.append(mask);
        writer.word(0).word(selector).structure(answer);
    }
    m_send(application.record.connection, writer.finish());
}

// Carries a call forward after the client has answered an indication. Number and command must both
// match an awaited entry, which is then removed, so answering twice is a protocol error. A call
// that has meanwhile gone is passed over in silence, except for DATA_B3_RESP.
void CapiPeer::response(Application &application, const CapiWireMessage &message)
{
    const auto awaited = m_awaiting.find(key(application.record.connection, message.applId, message.number));
    if (awaited == m_awaiting.end() || *awaited != message.command) {
        protocolError(QStringLiteral("response 0x%1 with message number %2 answers no indication")
                          .arg(message.command, 2, 16, QLatin1Char('0'))
                          .arg(message.number));
        return;
    }
    m_awaiting.erase(awaited);
    const quint32 address = message.address();
    switch (message.command) {
    case Connect: {
        Call *call = callByPlci(address, application);
        CapiWireReader reader(message.bytes);
        reader.dword();
        const quint16 reject = reader.word();
        if (!call || call->m_record.state != QLatin1String("offered"))
            return;
        // Any non-zero reject value declines the call, and the box then clears it with reason 0.
        if (reject != 0)
            sendDisconnect(*call, 0);
        else
            sendActive(*call);
        return;
    }
    case ConnectActive: {
        Call *call = callByPlci(address, application);
        // Only for incoming calls: here the box opens B3 itself. On an outgoing call the client
        // does so with CONNECT_B3_REQ.
        if (call && !call->m_record.outgoing && call->m_record.state == QLatin1String("active")) {
            call->m_record.ncci = call->m_record.plci | (1u << 16);
            call->m_record.state = QStringLiteral("b3 pending");
            CapiWireWriter writer = indication(call->m_record.applId, ConnectB3);
            writer.dword(call->m_record.ncci).structure({});
            indicate(call->connection, call->m_record.applId, writer, ConnectB3);
        }
        return;
    }
    case ConnectB3: {
        Call *call = callByNcci(address, application);
        CapiWireReader reader(message.bytes);
        reader.dword();
        if (call && reader.word() == 0)
            sendB3Active(*call);
        return;
    }
    case ConnectB3Active: {
        Call *call = callByNcci(address, application);
        if (!call)
            return;
        // Set before the handler is called and before pumpAudio(), which sends only in this state.
        call->m_record.state = QStringLiteral("b3 active");
        // A handler made earlier is kept: that of a control call, or of a call whose B3 is opened
        // a second time.
        if (!call->handler)
            call->handler = handlerFor(*call);
        if (call->handler)
            call->handler->b3Connected(*call);
        // Sends the first blocks on the strength of the lead alone, before the client has sent a
        // sample.
        pumpAudio(*call);
        return;
    }
    case DataB3: {
        Call *call = callByNcci(address, application);
        CapiWireReader reader(message.bytes);
        reader.dword();
        const quint16 handle = reader.word();
        // Removing the handle frees a place in the window, which pumpAudio() below may fill at
        // once.
        if (!call || !call->outstanding.remove(handle)) {
            protocolError(QStringLiteral("DATA_B3_RESP with data handle %1, which the box never sent or was answered").arg(handle));
            return;
        }
        pumpAudio(*call);
        return;
    }
    case DisconnectB3: {
        Call *call = callByNcci(address, application);
        if (!call)
            return;
        call->m_record.ncci = 0;
        // Blocks the client never answered would otherwise take up the window of the next B3
        // connection on this call.
        call->outstanding.clear();
        call->m_record.state = QStringLiteral("active");
        // The reason is taken out as it is read, so it applies to this teardown only.
        if (const std::optional<quint16> reason = std::exchange(call->reasonAfterB3, std::nullopt))
            sendDisconnect(*call, *reason);
        return;
    }
    case Disconnect:
        if (Call *call = callByPlci(address, application))
            endCall(*call);
        return;
    default:
        return;
    }
}

// Destroys the call, so the reference is dead on return and the record must be copied first. The
// call has to be in m_calls, as the result of the search is erased unchecked.
void CapiPeer::endCall(Call &call)
{
    call.m_record.state = QStringLiteral("ended");
    m_endedCalls.append(call.m_record);
    const auto found = std::find_if(m_calls.begin(), m_calls.end(), [&](const auto &candidate) { return candidate.get() == &call; });
    m_calls.erase(found);
}

// The built-in stations come before the test's factory. The result may be null, in which case the
// client hears silence from pumpAudio().
std::unique_ptr<CapiCallHandler> CapiPeer::handlerFor(const Call &call) const
{
    if (call.tamControl)
        return std::make_unique<TamControlStation>(*m_tamControl);
    if (call.faxStation)
        return std::make_unique<FaxAnsweringStation>(m_settings.faxStation,
                                                     FaxAnsweringStation::receivedFileFor(m_faxFolder, call.m_record.id));
    return m_handlerFactory ? m_handlerFactory(call.m_record) : nullptr;
}

// Looks at the low 16 bits only, so an NCCI works as well as a PLCI. ApplID and connection must
// match too, which keeps one application from reaching another's call.
CapiPeer::Call *CapiPeer::callByPlci(quint32 plci, const Application &application)
{
    for (auto &call : m_calls) {
        if (call->m_record.plci == (plci & 0xffff) && call->m_record.applId == application.record.applId
            && call->connection == application.record.connection)
            return call.get();
    }
    return nullptr;
}

CapiPeer::Call *CapiPeer::callByNcci(quint32 ncci, const Application &application)
{
    for (auto &call : m_calls) {
        // Calls without B3 have ncci 0; the first test keeps an address of 0 from matching one of
        // them.
        if (call->m_record.ncci != 0 && call->m_record.ncci == ncci && call->m_record.applId == application.record.applId
            && call->connection == application.record.connection)
            return call.get();
    }
    return nullptr;
}

// Offers an incoming call to the first application whose CIP mask for this controller accepts it,
// and to no other. Returns the new call's id, or -1 if nobody listens.
int CapiPeer::ring(quint32 controller, const QByteArray &callingNumber, const QByteArray &calledNumber, quint16 cipValue)
{
    for (Application &application : m_applications) {
        const quint32 mask = application.listenCipMask.value(controller);
        // Bit 0 accepts any service; otherwise the bit with the CIP value's number must be set, so
        // CIP 4 needs 0x10. The test against 32 keeps the shift within the mask's width.
        if (!(mask & 1u) && !(cipValue < 32 && (mask & (1u << cipValue))))
            continue;
        Call &call = newCall(application, controller, false);
        call.m_record.callingNumber = callingNumber;
        call.m_record.calledNumber = calledNumber;
        call.m_record.cipValue = cipValue;
        call.m_record.state = QStringLiteral("offered");
        CapiWireWriter writer = indication(application.record.applId, Connect);
        writer.dword(call.m_record.plci).word(cipValue);
        // One octet before the called number and two before the calling number, as digitsOf()
        // expects them in the other direction.
        writer.structure(QByteArray(1, static_cast<char>(0x80)) + calledNumber);
        writer.structure(QByteArray("\x00\x80", 2) + callingNumber);
        for (int i = 0; i < 7; ++i)  // subaddresses, BC, LLC, HLC, additional info, second calling number
            writer.structure({});
        indicate(application.record.connection, application.record.applId, writer, Connect);
        return call.m_record.id;
    }
    return -1;
}
