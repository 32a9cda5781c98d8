#pragma once

#include <capi20.h>

#include <QByteArray>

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

// Whether the codec can encode `message` into the fixed buffer of the record
// (capi_put_cmsg): the structures it points at, added up, leave room for the
// header and every number of the longest request.
bool fitsCodecBuffer(const _cmsg &message);

} // namespace CapiStructure
