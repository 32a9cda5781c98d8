// Whatever answers on the box's remote CAPI port, as the fax backend (run as
// root) and the application take it: the stream is framed into messages, each
// goes through the checks of the CAPI 2.0 application interface into a
// receive buffer, is decoded by libcapi20's codec, and every indication is
// answered through the one answer builder and encoded by the codec into a
// buffer as large as the one capi_put_cmsg encodes into.
#include "CAPI20/CapiBufferPool.h"
#include "CAPI20/CapiIncoming.h"
#include "CAPI20/CapiResponse.h"
#include "CAPI20/CmtpFraming.h"
#include "fuzz/FuzzInput.h"

#include <capi20.h>

#include <cstring>
#include <memory>

namespace {

constexpr quint16 ApplId = 1;
// The size of the codec's own buffer behind capi_put_cmsg.
constexpr size_t CodecBufferBytes = 2048;

void answer(const _cmsg &indication, quint8 choice)
{
    static const unsigned char configuration[] = {2, 0x01, 0x02};
    CapiResponse::Choice chosen;
    chosen.reject = choice % 4;
    chosen.b1Protocol = 1;
    chosen.b2Protocol = 1;
    chosen.b3Configuration = choice & 0x80 ? const_cast<unsigned char *>(configuration) : nullptr;
    _cmsg response;
    if (!CapiResponse::build(indication, response, chosen))
        return;
    const auto encoded = std::make_unique<unsigned char[]>(CodecBufferBytes);
    capi_cmsg2message(&response, encoded.get());
    FUZZ_CHECK(CAPIMSG_LEN(encoded.get()) <= 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 choice = data[0];
    // The fax call's registration: one connection, seven blocks of 1,024 bytes.
    std::optional<CapiBufferPool> pool = CapiBufferPool::create(1, 7, 1024);
    CmtpReassembler reassembler;
    reassembler.feed(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    while (reassembler.hasMessage()) {
        const QByteArray message = reassembler.takeMessage();
        const int index = pool->take();
        if (index < 0)
            break;  // every buffer holds an unanswered data indication
        if (message.size() > CapiIncoming::readCapacity(*pool)) {
            pool->giveBack(index);  // dropped whole by the stream client
            continue;
        }
        // In a buffer of exactly the message's size, so a read past it is a finding.
        std::vector<unsigned char> exact(message.begin(), message.end());
        std::memcpy(pool->buffer(index), exact.data(), exact.size());
        if (CapiIncoming::accept(*pool, index, message.size(), ApplId) != 0)
            continue;
        const qsizetype decodedLength = CAPIMSG_LEN(pool->buffer(index));
        exact.assign(pool->buffer(index), pool->buffer(index) + decodedLength);
        _cmsg decoded;
        capi_message2cmsg(&decoded, exact.data());
        if (decoded.Command == CAPI_DATA_B3 && decoded.Subcommand == CAPI_IND)
            pool->giveBack(decoded.DataHandle);  // as the application's DATA_B3_RESP does
        answer(decoded, choice);
    }
    return 0;
}
