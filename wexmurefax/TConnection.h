#pragma once

#include "wexmurefax/TFax.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <list>
#include <memory>

// One call of the fax engine: its CAPI identifiers, its fax modem, its status
// and the buffers its audio is sent from.
struct TConnection
{
    static constexpr int SendBufferCount = 16;
    static constexpr int SendBufferBytes = 4096;

    qint64 PLCI = -1;
    qint64 NCCI = -1;
    quint16 connectMessageNumber = 0;  // of the call's CONNECT_REQ
    std::unique_ptr<TFax> modem;       // from the B3 connection's confirmation until the modem is finished
    // Sent in turn, so that a block is never rewritten while it may still be on its way.
    std::array<std::array<uint8_t, SendBufferBytes>, SendBufferCount> sendBuffers {};
    int lastSendBuffer = 0;
    QByteArray fileName;
    bool outgoing = false;
    int status = -2;

    // We asked the box to clear the call (cancellation, a failed step).
    bool disconnectRequested = false;
    // DISCONNECT_B3_REQ sent for the current NCCI.
    bool disconnectB3Requested = false;
    // DISCONNECT_IND arrived: the call is over.
    bool ended = false;

    uint8_t *nextSendBuffer();
};

// The engine's calls, newest first.
class TConnectionList
{
public:
    // A new record with no PLCI and no NCCI, at the head of the list.
    TConnection &Alloc();
    // Takes the record out of the list and frees it.
    void Free(TConnection *connection);

    TConnection *Find_MsgId(quint16 messageNumber);
    TConnection *Find_PLCI(qint64 plci);
    TConnection *Find_NCCI(qint64 ncci);
    // The record after `connection`; the head for none.
    TConnection *Find_Next(const TConnection *connection);

    bool isEmpty() const { return m_connections.empty(); }

private:
    std::list<std::unique_ptr<TConnection>> m_connections;
};
