#pragma once

#include "Platform/NetworkTargets.h"

#include <QHash>

// The run-time ports of the simulated boxes. Every box serves the same ports,
// each on its own loopback address, as real boxes share their well-known ports.
class FakeBoxPorts
{
public:
    // Picks free ports for every service.
    FakeBoxPorts();

    quint16 port(NetworkTargets::Port which) const { return m_ports.value(which); }

    // Points NetworkTargets at these ports.
    void applyToNetworkTargets() const;

    // A port free for both TCP and UDP on 127.0.0.1 right now, below the kernel's ephemeral range.
    static quint16 pickFreePort();

private:
    QHash<NetworkTargets::Port, quint16> m_ports;
};
