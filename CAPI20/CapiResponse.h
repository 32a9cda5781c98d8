#pragma once

#include <capi20.h>

// The answer to each indication of CAPI 2.0, built from our own values: the
// indication's header (ApplID, message number, address), the few values a
// response repeats (the data handle of DATA_B3, the selector of FACILITY, the
// manufacturer's id, class and function) and what the application chooses.
// Structures the box sent never go back: re-encoding them would let the box's
// lengths into the codec's encoder and its fixed buffer.
namespace CapiResponse {

// What only the application decides when it answers.
struct Choice
{
    // CONNECT_RESP: 0 takes the call, 1 ignores it, 2 and up reject it with
    // the CAPI 2.0 reject values. CONNECT_B3_RESP: 0 takes the B3 connection,
    // any other value refuses it.
    _cword reject = 0;
    // CONNECT_RESP taking a call: the B protocols, and the B3 configuration as
    // a CAPI structure (length byte first) that the caller keeps until the
    // response has been sent; none for the default.
    _cword b1Protocol = 0;
    _cword b2Protocol = 0;
    _cword b3Protocol = 0;
    _cstruct b3Configuration = nullptr;
};

// True for the twelve indications of CAPI 2.0, each of which wants its response.
bool isIndication(const _cmsg &message);

// Fills `response` with the answer to `indication`, ready for capi_put_cmsg;
// false, leaving `response` alone, when `indication` is no indication.
bool build(const _cmsg &indication, _cmsg &response, const Choice &choice = {});

// CONNECT_RESP to the CONNECT_IND with message number `number` for `plci`,
// for an application that answers a call after it has handled the indication.
void fillConnectResponse(_cmsg &response, _cword applId, _cword number, _cdword plci, const Choice &choice);

} // namespace CapiResponse
