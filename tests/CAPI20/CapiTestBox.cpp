/*
 * Connects tests to a simulated box and wraps libcapi20's polling calls in optional results.
 * Building a CapiTestBox starts the box and points the process's CAPI host at it; the free
 * functions then read messages for an application id, or build raw indications for the box to
 * send.
 */
#include "tests/CAPI20/CapiTestBox.h"

#include "CAPI20/CapiHost.h"

#include <gtest/gtest.h>

#include <cstring>

CapiTestBox::CapiTestBox(const QString &fixture)
{
    const Result<FakeBox *> box = m_network.addFixtureBox(fixture);
    if (!box.ok()) {
        ADD_FAILURE() << qPrintable(box.error().localizedDescription());
        // A constructor cannot return a failure, and without a box each later box() or peer()
        // would dereference null.
        std::abort();
    }
    m_box = *box;
    m_network.applyToNetworkTargets();
    CapiHost::set(m_box->address().toString());
}

std::optional<_cmsg> nextMessage(unsigned applId, int timeoutMs, unsigned *info)
{
    // 5000 ms becomes 5 s and 0 µs, 50 ms becomes 0 s and 50000 µs.
    timeval timeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    unsigned result = capi20_waitformessage(applId, &timeout);
    _cmsg cmsg;
    std::memset(&cmsg, 0, sizeof cmsg);
    if (result == 0)
        result = capi_get_cmsg(&cmsg, applId);
    if (info)
        *info = result;
    if (result != 0)
        return std::nullopt;
    return cmsg;
}

std::optional<_cmsg> nextMessageSkippingData(unsigned applId, int timeoutMs)
{
    // Each round waits with the full timeout again, so steady data can hold the call longer than
    // timeoutMs.
    while (true) {
        std::optional<_cmsg> message = nextMessage(applId, timeoutMs);
        if (!message || message->Command != CAPI_DATA_B3 || message->Subcommand != CAPI_IND)
            return message;
        _cmsg response;
        DATA_B3_RESP(&response, static_cast<_cword>(applId), message->Messagenumber, message->adr.adrNCCI, message->DataHandle);
    }
}

QByteArray dataIndication(quint16 applId, quint32 ncci, quint16 handle, const QByteArray &data, quint16 number)
{
    CapiWireWriter writer(applId, CapiWire::DataB3, CapiWire::Ind, number);
    writer.dword(ncci).dword(0).word(static_cast<quint16>(data.size())).word(handle).word(0);
    // The payload follows the finished message; the writer only gets its length, cut to 16 bits.
    return writer.finish() + data;
}

QByteArray disconnectIndication(quint16 applId, quint32 plci, quint16 reason, quint16 number)
{
    CapiWireWriter writer(applId, CapiWire::Disconnect, CapiWire::Ind, number);
    writer.dword(plci).word(reason);
    return writer.finish();
}
