#include "tests/fakebox/core/FakeBoxNetwork.h"

#include <atomic>
#include <unistd.h>

namespace {

quint16 nextSlot()
{
    static std::atomic<quint16> counter {0};
    // 1..8191, so never slot 0: that one is the demo's, on the classic addresses.
    const auto process = static_cast<quint16>(::getpid() % 8191 + 1);
    return static_cast<quint16>((process << 3) | (counter++ & 0x7));
}

} // namespace

FakeBoxNetwork::FakeBoxNetwork() : FakeBoxNetwork(nextSlot()) {}

FakeBoxNetwork::FakeBoxNetwork(quint16 slot)
    : m_base(0x7F000000u | (static_cast<quint32>(slot) << 8)), m_ports(std::make_shared<FakeBoxPorts>())
{
}

QHostAddress FakeBoxNetwork::networkAddress() const
{
    return QHostAddress(m_base | 1u);
}

FakeBoxNetwork::~FakeBoxNetwork()
{
    stop();
}

Result<FakeBox *> FakeBoxNetwork::addBox(const QString &fixtureFolder)
{
    Result<FakeBoxFixture> fixture = FakeBoxFixture::load(fixtureFolder);
    if (!fixture.ok())
        return fixture.error();
    if (m_boxes.size() >= 250)
        return QVXError(QStringLiteral("FakeBox"), 4, QStringLiteral("No more box addresses in this network"));
    const QHostAddress address(m_base | (2u + static_cast<quint32>(m_boxes.size())));
    auto box = std::make_unique<FakeBox>(std::move(fixture).value(), address, m_ports);
    if (const VoidResult started = box->start(); !started.ok())
        return started.error();
    m_boxes.push_back(std::move(box));
    return m_boxes.back().get();
}

Result<FakeBox *> FakeBoxNetwork::addFixtureBox(const QString &name)
{
    return addBox(fakeBoxFixturesFolder() + QLatin1Char('/') + name);
}

VoidResult FakeBoxNetwork::startNetworkServices()
{
    for (const auto &make : fakeBoxServices().perNetwork) {
        std::unique_ptr<FakeBoxNetworkService> service = make();
        if (const VoidResult started = service->start(*this); !started.ok())
            return started;
        m_networkServices.push_back(std::move(service));
    }
    return {};
}

void FakeBoxNetwork::stop()
{
    for (auto it = m_networkServices.rbegin(); it != m_networkServices.rend(); ++it)
        (*it)->stop();
    m_networkServices.clear();
    m_boxes.clear();
}

void FakeBoxNetwork::applyToNetworkTargets() const
{
    m_ports->applyToNetworkTargets();
    NetworkTargets::setSsdpAddress(networkAddress());
    QList<QHostAddress> addresses;
    for (const auto &box : m_boxes)
        addresses.append(box->address());
    NetworkTargets::setProbeBroadcastDestinations(addresses);
    if (!addresses.isEmpty())
        NetworkTargets::addHost(NetworkTargets::standardBoxHostName(), addresses.first());
}

QStringList FakeBoxNetwork::clientEnvironment() const
{
    using NetworkTargets::Port;
    const QList<QPair<const char *, Port>> names = {
        {"HTTP", Port::Http}, {"CALLMONITOR", Port::CallMonitor}, {"TR064", Port::TR064}, {"CAPI", Port::Capi},
        {"CAPI_PROBE", Port::CapiProbe}, {"CAPI_PROBE_LOCAL", Port::CapiProbeLocal}, {"FTP", Port::Ftp},
        {"SSDP", Port::Ssdp},
    };
    QStringList entries;
    for (const auto &[name, which] : names)
        entries.append(QStringLiteral("PARLOVO_PORT_%1=%2").arg(QLatin1String(name)).arg(m_ports->port(which)));
    QStringList broadcasts;
    for (const auto &box : m_boxes)
        broadcasts.append(box->address().toString());
    entries.append(QStringLiteral("PARLOVO_PROBE_BROADCASTS=%1").arg(broadcasts.join(QLatin1Char(','))));
    entries.append(QStringLiteral("PARLOVO_SSDP_ADDRESS=%1").arg(networkAddress().toString()));
    entries.append(QStringLiteral("PARLOVO_LOOPBACK_ONLY=1"));
    return entries;
}

QStringList FakeBoxNetwork::describe() const
{
    QStringList lines;
    for (const auto &box : m_boxes) {
        lines.append(QStringLiteral("box \"%1\" on %2").arg(box->fixture().string(QStringLiteral("name")),
                                                          box->address().toString()));
        for (const QString &line : box->describe())
            lines.append(QStringLiteral("  ") + line);
    }
    for (const auto &service : m_networkServices)
        lines.append(service->describe());
    return lines;
}
