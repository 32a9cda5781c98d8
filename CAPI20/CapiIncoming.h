#pragma once

#include "CAPI20/CapiBufferPool.h"

#include <QtGlobal>

// What the application interface does with a message the box sent, once it
// has been read into a buffer of the application's pool: the message is
// checked before any decoder sees it, a DATA_B3_IND keeps its buffer until
// the application answers it, and a DISCONNECT_IND returns the buffers its
// call still held.
namespace CapiIncoming {

// Room a buffer must leave behind a received message: a data indication is
// widened in place to the codec's form.
qsizetype readCapacity(const CapiBufferPool &pool);

// Takes the `received` bytes in the pool's buffer `index` for the
// application `applId`: 0 when the message may be decoded, 0x1102 when it
// was dropped (with a debug line) and its buffer went back to the pool.
unsigned accept(CapiBufferPool &pool, int index, qsizetype received, quint16 applId);

} // namespace CapiIncoming
