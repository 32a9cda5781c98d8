/*
 * Turns a received CAPI message into the reply it wants. build asks isIndication whether the
 * message needs a reply, takes the application id, message number and address from it, and passes
 * them to the fill function for that command. CONNECT goes through fillConnectResponse, which can
 * also be called directly when a call is answered later. Nothing is kept between calls.
 */
#include "CAPI20/CapiResponse.h"

namespace CapiResponse {

bool isIndication(const _cmsg &message)
{
    if (message.Subcommand != CAPI_IND)
        return false;
    // Keep this list in step with the switch in build: a command accepted here without a case
    // there would give a zeroed response and still return true.
    switch (message.Command) {
    case CAPI_CONNECT:
    case CAPI_CONNECT_ACTIVE:
    case CAPI_DISCONNECT:
    case CAPI_INFO:
    case CAPI_FACILITY:
    case CAPI_CONNECT_B3:
    case CAPI_CONNECT_B3_ACTIVE:
    case CAPI_CONNECT_B3_T90_ACTIVE:
    case CAPI_DISCONNECT_B3:
    case CAPI_DATA_B3:
    case CAPI_RESET_B3:
    case CAPI_MANUFACTURER:
        return true;
    default:
        return false;
    }
}

void fillConnectResponse(_cmsg &response, _cword applId, _cword number, _cdword plci, const Choice &choice)
{
    // Ignoring or rejecting sends zero protocols and no B3 configuration, whatever the choice
    // holds: with reject 2 and b2Protocol 1, the response carries 0.
    const bool takes = choice.reject == 0;
    response = _cmsg {};
    capi_fill_CONNECT_RESP(&response, applId, number, plci, choice.reject, takes ? choice.b1Protocol : 0,
                           takes ? choice.b2Protocol : 0, takes ? choice.b3Protocol : 0, nullptr, nullptr,
                           takes ? choice.b3Configuration : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
}

bool build(const _cmsg &indication, _cmsg &response, const Choice &choice)
{
    if (!isIndication(indication))
        return false;
    const _cword applId = indication.ApplId;
    const _cword number = indication.Messagenumber;
    // adr is a union, so this read also yields the PLCI or NCCI of commands addressed by one.
    const _cdword address = indication.adr.adrController;
    response = _cmsg {};
    switch (indication.Command) {
    case CAPI_CONNECT: fillConnectResponse(response, applId, number, address, choice); break;
    case CAPI_CONNECT_ACTIVE: capi_fill_CONNECT_ACTIVE_RESP(&response, applId, number, address); break;
    case CAPI_DISCONNECT: capi_fill_DISCONNECT_RESP(&response, applId, number, address); break;
    case CAPI_INFO: capi_fill_INFO_RESP(&response, applId, number, address); break;
    case CAPI_FACILITY: capi_fill_FACILITY_RESP(&response, applId, number, address, indication.FacilitySelector); break;
    // Only the reject value of the choice counts here; its protocols and B3 configuration belong
    // to CONNECT_RESP.
    case CAPI_CONNECT_B3: capi_fill_CONNECT_B3_RESP(&response, applId, number, address, choice.reject, nullptr); break;
    case CAPI_CONNECT_B3_ACTIVE: capi_fill_CONNECT_B3_ACTIVE_RESP(&response, applId, number, address); break;
    case CAPI_CONNECT_B3_T90_ACTIVE: capi_fill_CONNECT_B3_T90_ACTIVE_RESP(&response, applId, number, address); break;
    case CAPI_DISCONNECT_B3: capi_fill_DISCONNECT_B3_RESP(&response, applId, number, address); break;
    case CAPI_DATA_B3: capi_fill_DATA_B3_RESP(&response, applId, number, address, indication.DataHandle); break;
    case CAPI_RESET_B3: capi_fill_RESET_B3_RESP(&response, applId, number, address); break;
    case CAPI_MANUFACTURER:
        capi_fill_MANUFACTURER_RESP(&response, applId, number, address, indication.ManuID, indication.Class,
                                    indication.Function, nullptr);
        break;
    }
    return true;
}

} // namespace CapiResponse
