#include "tests/fakebox/core/FakeBoxPorts.h"

#include <QTcpServer>
#include <QUdpSocket>

FakeBoxPorts::FakeBoxPorts()
{
    using NetworkTargets::Port;
    for (const Port which : {Port::Http, Port::CallMonitor, Port::TR064, Port::Capi, Port::CapiProbeLocal, Port::Ftp,
                             Port::Ssdp}) {
        quint16 candidate = 0;
        do {
            candidate = pickFreePort();
        } while (std::find(m_ports.cbegin(), m_ports.cend(), candidate) != m_ports.cend());
        m_ports.insert(which, candidate);
    }
    // The probe is sent to the port the box serves remote CAPI on.
    m_ports.insert(Port::CapiProbe, m_ports.value(Port::Capi));
}

void FakeBoxPorts::applyToNetworkTargets() const
{
    for (auto it = m_ports.constBegin(); it != m_ports.constEnd(); ++it)
        NetworkTargets::setPort(it.key(), it.value());
}

quint16 FakeBoxPorts::pickFreePort()
{
    for (;;) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress(QHostAddress::LocalHost), 0))
            continue;
        const quint16 port = tcp.serverPort();
        QUdpSocket udp;
        if (udp.bind(QHostAddress(QHostAddress::LocalHost), port))
            return port;
    }
}
