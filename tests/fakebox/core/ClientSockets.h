#pragma once

#include <QTcpSocket>

// Drops every client connection of a service at once (on the service's thread),
// without the disconnect handlers running on half-torn-down state.
template <typename Container>
void abortClientSockets(Container &sockets)
{
    for (QTcpSocket *socket : std::as_const(sockets)) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        delete socket;
    }
    sockets.clear();
}
