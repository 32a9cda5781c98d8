/*
 * Hands out equal slices of one memory block by index and records for each which data indication,
 * if any, it still holds. An index passes from the free list to the caller through take(), may be
 * tagged by holdData(), and returns through giveBack(), which also serves the two bulk releases.
 * An index is in the free list exactly while its descriptor is unused, and m_handedOut counts the
 * others.
 */
#include "CAPI20/CapiBufferPool.h"

#include <algorithm>

std::optional<CapiBufferPool> CapiBufferPool::create(unsigned maxLogicalConnections, unsigned maxDataBlocks,
                                                     unsigned maxDataBlockLength)
{
    // For 2 connections, 7 blocks and a block length of 2048, this gives 2 x 8 + 2 = 18 buffers of
    // 2176 bytes, 39168 bytes in all. The factors are widened first because 65536 x 65536 would
    // wrap to 0 in 32 bits.
    const quint64 count = quint64(maxLogicalConnections) * (quint64(maxDataBlocks) + 1) + 2;
    const quint64 size = std::max<quint64>(2048, quint64(maxDataBlockLength) + 128);
    if (count * size > quint64(MaxPoolBytes))
        return std::nullopt;
    return CapiBufferPool(static_cast<int>(count), static_cast<qsizetype>(size));
}

CapiBufferPool::CapiBufferPool(int count, qsizetype bufferSize)
    : m_bufferSize(bufferSize), m_descriptors(static_cast<size_t>(count)),
      m_memory(static_cast<size_t>(count) * static_cast<size_t>(bufferSize))
{
    for (int index = 0; index < count; ++index)
        m_free.push_back(index);
}

int CapiBufferPool::take()
{
    if (m_free.empty())
        return -1;
    // Taking from the head while returns go to the tail makes a buffer just given back the last to
    // be reused.
    const int index = m_free.front();
    m_free.pop_front();
    m_descriptors[static_cast<size_t>(index)].used = true;
    ++m_handedOut;
    return index;
}

// The index must come from take(), as it is not range-checked here.
void CapiBufferPool::holdData(int index, quint32 ncci, quint16 boxDataHandle)
{
    Descriptor &descriptor = m_descriptors[static_cast<size_t>(index)];
    descriptor.holdsData = true;
    descriptor.ncci = ncci;
    descriptor.boxDataHandle = boxDataHandle;
}

bool CapiBufferPool::holdsDataHandle(quint32 ncci, quint16 boxDataHandle) const
{
    return std::any_of(m_descriptors.begin(), m_descriptors.end(), [&](const Descriptor &descriptor) {
        return descriptor.used && descriptor.holdsData && descriptor.ncci == ncci
               && descriptor.boxDataHandle == boxDataHandle;
    });
}

std::optional<quint32> CapiBufferPool::heldNcci(int index) const
{
    if (index < 0 || index >= bufferCount())
        return std::nullopt;
    const Descriptor &descriptor = m_descriptors[static_cast<size_t>(index)];
    if (!descriptor.used || !descriptor.holdsData)
        return std::nullopt;
    return descriptor.ncci;
}

std::optional<quint16> CapiBufferPool::giveBack(int index)
{
    if (index < 0 || index >= bufferCount())
        return std::nullopt;
    Descriptor &descriptor = m_descriptors[static_cast<size_t>(index)];
    if (!descriptor.used)
        return std::nullopt;
    const quint16 handle = descriptor.holdsData ? descriptor.boxDataHandle : 0;
    // Clearing the descriptor makes a second return of the same index end at the check above, so
    // no index is queued twice.
    descriptor = Descriptor();
    m_free.push_back(index);
    --m_handedOut;
    return handle;
}

void CapiBufferPool::giveBackForNcci(quint32 ncci)
{
    for (int index = 0; index < bufferCount(); ++index) {
        const Descriptor &descriptor = m_descriptors[static_cast<size_t>(index)];
        if (descriptor.used && descriptor.holdsData && descriptor.ncci == ncci)
            giveBack(index);
    }
}

void CapiBufferPool::giveBackForPlci(quint32 plci)
{
    for (int index = 0; index < bufferCount(); ++index) {
        const Descriptor &descriptor = m_descriptors[static_cast<size_t>(index)];
        // The low 16 bits of an NCCI are its PLCI: NCCI 0x00010101 belongs to PLCI 0x0101.
        if (descriptor.used && descriptor.holdsData && (descriptor.ncci & 0xffff) == (plci & 0xffff))
            giveBack(index);
    }
}
