#pragma once

#include "Platform/Result.h"

#include <QString>

#include <functional>
#include <memory>

class FakeBox;
class FakeBoxNetwork;

// One service of the simulated box (web interface, TR-064, call monitor, ...).
// Each runs on a thread of its own, created in start().
class FakeBoxService
{
public:
    virtual ~FakeBoxService() = default;

    virtual QString name() const = 0;
    // Binds the box's address and the shared ports and starts answering.
    virtual VoidResult start(FakeBox &box) = 0;
    virtual void stop() = 0;
    // One line for the demo: what is served where.
    virtual QString describe() const = 0;
};

// A service that answers for every box of the network at once (the SSDP responder).
class FakeBoxNetworkService
{
public:
    virtual ~FakeBoxNetworkService() = default;

    virtual QString name() const = 0;
    virtual VoidResult start(FakeBoxNetwork &network) = 0;
    virtual void stop() = 0;
    virtual QString describe() const = 0;
};

struct FakeBoxServiceRegistry
{
    std::vector<std::function<std::unique_ptr<FakeBoxService>()>> perBox;
    std::vector<std::function<std::unique_ptr<FakeBoxNetworkService>()>> perNetwork;
};

// The one place where services are registered (Services.cpp).
const FakeBoxServiceRegistry &fakeBoxServices();
