#pragma once

#include "tests/fakebox/core/FakeBox.h"

#include <memory>
#include <vector>

// Simulated boxes on 127.0.0.2, 127.0.0.3, ... sharing one set of run-time
// ports, plus the services that answer for all of them.
class FakeBoxNetwork
{
public:
    FakeBoxNetwork();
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
    const std::vector<std::unique_ptr<FakeBox>> &boxes() const { return m_boxes; }

    // Points NetworkTargets at this network: the ports, the boxes' addresses as
    // the probe's broadcast destinations, and the box's standard host name at the first box.
    void applyToNetworkTargets() const;

    QStringList describe() const;

private:
    std::shared_ptr<FakeBoxPorts> m_ports;
    std::vector<std::unique_ptr<FakeBox>> m_boxes;
    std::vector<std::unique_ptr<FakeBoxNetworkService>> m_networkServices;
};
