#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

// The receive buffers of one CAPI application. A data indication keeps its
// buffer until the application answers it, so an application can hold up to
// its registered number of data blocks per connection. Buffers are handed out
// from the head of the free list and come back to its tail.
class CapiBufferPool
{
public:
    // Buffers: logical connections x (data blocks + 1) + 2, each of the data
    // block length + 128 bytes but at least 2048. nullopt when that is more
    // memory than an application may ask for.
    static std::optional<CapiBufferPool> create(unsigned maxLogicalConnections, unsigned maxDataBlocks,
                                                unsigned maxDataBlockLength);

    int bufferCount() const { return static_cast<int>(m_descriptors.size()); }
    qsizetype bufferSize() const { return m_bufferSize; }
    int handedOut() const { return m_handedOut; }

    // Index of a free buffer, now in use; -1 when none is free.
    int take();
    unsigned char *buffer(int index) { return m_memory.data() + static_cast<size_t>(index) * static_cast<size_t>(m_bufferSize); }

    // The buffer holds a data indication of `ncci` with the box's data handle.
    void holdData(int index, quint32 ncci, quint16 boxDataHandle);
    // Whether a held data indication of `ncci` carries that box data handle.
    bool holdsDataHandle(quint32 ncci, quint16 boxDataHandle) const;
    // The NCCI of a held data indication, nullopt when the index holds none.
    std::optional<quint32> heldNcci(int index) const;

    // Returns a buffer in use; the box's data handle it held (0 for none).
    // nullopt when the index is out of range or not in use.
    std::optional<quint16> giveBack(int index);
    // Returns every buffer held for the NCCI, or for any NCCI of the PLCI.
    void giveBackForNcci(quint32 ncci);
    void giveBackForPlci(quint32 plci);

    static constexpr qsizetype MaxPoolBytes = 64 * 1024 * 1024;

private:
    struct Descriptor
    {
        bool used = false;
        bool holdsData = false;
        quint16 boxDataHandle = 0;
        quint32 ncci = 0;
    };

    CapiBufferPool(int count, qsizetype bufferSize);

    qsizetype m_bufferSize = 0;
    int m_handedOut = 0;
    std::vector<Descriptor> m_descriptors;
    std::deque<int> m_free;
    std::vector<unsigned char> m_memory;
};
