#pragma once

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/core/FakeBoxPorts.h"
#include "tests/fakebox/core/FakeBoxService.h"

#include <QHostAddress>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// One simulated box on one loopback address, built from a fixture folder.
class FakeBox
{
public:
    FakeBox(FakeBoxFixture fixture, QHostAddress address, std::shared_ptr<const FakeBoxPorts> ports);
    ~FakeBox();
    FakeBox(const FakeBox &) = delete;
    FakeBox &operator=(const FakeBox &) = delete;

    VoidResult start();
    void stop();

    const FakeBoxFixture &fixture() const { return m_fixture; }
    const QHostAddress &address() const { return m_address; }
    quint16 port(NetworkTargets::Port which) const { return m_ports->port(which); }
    // A writable folder for what the box records while it runs (received faxes, dialled numbers).
    QString runFolder() const { return m_runFolder.path(); }

    // A running service by type, for test controls; nullptr if the box has none.
    template <typename Service>
    Service *service() const
    {
        for (const auto &candidate : m_services) {
            if (auto *typed = dynamic_cast<Service *>(candidate.get()))
                return typed;
        }
        return nullptr;
    }

    QStringList describe() const;

private:
    FakeBoxFixture m_fixture;
    QHostAddress m_address;
    std::shared_ptr<const FakeBoxPorts> m_ports;
    QTemporaryDir m_runFolder;
    std::vector<std::unique_ptr<FakeBoxService>> m_services;
};
