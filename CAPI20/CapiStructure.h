#pragma once

#include <capi20.h>

#include <QByteArray>

#include <cstddef>
#include <optional>

// Structures of a received message as libcapi20's codec leaves them: pointers
// into the bytes the box sent, the length in front (a byte, or 0xFF and a
// 16-bit length). Their contents are taken only where the whole structure
// lies inside the message as received, so no length the box chose can make a
// reader leave the message.
namespace CapiStructure {

// The content of `structure` of `message`, without its length: empty for an
// absent structure (nullptr), nullopt when it does not lie within the message
// that `message` was decoded from (or `message` was decoded from none).
std::optional<QByteArray> content(const _cmsg &message, const unsigned char *structure);

// Whether capi_put_cmsg can encode `message`: the codec encodes into a static
// buffer of CodecBufferBytes (one for the process, so only one thread may send
// at a time) and checks no length. The structures the message points at, added
// up, must leave room there for the header and every number of the longest request.
inline constexpr std::size_t CodecBufferBytes = 2048;
bool fitsCodecBuffer(const _cmsg &message);

} // namespace CapiStructure
