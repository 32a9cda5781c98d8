/*
 * Groups simulated boxes on one block of loopback addresses and tells clients how to reach them.
 * addBox() and startNetworkServices() keep an object only once it has started. The addresses and
 * ports then go out either within the process, through applyToNetworkTargets(), or as environment
 * entries for another one. Both list the boxes present at the time of the call, so boxes have to
 * be added first.
 */
#include "tests/fakebox/core/FakeBoxNetwork.h"

#include "Platform/AtomicFile.h"
#include "tests/fakebox/directory/DirectoryService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <atomic>
#include <unistd.h>

namespace {

quint16 nextSlot()
{
    static std::atomic<quint16> counter {0};
    // 1..8191, so never slot 0: that one is the demo's, on the classic addresses.
    const auto process = static_cast<quint16>(::getpid() % 8191 + 1);
    // The process gives the upper 13 bits and a counter the lower three, so networks of one
    // process differ until the counter repeats after eight. Process 10000 gives 10000 % 8191 + 1 =
    // 1810 and so the slots 14480 to 14487; the highest possible, 8191 * 8 + 7 = 65535, still fits
    // 16 bits.
    return static_cast<quint16>((process << 3) | (counter++ & 0x7));
}

} // namespace

FakeBoxNetwork::FakeBoxNetwork() : FakeBoxNetwork(nextSlot()) {}

// The slot fills the second and third octets and leaves the last one free: slot 14480 (0x3890)
// gives 127.56.144.0.
FakeBoxNetwork::FakeBoxNetwork(quint16 slot)
    : m_base(0x7F000000u | (static_cast<quint32>(slot) << 8)), m_ports(std::make_shared<FakeBoxPorts>())
{
}

QHostAddress FakeBoxNetwork::networkAddress() const
{
    // The network itself takes .1, and boxes start at .2.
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
    // The last octet is 2 plus the number of boxes so far, so 250 boxes take .2 to .251 and stay
    // within the octet.
    if (m_boxes.size() >= 250)
        return QVXError(QStringLiteral("FakeBox"), 4, QStringLiteral("No more box addresses in this network"));
    const QHostAddress address(m_base | (2u + static_cast<quint32>(m_boxes.size())));
    auto box = std::make_unique<FakeBox>(std::move(fixture).value(), address, m_ports);
    // A box that fails to start is not added, so the next one gets the same address.
    if (const VoidResult started = box->start(); !started.ok())
        return started.error();
    m_boxes.push_back(std::move(box));
    // The network keeps ownership, and the pointer holds until stop() clears the boxes. Adding
    // more boxes moves only the owning pointers, not the boxes.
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
        // Services started before a failure stay in the list until stop() takes them down.
        if (const VoidResult started = service->start(*this); !started.ok())
            return started;
        m_networkServices.push_back(std::move(service));
    }
    return {};
}

void FakeBoxNetwork::stop()
{
    // Network services were started with access to this network, so they stop while its boxes
    // still exist. Clearing the boxes afterwards stops each one through its destructor.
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
    // The standard host name leads to the box added first.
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

Result<QStringList> FakeBoxNetwork::applicationEnvironment(const QString &folder) const
{
    QStringList entries = clientEnvironment();
    // These two entries appear only if a directory service is running in this network.
    if (const auto *directory = networkService<DirectoryService>()) {
        entries.append(QStringLiteral("PARLOVO_DIRECTORY_XML=%1").arg(directory->xmlServiceUrl()));
        entries.append(QStringLiteral("PARLOVO_DIRECTORY_AT=%1").arg(directory->austrianPageTemplate()));
    }
    // Without a box there is no name to map, so no hosts file is written and the three entries
    // about it are left out.
    if (m_boxes.empty())
        return entries;
    QByteArray hosts = "# The simulated boxes by the names they go by.\n";
    // The first box stands for the standard one. If its fixture has no hostName, it gets a line
    // with the standard name here; if it has one, the loop below writes its line. Either way it
    // appears once, and standardName matches that line.
    QString standardName = m_boxes.front()->fixture().string(QStringLiteral("hostName"));
    if (standardName.isEmpty()) {
        standardName = NetworkTargets::standardBoxHostName();
        hosts += (m_boxes.front()->address().toString() + u' ' + standardName + u'\n').toUtf8();
    }
    for (const auto &box : m_boxes) {
        // Later boxes without a hostName get no line and can be reached by address only.
        if (const QString name = box->fixture().string(QStringLiteral("hostName")); !name.isEmpty())
            hosts += (box->address().toString() + u' ' + name + u'\n').toUtf8();
    }
    const QString hostsFile = QDir(folder).absoluteFilePath(QStringLiteral("hosts"));
    if (const VoidResult written = AtomicFile::write(hostsFile, hosts, 0644); !written.ok())
        return written.error();
    entries.append(QStringLiteral("PARLOVO_HOSTS=%1").arg(hostsFile));
    entries.append(QStringLiteral("PARLOVO_BOX_HOSTNAME=%1").arg(standardName));
    entries.append(QStringLiteral("PARLOVO_BOX_FACTORY_ADDRESS=%1").arg(m_boxes.front()->address().toString()));
    return entries;
}

VoidResult FakeBoxNetwork::writeApplicationEnvironment(const QString &file, const QStringList &more) const
{
    // The hosts file goes into the folder of `file` and is written first, so the environment file
    // does not appear if its hosts file could not be written.
    const Result<QStringList> entries = applicationEnvironment(QFileInfo(file).absolutePath());
    if (!entries.ok())
        return entries.error();
    return AtomicFile::write(file, ((*entries + more).join(u'\n') + u'\n').toUtf8(), 0644);
}

QStringList FakeBoxNetwork::describe() const
{
    QStringList lines;
    for (const auto &box : m_boxes) {
        const FakeBoxFixture &fixture = box->fixture();
        QString line = QStringLiteral("box \"%1\" on %2").arg(fixture.string(QStringLiteral("name")), box->address().toString());
        if (const QString name = fixture.string(QStringLiteral("hostName")); !name.isEmpty())
            line += QStringLiteral(" as %1").arg(name);
        // A missing "web" reads as an empty object and its password as an empty string, so the
        // chain needs no checks in between.
        const QString password = fixture.description().value(QLatin1String("web")).toObject().value(QLatin1String("password")).toString();
        if (!password.isEmpty())
            line += QStringLiteral(", box password \"%1\"").arg(password);
        if (const QString storage = fixture.string(QStringLiteral("storagePassword")); !storage.isEmpty())
            line += QStringLiteral(", storage password \"%1\"").arg(storage);
        lines.append(line);
        // This `line` hides the outer one, which has already been appended. The indent places the
        // services under their box.
        for (const QString &line : box->describe())
            lines.append(QStringLiteral("  ") + line);
    }
    for (const auto &service : m_networkServices)
        lines.append(service->describe());
    return lines;
}
