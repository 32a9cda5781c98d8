#pragma once

#include "Parlovo/TAM/QVXCAPIConnection.h"
#include "tests/CAPI20/CapiTestBox.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

// Runs the connection's pump until `condition` holds; false after `timeoutMs`.
inline bool pumpUntil(QVXCAPIConnection &connection, const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        connection.handleCAPIMsg(std::chrono::milliseconds(20));
    }
    return true;
}

// The messages of this command and subcommand among `messages`.
inline int countOf(const QList<CapiWireMessage> &messages, quint8 command, quint8 subcommand)
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const CapiWireMessage &message) {
        return message.command == command && message.subcommand == subcommand;
    }));
}

// Every message the box received with this command and subcommand.
inline int receivedCount(const CapiPeerService &peer, quint8 command, quint8 subcommand)
{
    return countOf(peer.receivedMessages(), command, subcommand);
}
