#pragma once

#include <QHostAddress>

#include <sys/socket.h>

namespace SocketAddress {

// The address and port as the socket calls take them; answers the length to pass.
socklen_t fromHostAddress(const QHostAddress &address, quint16 port, sockaddr_storage &storage);

} // namespace SocketAddress
