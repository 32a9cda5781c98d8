// The byte stream of the remote CAPI port, arriving in any pieces.
#include "CAPI20/CmtpFraming.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte sets the piece length, 1 to 32: a byte of 33 gives pieces of 2. Empty input
    // never enters the loop.
    const size_t piece = size > 0 ? 1 + data[0] % 32 : 1;
    CmtpReassembler reassembler;
    for (size_t at = size > 0 ? 1 : 0; at < size; at += piece) {
        reassembler.feed(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(std::min(piece, size - at)));
        // Taken before the messages are removed: their sizes must add up to exactly this count,
        // leaving nothing ready once the last one is out.
        qsizetype ready = reassembler.readyBytes();
        while (reassembler.hasMessage()) {
            const QByteArray message = reassembler.takeMessage();
            FUZZ_CHECK(!message.isEmpty() && message.size() <= Cmtp::MaxMessageLength);
            ready -= message.size();
        }
        FUZZ_CHECK(ready == 0 && reassembler.readyBytes() == 0);
    }
    return 0;
}
