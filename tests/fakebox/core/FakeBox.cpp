/*
 * Runs the services of one box as a group. start() creates them in the order of the registry and
 * passes each the box itself, and stop() takes them down in reverse, so a service goes before
 * those started ahead of it.
 */
#include "tests/fakebox/core/FakeBox.h"

FakeBox::FakeBox(FakeBoxFixture fixture, QHostAddress address, std::shared_ptr<const FakeBoxPorts> ports)
    : m_fixture(std::move(fixture)), m_address(std::move(address)), m_ports(std::move(ports))
{
}

FakeBox::~FakeBox()
{
    stop();
}

VoidResult FakeBox::start()
{
    for (const auto &make : fakeBoxServices().perBox) {
        std::unique_ptr<FakeBoxService> service = make();
        if (const VoidResult started = service->start(*this); !started.ok()) {
            // Undoes the services already running; the failing one is not yet in the list.
            stop();
            return QVXError(started.error().domain(), started.error().code(),
                            QStringLiteral("%1 on %2: %3")
                                .arg(service->name(), m_address.toString(), started.error().localizedDescription()));
        }
        m_services.push_back(std::move(service));
    }
    return {};
}

void FakeBox::stop()
{
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it)
        (*it)->stop();
    // With the list empty, the destructor can call stop() again without effect.
    m_services.clear();
}

QStringList FakeBox::describe() const
{
    QStringList lines;
    for (const auto &service : m_services)
        lines.append(service->describe());
    return lines;
}
