#include "tests/fakebox/core/FakeBoxPorts.h"

#include <QFile>
#include <QRandomGenerator>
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

namespace {

// The lowest port the kernel hands out by itself, to sockets bound to port 0 and to
// unbound ones that send or connect.
quint16 lowestEphemeralPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    const quint16 lowest = range.open(QIODevice::ReadOnly) ? range.readAll().simplified().split(' ').value(0).toUShort() : 0;
    return lowest > 11000 ? lowest : 32768;
}

} // namespace

quint16 FakeBoxPorts::pickFreePort()
{
    // A port is picked now and bound later, often by the code under test; from the
    // kernel's own range, another test process's socket could be given it meanwhile.
    static const quint16 ceiling = lowestEphemeralPort();
    for (;;) {
        const auto port = quint16(QRandomGenerator::global()->bounded(10000, int(ceiling)));
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress(QHostAddress::LocalHost), port))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress(QHostAddress::LocalHost), port))
            return port;
    }
}
