/*
 * Deletes one message as a blocking exchange over a CAPI call. deleteTAMMessage() resets the
 * exchange's fields, listens for user-user information, places the call and pumps CAPI messages
 * until m_finished is set or a time limit ends the wait. The two delegate callbacks move the
 * exchange on: the connected state sends the control blocks, a recognised answer sets m_outcome
 * and asks for the disconnection, and the disconnected state sets m_finished. If the call cannot
 * be followed to its end, the CAPI application is replaced before the next deletion.
 */
#include "Parlovo/TAM/QVXFritzCAPIController.h"

#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"

#include <algorithm>

namespace {

const QString LogTag = QStringLiteral("QVXFritzCAPIController");

// The box's answering-machine control: an internal number, reached on controller 5.
const QString ControlNumber = QStringLiteral("**600");
constexpr int ControlController = 5;
// One bit per CIP value: 1 << 10 is 0x400.
constexpr quint32 ServiceMask = 0x400;  // CIP value 10
constexpr quint16 B1Protocol = 1;
constexpr quint16 B2Protocol = 1;
constexpr quint16 B3Protocol = 0;
constexpr quint32 NoCalls = 0;
constexpr quint32 UserUserInformation = 0x08;  // LISTEN info mask
constexpr quint16 UserUserInfoNumber = 0x7e;

// CONNECT_REQ's additional information: the user-user data (protocol
// discriminator 0, then the text) and sending complete, as structures.
const QByteArray ControlUserUserData = QByteArray("\x0b\x00", 2) + "AVMTAMCTRL";
// A structure starts with the count of the bytes after it: 2 here, and 0x0b above for the zero
// byte and the ten letters of the text. The explicit sizes are needed because a zero byte would
// otherwise end the literal.
const QByteArray SendingComplete("\x02\x01\x00", 3);

// The box's two answers: a long one, and one of exactly these twelve bytes.
const QByteArray LongAnswerStart("\x00\x77\x0f", 3);
constexpr qsizetype LongAnswerMinimum = 18;
const QByteArray ShortAnswer("\x00\x77\x09\x80\x81\x00\xd5\x00\x06\x03\x88\x1f", 12);

// Caps a single pump, so that the loop looks at its deadlines about once a second even when
// nothing arrives.
constexpr auto LongestPumpWait = std::chrono::milliseconds(1000);

// Lays the runs, in order, over a block of zeros. A run must end within the length, or the block
// would grow: 16 bytes at offset 63 just fill a block of 79.
QByteArray block(qsizetype length, std::initializer_list<std::pair<int, QByteArray>> runs)
{
    QByteArray bytes(length, '\0');
    for (const auto &[offset, run] : runs)
        bytes.replace(offset, run.size(), run);
    return bytes;
}

// CAPI's message fields take writable pointers. Nothing is copied here, so the bytes must outlive
// the message; both callers pass constants that last as long as the program.
unsigned char *structureOf(const QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData()));
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0);
}

// The box's address as text: its standard host name, else its factory address.
QString defaultBoxAddress()
{
    if (const Result<QHostAddress> named = NetworkTargets::resolveFirst(NetworkTargets::standardBoxHostName()); named.ok())
        return named->toString();
    const QHostAddress factory = NetworkTargets::factoryAddress();
    if (!factory.isNull() && NetworkTargets::checkDestination(factory).ok())
        return factory.toString();
    // The empty address makes the constructor skip the registration, so each deletion then returns
    // NoConnection.
    Log::error(LogTag, QStringLiteral("Fritz!Box not found at default name and address!"));
    return {};
}

} // namespace

QByteArray QVXFritzCAPIController::controlBlock(int number, quint8 messageNumber)
{
    switch (number) {
    case 1:
        return block(79, {{0, QByteArray::fromHex("00770d808100d5000603010402880101")},
                          {63, QByteArray::fromHex("cf85e08c501542000100000003000000")}});
    case 2:
        return block(75, {{0, QByteArray::fromHex("007709808100d50006038105")},
                          {63, QByteArray::fromHex("cf85e08c3316420081000000")}});
    // The order of the runs matters: the first covers bytes 0 to 16 with a zero at 14, and the
    // second puts the message number there. Number 200 is sent as the byte 0xc8.
    case 3:
        return block(80, {{0, QByteArray::fromHex("00770e808100d50006030105040300ff03")},
                          {14, QByteArray(1, static_cast<char>(messageNumber))},
                          {62, QByteArray::fromHex("8ccb85e08cc5154200010000000300000004")}});
    default:
        return {};
    }
}

QVXFritzCAPIController::QVXFritzCAPIController(const QString &host, QVXFritzCAPIControllerLimits limits)
    : m_address(host.trimmed().isEmpty() ? defaultBoxAddress() : host.trimmed()), m_limits(limits)
{
    if (!m_address.isEmpty())
        registerApplication();
}

QVXFritzCAPIController::~QVXFritzCAPIController() = default;

// On failure m_capiConnection is left null, which deleteTAMMessage() tests before anything else.
bool QVXFritzCAPIController::registerApplication()
{
    m_capiConnection = QVXCAPIConnection::connectionWithServerAddress(m_address);
    if (m_capiConnection)
        m_capiConnection->setDelegate(this);
    return m_capiConnection != nullptr;
}

void QVXFritzCAPIController::registerAnew()
{
    // Dropped first: a plain assignment would create the new application while the old one still
    // existed.
    m_capiConnection.reset();
    if (!registerApplication())
        Log::error(LogTag, QStringLiteral("no new CAPI application could be registered; later deletions cannot reach the box"));
}

QVXTAMDeleteResult QVXFritzCAPIController::deleteTAMMessage(int ordinalMessageNumber)
{
    if (!m_capiConnection)
        return QVXTAMDeleteResult::NoConnection;
    // The box takes one byte: a larger number would delete another message.
    if (ordinalMessageNumber < 0 || ordinalMessageNumber > 0xff) {
        Log::error(LogTag, QStringLiteral("message number %1 cannot be sent; the box takes 0 to 255").arg(ordinalMessageNumber));
        return QVXTAMDeleteResult::Refused;
    }

    // Nothing of the previous exchange may remain: a set m_answered would hide the new answer, and
    // a set m_blocksSent would keep the blocks back. NotConfirmed stands until an answer replaces
    // it.
    m_finished = false;
    m_ordinalMessageNumber = ordinalMessageNumber;
    m_action = Action::Deleting;
    m_connectionID = -1;
    m_blocksSent = false;
    m_answered = false;
    m_outcome = QVXTAMDeleteResult::NotConfirmed;
    m_disconnectRequested = false;
    m_disconnectPending = false;
    // Taken before LISTEN_REQ, so the answer limit also covers listening and setting up the call.
    const Clock::time_point answerBy = Clock::now() + m_limits.answer;

    const auto endExchange = [this] {
        m_action = Action::Idle;
        m_finished = true;
    };
    // The zero mask asks for no incoming calls; only the user-user information is wanted, as the
    // box's answer arrives in it.
    if (const unsigned listened = m_capiConnection->listen(NoCalls, UserUserInformation, ControlController); listened != 0) {
        Log::error(LogTag, QStringLiteral("LISTEN_REQ could not be sent (0x%1)").arg(listened, 0, 16));
        endExchange();
        registerAnew();
        return QVXTAMDeleteResult::NotConfirmed;
    }
    // Preparing and sending are separate steps so that the two extra structures can be put into
    // the message in between.
    _cmsg message {};
    const int id = m_capiConnection->prepareConnect(ControlNumber, ControlNumber, ServiceMask, B1Protocol, B2Protocol,
                                                    B3Protocol, ControlController, message);
    message.Useruserdata = structureOf(ControlUserUserData);
    message.SendingComplete = structureOf(SendingComplete);
    if (id < 0 || m_capiConnection->connectPrepared(id, message) != 0) {
        Log::error(LogTag, QStringLiteral("the call to the answering-machine control could not be placed"));
        endExchange();
        return QVXTAMDeleteResult::NotConfirmed;
    }
    m_connectionID = id;

    bool lost = false;
    // With the default limits, a silent box leads to requestDisconnect() after 10 s. The deadline
    // then moves to m_clearedBy, 5 s later, and the loop gives up at about 15 s if the call is
    // still not cleared.
    while (!m_finished) {
        const Clock::time_point now = Clock::now();
        if (!m_disconnectRequested && now >= answerBy) {
            Log::tagged(LogTag, QStringLiteral("no answer to deleting message %1 within %2 s; clearing the call")
                                    .arg(ordinalMessageNumber).arg(seconds(m_limits.answer)));
            requestDisconnect();
        }
        const Clock::time_point deadline = m_disconnectRequested ? m_clearedBy : answerBy;
        if (m_disconnectRequested && now >= deadline)
            break;
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of spinning with waits of
        // zero; 3.2 s left gives the cap of 1000 ms.
        const auto wait = std::min(LongestPumpWait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        // 0x1104 keeps the loop going just as 0 does; any other result counts as a lost
        // connection.
        if (const unsigned pumped = m_capiConnection->handleCAPIMsg(wait); pumped != 0 && pumped != 0x1104) {
            lost = true;
            break;
        }
    }
    // Reached without the disconnected state, so the call may still exist on the box. m_outcome is
    // kept: an answer received before the failure still returns Confirmed.
    if (!m_finished) {
        if (lost) {
            Log::error(LogTag, QStringLiteral("the box's CAPI connection failed while deleting message %1").arg(ordinalMessageNumber));
        } else {
            Log::error(LogTag, QStringLiteral("the call deleting message %1 was not cleared within %2 s")
                                   .arg(ordinalMessageNumber).arg(seconds(m_limits.disconnect)));
        }
        endExchange();
        registerAnew();
    }
    return m_outcome;
}

void QVXFritzCAPIController::requestDisconnect()
{
    // Only the first request counts; a repeated one would push m_clearedBy back and lengthen the
    // wait.
    if (m_disconnectRequested)
        return;
    m_disconnectRequested = true;
    m_clearedBy = Clock::now() + m_limits.disconnect;
    // Before CONNECT_CONF the call has nothing to clear yet: it is cleared once it has a PLCI.
    if (QVXCAPIConnection::PLCIForConnection(m_capiConnection->connectionForConnectionID(m_connectionID)) < 0)
        m_disconnectPending = true;
    else
        m_capiConnection->disconnect(m_connectionID);
}

void QVXFritzCAPIController::connectionChangedState(int connectionID, const QString &state)
{
    if (connectionID != m_connectionID || m_action != Action::Deleting)
        return;
    // The blocks go out once per exchange, even if the connected state is reported again, and not
    // once the call is being cleared.
    if (state == QVXCAPIConnectionConnectedStateString && !m_blocksSent && !m_disconnectRequested) {
        m_blocksSent = true;
        for (int number = 1; number <= 3; ++number) {
            // The range check in deleteTAMMessage() ensures that this cast does not cut the
            // number.
            const QByteArray control = controlBlock(number, static_cast<quint8>(m_ordinalMessageNumber));
            if (const unsigned sent = m_capiConnection->sendInfo(connectionID, control); sent != 0) {
                Log::error(LogTag, QStringLiteral("control block %1 could not be sent (0x%2)").arg(number).arg(sent, 0, 16));
                requestDisconnect();
                return;
            }
        }
    } else if (state == QVXCAPIConnectionDConnectPendingStateString && m_disconnectPending) {
        // Carries out the request that requestDisconnect() had to put off.
        m_disconnectPending = false;
        m_capiConnection->disconnect(connectionID);
    } else if (state == QVXCAPIConnectionDisconnectedStateString) {
        // Ends the pump loop whichever side cleared the call; without an answer by then, the
        // outcome is still NotConfirmed.
        m_action = Action::Idle;
        m_finished = true;
    }
}

void QVXFritzCAPIController::connectionInfoAvailable(int connectionID, quint16 infoNumber, const QByteArray &element)
{
    // The first recognised answer decides; later ones are ignored. An element that matches neither
    // form changes nothing, and the wait goes on.
    if (m_action != Action::Deleting || connectionID != m_connectionID || infoNumber != UserUserInfoNumber || m_answered)
        return;
    if (element.startsWith(LongAnswerStart)) {
        m_answered = true;
        // With the long start, 17 bytes are malformed and 18 are enough. Either way the exchange
        // is over and the call is cleared.
        if (element.size() < LongAnswerMinimum) {
            Log::error(LogTag, QStringLiteral("bogus message length %1 < %2").arg(element.size()).arg(LongAnswerMinimum));
            m_outcome = QVXTAMDeleteResult::NotConfirmed;
        } else {
            m_outcome = QVXTAMDeleteResult::Confirmed;
        }
        requestDisconnect();
    } else if (element == ShortAnswer) {
        m_answered = true;
        m_outcome = QVXTAMDeleteResult::Confirmed;
        requestDisconnect();
    }
}
