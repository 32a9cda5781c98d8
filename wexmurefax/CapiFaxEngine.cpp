/*
 * Sends one fax as an audio call over CAPI: the box carries A-law bytes and a software modem here
 * speaks the fax protocol. transmit checks the job, registers, dials, runs the message loop until
 * the call has ended or is given up, then releases. Each message moves the call a step on: line
 * active, B3 connection, modem start, audio blocks in both directions, then B3 and line cleared in
 * that order. The connection's status records the stage reached and becomes the result. Interrupts
 * and deadlines are looked at before each wait, so the loop never blocks longer than the next one
 * due.
 */
#include "wexmurefax/CapiFaxEngine.h"

#include "CAPI20/CapiHost.h"
#include "CAPI20/CapiPartyNumber.h"
#include "CAPI20/CapiResponse.h"
#include "wexmurefax/ALawConversion.h"
#include "wexmurefax/DisconnectReport.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/StatusLines.h"
#include "wexmurefax/TConnection.h"

#include <QFile>
#include <QFileInfo>

#include <capi20.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <cmath>
#include <cstring>

namespace {

// What the call registers: one logical connection, seven data blocks of at most 1,024 bytes.
constexpr unsigned MaxLogicalConnections = 1;
constexpr unsigned MaxDataBlocks = 7;
constexpr int MaxDataBlockLength = 1024;
// dataIndication lets the modem write as many bytes as it received, up to a full block, into one
// send buffer.
static_assert(MaxDataBlockLength <= TConnection::SendBufferBytes);

// Used when the settings leave the CIP value at 0.
constexpr _cword DefaultCipValue = 4;
// 64 kbit/s bit-transparent B1, transparent B2 and B3: the call's audio as A-law bytes.
constexpr _cword B1BitTransparent = 1;
constexpr _cword B2Transparent = 1;
constexpr _cword B3Transparent = 0;

// CONNECT_RESP: leave the call to other applications.
constexpr _cword IgnoreCall = 1;

// CAPI 2.0 Info values.
constexpr unsigned IllegalMessage = 0x1102;
// Returned by capi20_waitformessage when the timeout passes, so it is the normal outcome of a
// quiet wait and no error.
constexpr unsigned QueueEmpty = 0x1104;
constexpr unsigned MessageLost = 0x1105;

// Lower bound for a wait. A deadline that has already passed would otherwise yield a negative
// timeout.
constexpr double ShortestWaitSeconds = 0.001;

// wait_for_msg: the call was given up (the box did not end it when asked).
constexpr int CallGivenUp = 2;

// Two seconds of a silent line let the modem's timers end T.30 after the line dropped.
constexpr int SamplesAfterLineDrop = 16000;

// 1 while a request to stop is pending. It belongs to the process and not to one call: transmit
// consumes it before dialling, check_interrupt while the call runs.
std::atomic<int> _interrupt_requested {0};
// When it was asked for, on the monotonic clock (steady_clock's): the time to clear the call counts from then.
std::atomic<std::int64_t> _interrupt_time_ns {0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "set from a signal handler");

using Steady = std::chrono::steady_clock;

Steady::duration secondsOf(double seconds)
{
    return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}

void line(const QString &text) { StatusLines::write(text); }

void debug(const char *format, auto... arguments)
{
    StatusLines::debug(QString::asprintf(format, arguments...));
}

// An NCCI carries its PLCI in the low 16 bits, so 0x00010101 belongs to PLCI 0x0101. A plain PLCI
// keeps its low word.
qint64 plciOf(_cdword address) { return address & 0xffff; }

// Splits the seconds into whole seconds and microseconds: 2.25 becomes 2 s and 250000 µs. The
// value must not be negative.
timeval timeoutOf(double seconds)
{
    const double whole = std::floor(seconds);
    return timeval {static_cast<time_t>(whole), static_cast<suseconds_t>((seconds - whole) * 1e6)};
}

// The result points into the array's own storage, so the array has to stay alive and unchanged
// until the message has been put. An empty array becomes a null pointer, which leaves the
// parameter out.
_cstruct structOf(QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr : reinterpret_cast<_cstruct>(bytes.data());
}

// State of a single attempt. The deadlines and the report are never reset, so each call needs a
// new object. Settings, log and store are held by reference and must outlive it. Once clearing has
// begun, m_clearingSince stays fixed and the call's own time limit no longer counts.
class CapiFaxCall
{
public:
    CapiFaxCall(const CapiConnectionSettings &settings, FaxLog &log, JobStore &store, const FaxCallLimits &limits)
        : m_settings(settings), m_log(log), m_store(store), m_limits(limits)
    {
    }

    int transmit();
    FaxCallReport report() const { return m_report; }

private:
    // Marks the report and passes the code through, so that a caller can tell a failure of the
    // engine from a call status, both of which come back as the same int.
    int engineFailure(int result)
    {
        m_report.engineFailure = true;
        return result;
    }
    bool initialize();
    bool release();
    int dial(TConnection &connection);
    int result(TConnection &connection);

    int process_msgs();
    int wait_for_msg(_cmsg &cmsg);
    void check_interrupt();
    void disconnect(TConnection &connection);

    // The call is to end from `since` on; the time the box has to clear it starts then.
    void startClearing(Steady::time_point since);
    // Acts on the call's time limit and on a box that does not clear the call:
    // true when the call is given up.
    bool checkDeadlines();
    // When the call is given up, once we are clearing it.
    std::optional<Steady::time_point> giveUpAt() const;
    // How long the next wait may last before a deadline is due.
    double nextWaitSeconds() const;
    void giveUp();
    unsigned _capi_put_cmsg(_cmsg &cmsg);
    int capi_handle_msg(_cmsg &cmsg);

    int connectConfirmation(const _cmsg &cmsg);
    int connectActive(_cmsg &cmsg);
    int connectB3Confirmation(const _cmsg &cmsg);
    int dataIndication(const _cmsg &cmsg);
    int disconnectB3Indication(_cmsg &cmsg);
    int disconnectIndication(_cmsg &cmsg);
    int answer(const _cmsg &indication, const CapiResponse::Choice &choice = {});

    unsigned sendDisconnect(qint64 plci, _cword messageNumber);
    // DISCONNECT_REQ for our own call.
    unsigned clearLine(TConnection &connection, _cword messageNumber);
    unsigned sendDisconnectB3(TConnection &connection, _cword messageNumber);

    const CapiConnectionSettings &m_settings;
    FaxLog &m_log;
    JobStore &m_store;
    const FaxCallLimits m_limits;
    unsigned m_applId = 0;  // the registered application
    TConnectionList m_connections;
    // Keeps the note about a waiting interrupt to one line, since check_interrupt runs before
    // every wait.
    bool m_interruptKeptNoted = false;
    FaxCallReport m_report;

    TConnection *m_call = nullptr;  // the one call this attempt places
    // Set just before dialling; it applies only until clearing starts.
    std::optional<Steady::time_point> m_callDeadline;
    // Start of the time the box has to end the call. Empty as long as nobody wants the call to
    // end.
    std::optional<Steady::time_point> m_clearingSince;
    std::optional<Steady::time_point> m_lineClearedAt;  // our DISCONNECT_REQ
};

// Returns the call's status, or an engine failure code with the report marked. Once initialize has
// succeeded, every path goes through release and frees the connection.
int CapiFaxCall::transmit()
{
    // Checked before registering, so that a job that cannot be sent never occupies the box.
    const QFileInfo file(m_settings.fileToSend);
    if (m_settings.fileToSend.isEmpty() || !file.isFile() || !file.isReadable()) {
        line(QStringLiteral("NOTICE: Transmit file missing or inaccessible!"));
        return engineFailure(TransmitFaxFileMissing);
    }
    if (m_settings.destinationNumber.isEmpty()) {
        line(QStringLiteral("NOTICE: No fax number provided"));
        return engineFailure(TransmitFaxNoNumber);
    }
    // A longer number is never cut: that would dial someone else.
    if (!CapiConnectionSettings::isDialString(m_settings.destinationNumber)) {
        line(QString::asprintf("NOTICE: Fax number '%s' cannot be dialled: it may hold only up to %d digits, '*' and '#'",
                               m_settings.destinationNumber.constData(), int(CapiConnectionSettings::MaxNumberDigits)));
        return engineFailure(TransmitFaxNoNumber);
    }
    // The exchange consumes a request made before dialling, so it cannot also hit a later job. The
    // box has not been touched yet, and the result is that of a call that never got past dialling.
    if (_interrupt_requested.exchange(0) == 1) {
        debug("job cancelled before dialling");
        return FaxCallDialling;
    }
    if (!initialize()) {
        debug("Initializing fax transmission failed");
        return engineFailure(TransmitFaxInitialisationFailed);
    }

    TConnection &connection = m_connections.Alloc();
    m_call = &connection;
    connection.fileName = QFile::encodeName(m_settings.fileToSend);
    connection.status = FaxCallDialling;
    // A page count below 1 counts as one page. With a base of 120 s and 60 s per page, three pages
    // get 300 s and an unknown count gets 180 s.
    m_callDeadline = Steady::now()
        + secondsOf(m_limits.callSecondsBase + m_limits.callSecondsPerPage * std::max(m_settings.pageCount, 1));
    // A zero from dial only means that the request went out. Whether the call comes up is learned
    // in the message loop, which is skipped when dialling failed.
    int failure = dial(connection);
    if (failure == 0 && process_msgs() != 0) {
        debug("Error processing messages");
        failure = TransmitFaxMessageLoopFailed;
    }
    const bool released = release();
    // The earlier failure wins: a dial or loop error is returned even if the release fails too.
    // The status is read here, before the connection is freed below.
    const int outcome = failure != 0 ? engineFailure(failure) : released ? result(connection) : engineFailure(TransmitFaxReleaseFailed);
    m_call = nullptr;
    m_connections.Free(&connection);
    return outcome;
}

// False means that no application is registered, so transmit may return without a release.
bool CapiFaxCall::initialize()
{
    // The host has to be chosen before the first CAPI call below, which already asks that host.
    if (!m_settings.capiHost.isEmpty()) {
        CapiHost::set(m_settings.capiHost);
        debug("initializing CAPI server %s", m_settings.capiHost.toUtf8().constData());
    }
    line(QStringLiteral("STATE: +connecting-to-device"));
    bool ok = true;
    if (const unsigned installed = capi20_isinstalled(); installed != 0) {
        line(QString::asprintf("NOTICE: CAPI not installed! (%u)", installed));
        ok = false;
    } else if (const unsigned registered = capi20_register(MaxLogicalConnections, MaxDataBlocks, MaxDataBlockLength, &m_applId);
               registered != 0) {
        line(QString::asprintf("NOTICE: Error registering CAPI! (%u)", registered));
        ok = false;
    }
    if (!ok) {
        line(QStringLiteral("STATE: -connecting-to-device"));
        line(QStringLiteral("NOTICE: Failed to connect to device"));
        return false;
    }
    conv_init();
    line(QStringLiteral("STATE: -connecting-to-device"));
    return true;
}

bool CapiFaxCall::release()
{
    if (capi20_release(m_applId) == 0)
        return true;
    line(QStringLiteral("NOTICE: Error releasing CAPI!"));
    line(QStringLiteral("NOTICE: Failed to disconnect from device"));
    debug("Error finalizing");
    return false;
}

// Puts the CONNECT_REQ. An unusable calling number is dropped and the fax still goes out, whereas
// an unusable destination has already stopped the job in transmit.
int CapiFaxCall::dial(TConnection &connection)
{
    QByteArray calling = m_settings.callingNumber;
    if (!calling.isEmpty() && !CapiConnectionSettings::isDialString(calling)) {
        line(QString::asprintf("NOTICE: Calling number '%s' is no telephone number; the fax goes out without one",
                               calling.constData()));
        calling.clear();
    }
    debug("Send fax to '%s' from MSN '%s' localID '%s'/'%s' speed %d tx file '%s' CAPI ctrl %ld",
          m_settings.destinationNumber.constData(), calling.constData(), m_settings.localStationIdentifier.constData(),
          m_settings.headerInfoText().toUtf8().constData(), m_settings.modemSelection, connection.fileName.constData(),
          long(m_settings.controller));
    line(QString::asprintf("INFO: Wähle %s...", m_settings.destinationNumber.constData()));
    m_log.faxLogSessionResult(QVXFaxLogDocumentDialing);

    // Both arrays hold the bytes the message points to, so they must live until _capi_put_cmsg has
    // returned.
    QByteArray called = CapiPartyNumber::called(m_settings.destinationNumber);
    QByteArray callingParty = calling.isEmpty() ? QByteArray() : CapiPartyNumber::calling(calling);
    _cmsg cmsg {};
    // There is no PLCI yet, so the request is addressed to the controller. The message number is
    // what connectConfirmation later uses to find this connection.
    capi_cmsg_header(&cmsg, m_applId, CAPI_CONNECT, CAPI_REQ, connection.connectMessageNumber, m_settings.controller);
    cmsg.CIPValue = static_cast<_cword>(m_settings.cipValue == 0 ? DefaultCipValue : m_settings.cipValue);
    cmsg.CalledPartyNumber = structOf(called);
    cmsg.CallingPartyNumber = structOf(callingParty);
    cmsg.B1protocol = B1BitTransparent;
    cmsg.B2protocol = B2Transparent;
    cmsg.B3protocol = B3Transparent;
    if (const unsigned sent = _capi_put_cmsg(cmsg); sent != 0) {
        line(QString::asprintf("NOTICE: Error %x in CONNECT_REQ", sent));
        return TransmitFaxConnectRequestFailed;
    }
    return 0;
}

// The attempt's result: the call's status, told once more in one line.
int CapiFaxCall::result(TConnection &connection)
{
    // 0 is success. The stage values mean that the call ended before it got further:
    // FaxCallLineActive, for example, stays when the line was up but the B3 connection was
    // refused.
    const int status = connection.status;
    switch (status) {
    case 0: debug("transmit_fax succeeded"); break;
    case FaxCallB3Connected: line(QStringLiteral("NOTICE: Fax transmission failed: Could not establish fax connection.")); break;
    case FaxCallLineActive: line(QStringLiteral("NOTICE: Fax transmission failed: Could not establish B3 connection.")); break;
    case FaxCallDialling: line(QStringLiteral("NOTICE: Fax transmission failed: Could not establish connection.")); break;
    case FaxCallInPhaseB: debug("transmit_fax failed with unknown error"); break;
    default: debug("transmit_fax failed with status %d", status); break;
    }
    return status;
}

// The message loop ------------------------------------------------------------------

int CapiFaxCall::process_msgs()
{
    // Ends with 0 both when the call has ended and when it was given up, so that transmit takes
    // the result from the connection's status. Only a failed wait or a failed send counts as a
    // loop error.
    while (true) {
        _cmsg cmsg {};
        const int waited = wait_for_msg(cmsg);
        if (waited == CallGivenUp)
            return 0;
        if (waited != 0)
            return -1;
        const int handled = capi_handle_msg(cmsg);
        if (handled == 1)
            return 0;
        if (handled != 0) {
            line(QString::asprintf("NOTICE: capi_handle_msg returns %d", handled));
            return handled;
        }
    }
}

// Delivers one message with 0, or returns CallGivenUp or -1. Interrupt and deadlines are handled
// first in each round, because a signal or an elapsed time does not arrive as a message.
int CapiFaxCall::wait_for_msg(_cmsg &cmsg)
{
    // Sums the lengths of the waits that timed out and starts again at zero with each message
    // delivered. With waits of 0.5 s and a limit of 30 s, the sixtieth empty wait ends the call.
    double idleSeconds = 0;
    while (true) {
        check_interrupt();
        if (checkDeadlines())
            return CallGivenUp;
        const double waitSeconds = nextWaitSeconds();
        timeval timeout = timeoutOf(waitSeconds);
        unsigned result = capi20_waitformessage(m_applId, &timeout);
        if (result == QueueEmpty) {
            // Nothing at all from the box, not even audio: it has gone, whatever TCP says.
            idleSeconds += waitSeconds;
            if (idleSeconds >= m_limits.idleLimitSeconds) {
                line(QString::asprintf("NOTICE: No message from the box for %g s; giving up the call", idleSeconds));
                return -1;
            }
            continue;
        }
        if (result != 0) {
            line(QString::asprintf("NOTICE: Error waiting for cmsg 0x%x", result));
            return -1;
        }
        std::memset(&cmsg, 0, sizeof cmsg);
        result = capi_get_cmsg(&cmsg, m_applId);
        if (result == 0)
            return 0;
        // A wake-up without a message is no error; the loop simply waits again.
        if (result == QueueEmpty)
            continue;
        if (result == IllegalMessage) {
            // The remote CAPI layer dropped a malformed message (a data length
            // that disagrees with the data); one bad block must not end the call.
            debug("skipped a malformed message from the box");
            continue;
        }
        if (result == MessageLost) {
            // A block longer than registered: answered to the box, its audio lost.
            debug("a block of audio from the box was lost");
            continue;
        }
        debug("get_cmsg -> 0x%x", result);
        return -1;
    }
}

// Turns a pending request into a disconnect. The request stays set as long as a connection has no
// address to disconnect, and is looked at again before the next wait.
void CapiFaxCall::check_interrupt()
{
    if (_interrupt_requested.load() != 1)
        return;
    // Counts from the moment of the request and not from when the loop noticed it, so a long wait
    // does not lengthen the time to clear.
    startClearing(Steady::time_point(std::chrono::nanoseconds(_interrupt_time_ns.load())));
    bool waitingForPlci = false;
    for (TConnection *connection = m_connections.Find_Next(nullptr); connection;
         connection = m_connections.Find_Next(connection)) {
        // Ended calls and those already being cleared are skipped, so a repeated request sends no
        // second disconnect.
        if (connection->ended || connection->disconnectRequested)
            continue;
        // -1 stands for a number not yet assigned. The PLCI arrives with the CONNECT_CONF.
        if (connection->PLCI == -1 && connection->NCCI == -1) {
            waitingForPlci = true;
            continue;
        }
        debug("interrupting connections");
        disconnect(*connection);
    }
    if (!waitingForPlci) {
        _interrupt_requested.store(0);
    } else if (!m_interruptKeptNoted) {
        m_interruptKeptNoted = true;
        debug("interrupt kept until the call has a PLCI");
    }
}

// An open B3 connection is closed first; the DISCONNECT_B3_IND that follows makes
// disconnectB3Indication clear the line. Without one the line is cleared directly, and without a
// PLCI nothing is sent. A failed send is only logged, as the deadlines still end the call.
void CapiFaxCall::disconnect(TConnection &connection)
{
    if (connection.NCCI != -1) {
        debug("initiating DISCONNECT_B3_REQ for %ld", long(connection.NCCI));
        sendDisconnectB3(connection, 0);
    } else if (connection.PLCI != -1) {
        debug("initiating DISCONNECT_REQ for %ld", long(connection.PLCI));
        clearLine(connection, 0);
    }
}

// The first start counts. Later steps of the clearing call this again and must not give the box
// more time.
void CapiFaxCall::startClearing(Steady::time_point since)
{
    if (!m_clearingSince)
        m_clearingSince = std::min(since, Steady::now());
}

// Escalates in steps: the time limit starts the clearing, the clearing time forces a
// DISCONNECT_REQ if none was sent, and only then is the call given up. Runs before each wait.
bool CapiFaxCall::checkDeadlines()
{
    if (!m_call || m_call->ended)
        return false;
    const Steady::time_point now = Steady::now();
    if (!m_clearingSince && m_callDeadline && now >= *m_callDeadline) {
        line(QString::asprintf("NOTICE: The call has lasted longer than a fax of %d pages may; clearing it",
                               std::max(m_settings.pageCount, 1)));
        m_report.timedOut = true;
        startClearing(now);
        // Without a PLCI yet, the call is given up once the time to clear it has passed.
        if (!m_call->disconnectRequested)
            disconnect(*m_call);
    }
    // A call that was to end before it had a PLCI is cleared as soon as it has one.
    if (m_clearingSince && !m_call->disconnectRequested && (m_call->PLCI != -1 || m_call->NCCI != -1))
        disconnect(*m_call);
    // Computed after the disconnects above, since a DISCONNECT_REQ sent there can move the time.
    const std::optional<Steady::time_point> due = giveUpAt();
    if (!due || now < *due)
        return false;
    // The B3 connection was asked to close but the line was not yet cleared. clearLine sets
    // m_lineClearedAt, so this happens once, and returning false gives the box the last grace.
    if (m_call->PLCI != -1 && !m_lineClearedAt) {
        line(QString::asprintf("NOTICE: The box has not ended the call within %g s; clearing the line", m_limits.clearingSeconds));
        clearLine(*m_call, 0);
        return false;
    }
    giveUp();
    return true;
}

// With 10 s to clear and 3 s of grace, a DISCONNECT_REQ sent after 2 s leaves the end at 10 s,
// while one sent after 10 s moves it to 13 s.
std::optional<Steady::time_point> CapiFaxCall::giveUpAt() const
{
    if (!m_clearingSince)
        return std::nullopt;
    const Steady::time_point clearing = *m_clearingSince + secondsOf(m_limits.clearingSeconds);
    // After our DISCONNECT_REQ the box has the rest of that time, and never less than the last grace.
    return m_lineClearedAt ? std::max(clearing, *m_lineClearedAt + secondsOf(m_limits.lastGraceSeconds)) : clearing;
}

// Takes the usual wait or the time left, whichever is shorter: with 0.5 s waits and a deadline in
// 0.2 s it waits 0.2 s. Once clearing has begun, the give-up time replaces the call deadline.
double CapiFaxCall::nextWaitSeconds() const
{
    const std::optional<Steady::time_point> due = m_clearingSince ? giveUpAt() : m_callDeadline;
    double seconds = m_limits.waitSeconds;
    if (due)
        seconds = std::min(seconds, std::chrono::duration<double>(*due - Steady::now()).count());
    return std::max(seconds, ShortestWaitSeconds);
}

// Does what disconnectIndication would have done, as that message did not come. The modem, if
// there is one, is finished here and supplies the status; otherwise the status stays at the stage
// reached.
void CapiFaxCall::giveUp()
{
    line(QStringLiteral("NOTICE: The box did not end the call; giving it up"));
    m_report.givenUp = true;
    if (m_call->modem)
        m_call->status = TFax::Fax_fini(std::move(m_call->modem));
    m_log.faxLogConnectionResult(QVXFaxLogConnectionFailed, QStringLiteral("Call given up: the box did not end it"));
    m_call->ended = true;
}

// Takes a bare PLCI so that a call without a connection entry can be ended too. It changes no
// state; for our own call, clearLine does the bookkeeping.
unsigned CapiFaxCall::sendDisconnect(qint64 plci, _cword messageNumber)
{
    _cmsg cmsg {};
    capi_fill_DISCONNECT_REQ(&cmsg, static_cast<_cword>(m_applId), messageNumber, static_cast<_cdword>(plci), nullptr,
                             nullptr, nullptr, nullptr);
    return _capi_put_cmsg(cmsg);
}

// The flags and times are set before sending, so a failed send is not repeated and the deadlines
// run all the same.
unsigned CapiFaxCall::clearLine(TConnection &connection, _cword messageNumber)
{
    connection.disconnectRequested = true;
    m_lineClearedAt = Steady::now();
    startClearing(*m_lineClearedAt);
    return sendDisconnect(connection.PLCI, messageNumber);
}

// Leaves m_lineClearedAt empty, which lets checkDeadlines still clear the line if the box never
// reports the B3 connection closed. disconnectB3Requested stops further audio from being sent.
unsigned CapiFaxCall::sendDisconnectB3(TConnection &connection, _cword messageNumber)
{
    connection.disconnectRequested = true;
    connection.disconnectB3Requested = true;
    startClearing(Steady::now());
    _cmsg cmsg {};
    capi_fill_DISCONNECT_B3_REQ(&cmsg, static_cast<_cword>(m_applId), messageNumber,
                                static_cast<_cdword>(connection.NCCI), nullptr);
    return _capi_put_cmsg(cmsg);
}

// Returns the CAPI result unchanged. On an error the message is dumped to the debug output one
// line at a time, because the dump spans several lines.
unsigned CapiFaxCall::_capi_put_cmsg(_cmsg &cmsg)
{
    const unsigned result = capi_put_cmsg(&cmsg);
    if (result != 0) {
        debug("error %04x in put_cmsg", result);
        if (const char *dump = capi_cmsg2str(&cmsg)) {
            for (const QByteArray &dumpLine : QByteArray(dump).split('\n')) {
                if (!dumpLine.trimmed().isEmpty())
                    StatusLines::debug(QString::fromLatin1(dumpLine));
            }
        }
    }
    return result;
}

// An indication for which no response can be built counts as handled and gives 0. Otherwise the
// result is that of the send.
int CapiFaxCall::answer(const _cmsg &indication, const CapiResponse::Choice &choice)
{
    _cmsg response;
    if (!CapiResponse::build(indication, response, choice))
        return 0;
    return static_cast<int>(_capi_put_cmsg(response));
}

// 1: the call has ended; 0: go on; anything else: a send error.
int CapiFaxCall::capi_handle_msg(_cmsg &cmsg)
{
    // Joins both bytes into the form of the CAPI constants: command 0x02 with subcommand 0x82
    // gives 0x0282, CONNECT_IND.
    const unsigned command = (unsigned(cmsg.Command) << 8) | cmsg.Subcommand;
    switch (command) {
    case CAPI_CONNECT_CONF:
        return connectConfirmation(cmsg);
    case CAPI_CONNECT_ACTIVE_IND:
        return connectActive(cmsg);
    case CAPI_CONNECT_B3_CONF:
        return connectB3Confirmation(cmsg);
    case CAPI_CONNECT_B3_ACTIVE_IND:
        debug("CAPI_CONNECT_B3_ACTIVE_IND");
        return answer(cmsg);
    case CAPI_DATA_B3_IND:
        return dataIndication(cmsg);
    case CAPI_DISCONNECT_B3_IND:
        return disconnectB3Indication(cmsg);
    case CAPI_DISCONNECT_IND:
        return disconnectIndication(cmsg);
    case CAPI_INFO_IND:
    case CAPI_FACILITY_IND:
        return answer(cmsg);
    // Confirmations take no response. That a disconnect was confirmed does not end the call; the
    // DISCONNECT_IND does.
    case CAPI_ALERT_CONF:
    case CAPI_INFO_CONF:
    case CAPI_FACILITY_CONF:
    case CAPI_DISCONNECT_CONF:
    case CAPI_DISCONNECT_B3_CONF:
    case CAPI_DATA_B3_CONF:
        return 0;
    case CAPI_CONNECT_IND:
        // We never listen, so no call is ours to take: a box that offers one anyway is told to ignore it.
        debug("Command.Subcommand = %x.%x", cmsg.Command, cmsg.Subcommand);
        return answer(cmsg, {.reject = IgnoreCall});
    default:
        debug("Command.Subcommand = %x.%x", cmsg.Command, cmsg.Subcommand);
        return answer(cmsg);
    }
}

int CapiFaxCall::connectConfirmation(const _cmsg &cmsg)
{
    TConnection *connection = m_connections.Find_MsgId(cmsg.Messagenumber);
    if (!connection) {
        debug("No connection allocated");
        // The confirmation fits no request of ours, so the call it names is ended by its PLCI.
        return static_cast<int>(sendDisconnect(cmsg.adr.adrPLCI, 0));
    }
    // The request was refused and no call exists, so no DISCONNECT_IND is awaited: the loop ends
    // here with the status still at dialling.
    if (cmsg.Info != 0) {
        debug("CONNECT_CONF Info 0x%04x (%s)", cmsg.Info, capi_info2str(cmsg.Info));
        m_log.faxLogConnectionResult(QVXFaxLogConnectionFailed);
        connection->ended = true;
        return 1;
    }
    // From here on the call can be addressed, so a clearing that had to wait for the PLCI goes out
    // before the next wait.
    connection->PLCI = cmsg.adr.adrPLCI;
    connection->outgoing = true;
    return 0;
}

int CapiFaxCall::connectActive(_cmsg &cmsg)
{
    debug("CAPI_CONNECT_ACTIVE_IND");
    const qint64 plci = cmsg.adr.adrPLCI;
    if (const int answered = answer(cmsg); answered != 0)
        return answered;
    TConnection *connection = m_connections.Find_PLCI(plci);
    // A call we are clearing already gets no B3 connection.
    if (!connection || !connection->outgoing || connection->disconnectRequested)
        return 0;
    connection->status = FaxCallLineActive;
    _cmsg request {};
    // Message number 0 is enough, because the confirmation is matched by the PLCI inside its NCCI.
    capi_fill_CONNECT_B3_REQ(&request, static_cast<_cword>(m_applId), 0, static_cast<_cdword>(plci), nullptr);
    return static_cast<int>(_capi_put_cmsg(request));
}

int CapiFaxCall::connectB3Confirmation(const _cmsg &cmsg)
{
    debug("CAPI_CONNECT_B3_CONF");
    TConnection *connection = m_connections.Find_PLCI(plciOf(cmsg.adr.adrNCCI));
    if (!connection) {
        debug("Unknown Connection");
        _cmsg request {};
        capi_fill_DISCONNECT_B3_REQ(&request, static_cast<_cword>(m_applId), 0, cmsg.adr.adrNCCI, nullptr);
        return static_cast<int>(_capi_put_cmsg(request));
    }
    if (cmsg.Info != 0) {
        // No B3 connection: the line is cleared, the call ends as one that never carried a fax.
        debug("CONNECT_B3_CONF Info 0x%04x (%s)", cmsg.Info, capi_info2str(cmsg.Info));
        // The status stays at FaxCallLineActive, and the loop goes on until the DISCONNECT_IND
        // arrives.
        return static_cast<int>(clearLine(*connection, 0));
    }
    line(QStringLiteral("INFO: Verbinden..."));
    m_log.faxLogConnectionResult(QVXFaxLogConnectionLineEstablished);
    debug("Establishing fax connection");
    connection->status = FaxCallB3Connected;
    // Set before the modem is created, because the failure path below needs the NCCI to close the
    // connection.
    connection->NCCI = cmsg.adr.adrNCCI;
    connection->modem = TFax::Fax_init(m_log, m_store, true, connection->fileName, m_settings.localStationIdentifier,
                                       m_settings.headerInfo, m_settings.modemSelection);
    // Without a modem there is nothing to send. The call ends by the usual way, B3 first, and
    // keeps the status FaxCallB3Connected.
    if (!connection->modem)
        return static_cast<int>(sendDisconnectB3(*connection, 0));
    return 0;
}

// Passes a received block to the modem, answers it, then sends the modem's next block. The
// incoming audio thus sets the pace, and no timer is needed for sending.
int CapiFaxCall::dataIndication(const _cmsg &cmsg)
{
    TConnection *connection = m_connections.Find_NCCI(cmsg.adr.adrNCCI);
    TFax *modem = connection ? connection->modem.get() : nullptr;
    // The box decides the length, we decide what is read: never more than a
    // registered block, so neither the modem nor the answer reaches past a buffer.
    const int length = cmsg.Data ? std::min<int>(cmsg.DataLength, MaxDataBlockLength) : 0;
    if (cmsg.DataLength > MaxDataBlockLength)
        debug("DATA_B3_IND of %d bytes, more than the %d registered; taking %d", cmsg.DataLength, MaxDataBlockLength, length);

    if (modem && length > 0) {
        // Has to come before the answer: once the block is acknowledged, CAPI may reuse its
        // memory. A result other than 0 makes us close the B3 connection, once.
        const int received = modem->Fax_rx(cmsg.Data, length);
        if (received != 0 && !connection->disconnectB3Requested) {
            debug("CAPI_DATA_B3_IND Fax_rx = %d (0x%X)", received, received);
            if (const unsigned sent = sendDisconnectB3(*connection, cmsg.Messagenumber); sent != 0)
                return static_cast<int>(sent);
        }
    }

    // Every block is answered, even without a modem or after we asked to close, because the box
    // sends only a limited number of unacknowledged blocks.
    if (const int answered = answer(cmsg); answered != 0)
        return answered;

    if (!modem || length == 0 || connection->disconnectB3Requested)
        return 0;
    // Every block received is answered by one of the same length, so the
    // modem's audio keeps step with the box's.
    uint8_t *buffer = connection->nextSendBuffer();
    const int produced = modem->Fax_tx(buffer, length);
    if (produced <= 0)
        return 0;
    _cmsg request {};
    // Only the bytes actually produced are sent. The number of the send buffer goes along as the
    // data handle.
    capi_fill_DATA_B3_REQ(&request, static_cast<_cword>(m_applId), 0, static_cast<_cdword>(connection->NCCI), buffer,
                          static_cast<_cword>(produced), static_cast<_cword>(connection->lastSendBuffer), 0);
    return static_cast<int>(_capi_put_cmsg(request));
}

// Second half of an orderly end, whichever side closed the B3 connection: for our own call the
// line is cleared next.
int CapiFaxCall::disconnectB3Indication(_cmsg &cmsg)
{
    debug("CAPI_DISCONNECT_B3_IND");
    const _cdword ncci = cmsg.adr.adrNCCI;
    const _cword messageNumber = cmsg.Messagenumber;
    if (const int answered = answer(cmsg); answered != 0)
        return answered;
    TConnection *connection = m_connections.Find_NCCI(ncci);
    if (!connection)
        return 0;
    // Back to unassigned, so late audio for this NCCI finds no connection and a later disconnect
    // addresses the PLCI.
    connection->NCCI = -1;
    connection->disconnectB3Requested = false;
    if (!connection->outgoing)
        return 0;
    return static_cast<int>(clearLine(*connection, messageNumber));
}

// The end of the call on the line. The modem is finished first, so that its status is known when
// reportDisconnect combines it with the reason the box gave.
int CapiFaxCall::disconnectIndication(_cmsg &cmsg)
{
    debug("CAPI_DISCONNECT_IND");
    const qint64 plci = plciOf(cmsg.adr.adrPLCI);
    const _cword reason = cmsg.Reason;
    if (const int answered = answer(cmsg); answered != 0)
        return answered;
    TConnection *connection = m_connections.Find_PLCI(plci);
    if (!connection)
        return 0;
    if (connection->modem) {
        // A modem still in the middle of the protocol is run on until its timers expire; one that
        // has completed phase E needs no more.
        if (!connection->modem->phaseEDone())
            connection->modem->Fax_tx(SamplesAfterLineDrop);
        // Finished and gone: a late DATA_B3_IND finds no modem.
        connection->status = TFax::Fax_fini(std::move(connection->modem));
    }
    // disconnectRequested tells the report whether we had asked for the end ourselves.
    connection->status = reportDisconnect(connection->status, reason, m_settings.destinationNumber,
                                          connection->disconnectRequested, m_log);
    connection->ended = true;
    // Only the end of our own call stops the loop.
    return connection->outgoing ? 1 : 0;
}

} // namespace

// Blocks until the attempt is over. The report, if wanted, is filled in for every outcome,
// including jobs refused before dialling.
int transmit_fax(const CapiConnectionSettings &capiConnection, FaxLog &log, JobStore &store, const FaxCallLimits &limits,
                 FaxCallReport *report)
{
    CapiFaxCall call(capiConnection, log, store, limits);
    const int result = call.transmit();
    if (report)
        *report = call.report();
    return result;
}

// May run in a signal handler, so it uses only clock_gettime and lock-free atomics. The time is
// stored before the flag: a loop that sees the flag set must find the matching time.
void interrupt_connections()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    _interrupt_time_ns.store(std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
    _interrupt_requested.store(1);
}
