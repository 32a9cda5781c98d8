/*
 * Decides what becomes of a pool buffer once a message from the box has been read into it. The
 * message is validated first, then either dropped, kept as a data indication, or released at once
 * for decoding. The caller takes the buffer from the pool and limits its read to readCapacity()
 * before calling accept().
 */
#include "CAPI20/CapiIncoming.h"

#include "CAPI20/CapiDataB3.h"
#include "CAPI20/CapiMessageCheck.h"
#include "Platform/Log.h"

#include <capi20.h>

namespace CapiIncoming {
namespace {

const QString LogTag = QStringLiteral("capi20");

constexpr unsigned IllegalMessage = 0x1102;

unsigned drop(CapiBufferPool &pool, int index, const QString &why)
{
    pool.giveBack(index);
    Log::debug(LogTag, QStringLiteral("dropped %1").arg(why));
    return IllegalMessage;
}

} // namespace

qsizetype readCapacity(const CapiBufferPool &pool)
{
    // Where the codec's header is 30 bytes, 8 are held back, so a 2048-byte buffer accepts a read
    // of at most 2040.
    return pool.bufferSize() - (CapiDataB3::HostHeaderLength - CapiDataB3::WireHeaderLength);
}

unsigned accept(CapiBufferPool &pool, int index, qsizetype received, quint16 applId)
{
    unsigned char *buffer = pool.buffer(index);
    if (const CapiMessageCheck::Verdict verdict = CapiMessageCheck::check(buffer, received);
        verdict != CapiMessageCheck::Verdict::Valid) {
        // The check also fails for messages too short to have command bytes, so those are shown as
        // 0 instead of whatever the buffer held before.
        return drop(pool, index, QStringLiteral("%1 from the box (%2 bytes, command %3.%4)")
                                     .arg(CapiMessageCheck::describe(verdict))
                                     .arg(received)
                                     .arg(received > 4 ? buffer[4] : 0, 2, 16, QLatin1Char('0'))
                                     .arg(received > 5 ? buffer[5] : 0, 2, 16, QLatin1Char('0')));
    }
    capimsg_setu16(buffer, 2, applId);

    if (CapiDataB3::isIndication(buffer)) {
        if (!CapiDataB3::indicationFromWire(buffer, received, pool.bufferSize()))
            return drop(pool, index, QStringLiteral("a DATA_B3_IND whose data does not match its length or the receive buffer"));
        const quint32 ncci = CAPIMSG_NCCI(buffer);
        const quint16 boxHandle = CAPIMSG_U16(buffer, 18);
        // This test has to come before holdData(), or the buffer would match its own entry.
        if (pool.holdsDataHandle(ncci, boxHandle))
            return drop(pool, index, QStringLiteral("a DATA_B3_IND repeating data handle %1, which is not yet answered").arg(boxHandle));
        pool.holdData(index, ncci, boxHandle);
        // The application sees the buffer index as its data handle. If box handle 7 lands in
        // buffer 3, the application gets 3, and giveBack(3) later yields 7 for the box.
        capimsg_setu16(buffer, 18, static_cast<_cword>(index));
        return 0;
    }
    // The message stays readable in its buffer until the next receive.
    pool.giveBack(index);
    // The buffer can still be read here because giveBack() resets only the descriptor, not the
    // bytes.
    if (CAPIMSG_CMD(buffer) == ((CAPI_DISCONNECT << 8) | CAPI_IND))
        pool.giveBackForPlci(CAPIMSG_CONTROL(buffer));
    return 0;
}

} // namespace CapiIncoming
