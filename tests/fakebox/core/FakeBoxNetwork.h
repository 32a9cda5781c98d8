#pragma once

#include "tests/fakebox/core/FakeBox.h"

#include <memory>
#include <vector>

// Simulated boxes on 127.S.S.2, 127.S.S.3, ... sharing one set of run-time
// ports, plus the services that answer for all of them on 127.S.S.1. The slot S
// keeps networks of test processes running in parallel apart: each has its
// own addresses, so no two can clash on a port.
class FakeBoxNetwork
{
public:
    // A slot of its own for this network (from the process id and a counter).
    FakeBoxNetwork();
    // A given slot; slot 0 puts the boxes on 127.0.0.2, 127.0.0.3, ... (the demo).
    explicit FakeBoxNetwork(quint16 slot);
    ~FakeBoxNetwork();
    FakeBoxNetwork(const FakeBoxNetwork &) = delete;
    FakeBoxNetwork &operator=(const FakeBoxNetwork &) = delete;

    // Loads the fixture and starts a box on the next free loopback address.
    Result<FakeBox *> addBox(const QString &fixtureFolder);
    // A fixture set of tests/fixtures/boxes by name.
    Result<FakeBox *> addFixtureBox(const QString &name);
    // Starts the network-wide services; call after adding the boxes.
    VoidResult startNetworkServices();
    void stop();

    const FakeBoxPorts &ports() const { return *m_ports; }
    // Where the network-wide services answer (127.S.S.1).
    QHostAddress networkAddress() const;
    const std::vector<std::unique_ptr<FakeBox>> &boxes() const { return m_boxes; }

    // A running network-wide service by type, for test controls; nullptr if none.
    template <typename Service>
    Service *networkService() const
    {
        for (const auto &candidate : m_networkServices) {
            if (auto *typed = dynamic_cast<Service *>(candidate.get()))
                return typed;
        }
        return nullptr;
    }

    // Points NetworkTargets at this network: the ports, the SSDP address, the boxes'
    // addresses as the probe's broadcast destinations, and the box's standard host
    // name at the first box.
    void applyToNetworkTargets() const;
    // The same for another process: "NAME=value" environment entries (ports,
    // probe destinations, SSDP address, loopback only).
    QStringList clientEnvironment() const;
    // Everything the application needs to find these boxes as it finds a real one:
    // clientEnvironment(), the directory's addresses, the factory address (the first
    // box's) and the standard host name (the first box's box.json "hostName", else
    // NetworkTargets' default), with a host table naming every box that has a
    // "hostName", written as "hosts" into `folder` (PARLOVO_HOSTS).
    Result<QStringList> applicationEnvironment(const QString &folder) const;
    // applicationEnvironment() and `more` as a file of "NAME=value" lines, the host table beside it.
    VoidResult writeApplicationEnvironment(const QString &file, const QStringList &more = {}) const;

    QStringList describe() const;

private:
    quint32 m_base;
    std::shared_ptr<FakeBoxPorts> m_ports;
    std::vector<std::unique_ptr<FakeBox>> m_boxes;
    std::vector<std::unique_ptr<FakeBoxNetworkService>> m_networkServices;
};
