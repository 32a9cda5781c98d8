// The CAPI 2.0 application interface over the box's remote CAPI port. These
// definitions take the place of libcapi20's own transport: its codec
// (capi_put_cmsg, capi_get_cmsg) calls capi20_put_message and
// capi20_get_message, which resolve here.
#include "CAPI20/CapiBufferPool.h"
#include "CAPI20/CapiDataB3.h"
#include "CAPI20/CapiManagement.h"
#include "CAPI20/CapiIncoming.h"
#include "CAPI20/CapiStream.h"
#include "CAPI20/QVXCAPIClient.h"
#include "Platform/Log.h"

#include <capi20.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString LogTag = QStringLiteral("capi20");

constexpr unsigned ApplIdLimit = 1024;

// CAPI 2.0 Info values.
constexpr unsigned OsResourceErrorAtRegistration = 0x1008;
constexpr unsigned IllegalApplId = 0x1101;
constexpr unsigned IllegalMessage = 0x1102;
constexpr unsigned QueueEmpty = 0x1104;
constexpr unsigned MessageLost = 0x1105;
constexpr unsigned OsResourceError = 0x1108;
constexpr unsigned IllegalParameterCoding = 0x2007;

// One registration: its stream to the box and the blocks it receives into. Calls hold it through a
// shared_ptr, so a call that has fetched it keeps valid memory while capi20_release takes it out
// of the table.
struct Application
{
    Application(int stream, CapiBufferPool pool) : stream(stream), pool(std::move(pool)) {}

    const int stream;
    std::mutex mutex;  // the pool and the scratch buffer
    CapiBufferPool pool;
    std::vector<unsigned char> scratch;
};

// Guards the slots of the table alone. It is not held during an exchange with the box, so a slow
// answer for one application does not hold up the others.
std::mutex tableMutex;
std::array<std::shared_ptr<Application>, ApplIdLimit> applications;

// Returns a shared reference, or null for an ID out of range as well as for an empty slot; callers
// turn both into IllegalApplId.
std::shared_ptr<Application> applicationFor(unsigned applId)
{
    if (applId == 0 || applId >= ApplIdLimit)
        return nullptr;
    std::lock_guard lock(tableMutex);
    return applications[applId];
}

// The queries travel on a connection of their own, opened on first use and
// kept, so they never read messages meant for a registered application.
std::mutex managementMutex;
int managementStream = -1;
CapiEndpoint managementEndpoint;

// Sends one query and waits for its confirmation, connecting first where needed. The mutex is held
// throughout, so two threads cannot take each other's confirmations from the shared stream. The
// confirmation's info is left for the caller to check.
std::optional<CapiManagement::Confirmation> query(CapiManagement::Function function, unsigned controller)
{
    std::lock_guard lock(managementMutex);
    const Result<CapiEndpoint> target = CapiHost::resolve();
    if (!target.ok()) {
        Log::error(LogTag, QStringLiteral("no CAPI host: %1").arg(target.error().localizedDescription()));
        return std::nullopt;
    }
    const std::shared_ptr<QVXCAPIClient> client = capi_stream_client(managementStream);
    // The kept connection serves again only while its client is usable and the host still has the
    // address and port it was opened to.
    if (!client || !client->isUsable() || managementEndpoint.address != target->address
        || managementEndpoint.port != target->port) {
        close_capi_stream(managementStream);
        managementStream = open_capi_stream_to(*target);
        managementEndpoint = *target;
    }
    if (managementStream < 0)
        return std::nullopt;
    std::optional<CapiManagement::Confirmation> confirmation
        = CapiManagement::exchange(managementStream, CapiManagement::queryRequest(function, controller));
    if (!confirmation || confirmation->function != function) {
        // A late confirmation must not answer the next query.
        close_capi_stream(managementStream);
        managementStream = -1;
        return std::nullopt;
    }
    return confirmation;
}

// A data indication too long for the registered blocks is lost to the
// application, but the box still gets its answer, with its own data handle:
// each block left unanswered would shrink the box's window until the call stalls.
bool answerLostData(const Application &application, const unsigned char *head, qsizetype headLength, quint16 applId)
{
    // Built from the head of the message alone. If that yields no answer, the caller reports an
    // illegal message instead of a lost one.
    const std::optional<std::array<unsigned char, CapiDataB3::ResponseLength>> response
        = CapiDataB3::responseToWireIndication(head, headLength, applId);
    if (!response)
        return false;
    Log::error(LogTag, QStringLiteral("the box sent more data in a block than registered; the block was answered and its "
                                      "data is lost (connection 0x%1)")
                           .arg(CAPIMSG_NCCI(const_cast<unsigned char *>(head)), 8, 16, QLatin1Char('0')));
    write_capi(application.stream, response->data(), response->size());
    return true;
}

// Undoes a registration that failed part-way and passes info through for the caller to return.
// With an applId of 0 there is nothing to release and only the stream is closed; otherwise the box
// is told first, while the stream is still open.
unsigned refuseRegistration(int stream, quint16 applId, unsigned info)
{
    if (applId != 0)
        CapiManagement::exchange(stream, CapiManagement::releaseRequest(applId));
    close_capi_stream(stream);
    return info;
}

} // namespace

unsigned capi20_isinstalled(void)
{
    return 0;
}

int capi20_fileno(unsigned)
{
    // Messages arrive on a stream thread, not on a descriptor the caller could poll.
    return -1;
}

// Goes from what is easiest to undo to what is hardest: the receive blocks, the stream, the box's
// confirmation, and the table slot last. *ApplIDp stays 0 unless all of it succeeded.
unsigned capi20_register(unsigned MaxLogicalConnection, unsigned MaxBDataBlocks, unsigned MaxBDataLen, unsigned *ApplIDp)
{
    if (!ApplIDp)
        return OsResourceErrorAtRegistration;
    *ApplIDp = 0;
    std::optional<CapiBufferPool> pool
        = CapiBufferPool::create(MaxLogicalConnection & 0xffff, MaxBDataBlocks & 0xffff, MaxBDataLen & 0xffff);
    if (!pool) {
        Log::error(LogTag, QStringLiteral("refused a registration asking for more receive buffers than allowed"));
        return OsResourceErrorAtRegistration;
    }
    const int stream = open_capi_stream();
    if (stream < 0)
        return OsResourceErrorAtRegistration;

    const std::optional<CapiManagement::Confirmation> confirmation = CapiManagement::exchange(
        stream, CapiManagement::registerRequest(MaxLogicalConnection, MaxBDataBlocks, MaxBDataLen));
    if (!confirmation)
        return refuseRegistration(stream, 0, OsResourceError);
    if (confirmation->info != 0)
        return refuseRegistration(stream, 0, confirmation->info);
    const quint16 applId = confirmation->applId;
    // The result word read below occupies bytes 16 and 17, so 18 bytes must be there.
    if (confirmation->message.size() < 18)
        return refuseRegistration(stream, applId, OsResourceError);
    if (applId == 0 || applId >= ApplIdLimit) {
        Log::error(LogTag, QStringLiteral("the box assigned ApplID %1, outside 1..%2").arg(applId).arg(ApplIdLimit - 1));
        return refuseRegistration(stream, applId, OsResourceErrorAtRegistration);
    }
    if (const quint16 result = confirmation->word(16); result != 0)
        return refuseRegistration(stream, applId, result);

    std::unique_lock lock(tableMutex);
    if (applications[applId]) {
        lock.unlock();
        Log::error(LogTag, QStringLiteral("the box assigned ApplID %1, which another application of this process holds").arg(applId));
        return refuseRegistration(stream, applId, OsResourceErrorAtRegistration);
    }
    applications[applId] = std::make_shared<Application>(stream, std::move(*pool));
    *ApplIDp = applId;
    return 0;
}

// Empties the slot first, so later calls with this ID, a second release included, get
// IllegalApplId. Then it waits for a put or get in progress, tells the box and closes the stream.
unsigned capi20_release(unsigned ApplID)
{
    std::shared_ptr<Application> application;
    if (ApplID > 0 && ApplID < ApplIdLimit) {
        std::lock_guard lock(tableMutex);
        application = std::move(applications[ApplID]);
    }
    if (!application)
        return IllegalApplId;
    std::lock_guard lock(application->mutex);
    CapiManagement::exchange(application->stream, CapiManagement::releaseRequest(static_cast<quint16>(ApplID)));
    close_capi_stream(application->stream);
    return 0;
}

// Sends a copy of the message, rewritten where the box's form differs from the application's, so
// the caller's message stays as it was. A data request is put into its wire form; a data response
// gets the box's own handle in place of the block index.
unsigned capi20_put_message(unsigned ApplID, unsigned char *Msg)
{
    const std::shared_ptr<Application> application = applicationFor(ApplID);
    if (!application)
        return IllegalApplId;
    if (!Msg || CAPIMSG_LEN(Msg) < CAPIMSG_BASELEN)
        return IllegalMessage;

    std::lock_guard lock(application->mutex);
    std::vector<unsigned char> &out = application->scratch;
    qsizetype length = CAPIMSG_LEN(Msg);
    if (CapiDataB3::isRequest(Msg)) {
        out.resize(CapiDataB3::MaxWireLength);
        length = length < CapiDataB3::WireHeaderLength ? -1 : CapiDataB3::requestToWire(Msg, out.data());
        if (length < 0)
            return OsResourceError;
    } else {
        out.assign(Msg, Msg + length);
    }

    const unsigned command = CAPIMSG_CMD(out);
    // The data handle occupies bytes 12 and 13, hence at least 14 bytes.
    if (command == ((CAPI_DATA_B3 << 8) | CAPI_RESP) && length >= 14) {
        const int index = CAPIMSG_U16(out.data(), 12);
        const std::optional<quint32> ncci = application->pool.heldNcci(index);
        // Only a response for the connection whose data a block holds may free it; otherwise a
        // stale or repeated handle could free a block that another connection is using.
        if (!ncci || *ncci != CAPIMSG_NCCI(out.data())) {
            Log::error(LogTag, QStringLiteral("DATA_B3_RESP names data handle %1, which holds no indication of that connection").arg(index));
            return IllegalParameterCoding;
        }
        // giveBack frees the block and yields the handle that the box expects, which replaces the
        // block index in the outgoing copy.
        capimsg_setu16(out.data(), 12, *application->pool.giveBack(index));
    } else if (command == ((CAPI_DISCONNECT_B3 << 8) | CAPI_RESP) && length >= 12) {
        // The connection has ended, so its blocks still waiting for a response are freed here;
        // otherwise they would stay taken.
        application->pool.giveBackForNcci(CAPIMSG_NCCI(out.data()));
    }
    return write_capi(application->stream, out.data(), length) == length ? 0 : OsResourceError;
}

// Takes a free block, reads the next message straight into it and hands the block out without
// copying. A data indication's block stays taken until capi20_put_message sees its DATA_B3_RESP or
// the connection's DISCONNECT_B3_RESP.
unsigned capi20_get_message(unsigned ApplID, unsigned char **Buf)
{
    // Cleared before any check, so each failure leaves a null pointer and not that of an earlier
    // message.
    if (Buf)
        *Buf = nullptr;
    const std::shared_ptr<Application> application = applicationFor(ApplID);
    if (!application)
        return IllegalApplId;
    if (!Buf)
        return OsResourceError;

    std::lock_guard lock(application->mutex);
    CapiBufferPool &pool = application->pool;
    const int index = pool.take();
    // With every block taken nothing is read, so a waiting message is not lost for want of a
    // block.
    if (index < 0)
        return OsResourceError;
    unsigned char *buffer = pool.buffer(index);
    const qsizetype capacity = CapiIncoming::readCapacity(pool);
    const qint64 received = read_capi(application->stream, buffer, capacity);
    if (received <= 0) {
        // Saved at once, since the calls below may change errno.
        const int error = errno;
        const bool lost = received < 0 && error == EMSGSIZE
                          && answerLostData(*application, buffer, capacity, static_cast<quint16>(ApplID));
        // Only now, because answerLostData reads the head of the message out of this block.
        pool.giveBack(index);
        if (received == 0 || error == EAGAIN)
            return QueueEmpty;
        if (lost)
            return MessageLost;
        return error == EMSGSIZE ? IllegalMessage : OsResourceError;
    }
    if (const unsigned taken = CapiIncoming::accept(pool, index, received, static_cast<quint16>(ApplID)); taken != 0)
        return taken;
    *Buf = buffer;
    return 0;
}

// Waits without the application's mutex, so another thread can send or receive meanwhile.
unsigned capi20_waitformessage(unsigned ApplID, struct timeval *TimeOut)
{
    const std::shared_ptr<Application> application = applicationFor(ApplID);
    if (!application)
        return IllegalApplId;
    switch (wait_for_capi(application->stream, TimeOut)) {
    case 1:
        return 0;
    case 0:
        return QueueEmpty;
    default:
        return OsResourceError;
    }
}

// Copies 64 bytes from offset 18 of the confirmation, so Buf must have room for them. An Info code
// from the box is returned as it came.
unsigned capi20_get_profile(unsigned Controller, unsigned char *Buf)
{
    const std::optional<CapiManagement::Confirmation> confirmation = query(CapiManagement::Profile, Controller);
    if (!confirmation)
        return OsResourceError;
    if (confirmation->info != 0)
        return confirmation->info;
    const std::optional<QByteArray> profile = confirmation->bytes(18, 64);
    if (!profile || !Buf)
        return OsResourceError;
    std::memcpy(Buf, profile->constData(), 64);
    return 0;
}

unsigned char *capi20_get_manufacturer(unsigned Ctrl, unsigned char *Buf)
{
    const std::optional<CapiManagement::Confirmation> confirmation = query(CapiManagement::Manufacturer, Ctrl);
    if (!confirmation || confirmation->info != 0 || !Buf)
        return nullptr;
    if (confirmation->word(16) != 0)
        return Buf;
    const std::optional<QByteArray> text = confirmation->bytes(22, 64);
    if (!text)
        return nullptr;
    std::memcpy(Buf, text->constData(), 64);
    Buf[63] = 0;  // the box's text is printed as a C string
    return Buf;
}

// Writes four 32-bit values, 16 bytes in all, into Buf. The check for 16 bytes from offset 24
// covers the reads at 24, 28, 32 and 36, so a short confirmation gives null and leaves Buf
// untouched.
unsigned char *capi20_get_version(unsigned Ctrl, unsigned char *Buf)
{
    const std::optional<CapiManagement::Confirmation> confirmation = query(CapiManagement::Version, Ctrl);
    if (!confirmation || confirmation->info != 0 || !Buf || !confirmation->bytes(24, 16))
        return nullptr;
    for (int i = 0; i < 4; ++i) {
        const unsigned value = confirmation->dword(24 + 4 * i);
        std::memcpy(Buf + i * sizeof value, &value, sizeof value);
    }
    return Buf;
}

// Copies 8 bytes from offset 24, so Buf needs room for 8; on failure it returns null and leaves
// Buf as it was.
unsigned char *capi20_get_serial_number(unsigned Ctrl, unsigned char *Buf)
{
    const std::optional<CapiManagement::Confirmation> confirmation = query(CapiManagement::SerialNumber, Ctrl);
    if (!confirmation || confirmation->info != 0 || !Buf)
        return nullptr;
    const std::optional<QByteArray> serial = confirmation->bytes(24, 8);
    if (!serial)
        return nullptr;
    std::memcpy(Buf, serial->constData(), 8);
    Buf[7] = 0;  // seven digits and the terminating zero
    return Buf;
}
