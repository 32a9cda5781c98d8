/*
 * Keeps the calls in a list that owns them and finds them by linear search over their identifiers.
 * New records go to the front, so where two share an identifier the newest is found.
 */
#include "wexmurefax/TConnection.h"

#include "wexmurefax/StatusLines.h"

#include <algorithm>

uint8_t *TConnection::nextSendBuffer()
{
    // Advances before use: from the initial 0 the first block gets buffer 1, after 15 comes 0, and
    // a buffer returns only after 16 calls.
    lastSendBuffer = (lastSendBuffer + 1) % SendBufferCount;
    return sendBuffers[static_cast<size_t>(lastSendBuffer)].data();
}

TConnection &TConnectionList::Alloc()
{
    m_connections.push_front(std::make_unique<TConnection>());
    return *m_connections.front();
}

void TConnectionList::Free(TConnection *connection)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [&](const auto &candidate) { return candidate.get() == connection; });
    // An unknown or already freed pointer is only compared, never dereferenced, so it costs just a
    // status line.
    if (found == m_connections.end()) {
        StatusLines::write(QByteArrayLiteral("TConnection::Free: Connection not found"));
        return;
    }
    m_connections.erase(found);
}

TConnection *TConnectionList::Find_MsgId(quint16 messageNumber)
{
    for (const auto &connection : m_connections) {
        if (connection->connectMessageNumber == messageNumber)
            return connection.get();
    }
    return nullptr;
}

TConnection *TConnectionList::Find_PLCI(qint64 plci)
{
    for (const auto &connection : m_connections) {
        if (connection->PLCI == plci)
            return connection.get();
    }
    return nullptr;
}

TConnection *TConnectionList::Find_NCCI(qint64 ncci)
{
    for (const auto &connection : m_connections) {
        if (connection->NCCI == ncci)
            return connection.get();
    }
    return nullptr;
}

TConnection *TConnectionList::Find_Next(const TConnection *connection)
{
    if (!connection)
        return m_connections.empty() ? nullptr : m_connections.front().get();
    auto found = std::find_if(m_connections.begin(), m_connections.end(),
                              [&](const auto &candidate) { return candidate.get() == connection; });
    // The last record and one no longer listed both give null, so fetch the successor before
    // freeing a record during a walk.
    if (found == m_connections.end() || ++found == m_connections.end())
        return nullptr;
    return found->get();
}
