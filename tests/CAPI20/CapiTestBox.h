#pragma once

#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"

#include <capi20.h>

#include <optional>

// A simulated box whose remote CAPI port is the CAPI host of this process.
class CapiTestBox
{
public:
    explicit CapiTestBox(const QString &fixture = QStringLiteral("basic"));

    FakeBox &box() { return *m_box; }
    CapiPeerService &peer() { return *m_box->service<CapiPeerService>(); }

private:
    FakeBoxNetwork m_network;
    FakeBox *m_box = nullptr;
};

// The next message of the application, decoded by libcapi20's codec; nullopt
// when none comes in time or reading fails (`info` then says why).
std::optional<_cmsg> nextMessage(unsigned applId, int timeoutMs = 5000, unsigned *info = nullptr);
// The next message that is not a DATA_B3_IND, answering every DATA_B3_IND on the way.
std::optional<_cmsg> nextMessageSkippingData(unsigned applId, int timeoutMs = 5000);

// Wire messages for the box to send, built by hand.
QByteArray dataIndication(quint16 applId, quint32 ncci, quint16 handle, const QByteArray &data, quint16 number = 1);
QByteArray disconnectIndication(quint16 applId, quint32 plci, quint16 reason, quint16 number = 2);
