/*
 * Builds the table of factories from which the simulated box's services are made, in one list per
 * box and one per network. Each entry is a lambda that makes a new object when called, so filling
 * the table constructs no service.
 */
#include "tests/fakebox/core/FakeBoxService.h"

#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/capi/CapiProbeResponder.h"
#include "tests/fakebox/directory/DirectoryService.h"
#include "tests/fakebox/storage/StorageService.h"
#include "tests/fakebox/tr064/SsdpResponder.h"
#include "tests/fakebox/tr064/TR064Service.h"
#include "tests/fakebox/web/ServiceCodesService.h"
#include "tests/fakebox/web/WebInterfaceService.h"

// Every service of the simulated box, registered here and nowhere else.
const FakeBoxServiceRegistry &fakeBoxServices()
{
    // The lambda runs on the first call only; later calls get a reference to the same registry.
    static const FakeBoxServiceRegistry registry = [] {
        FakeBoxServiceRegistry services;
        services.perBox.push_back([] { return std::make_unique<WebInterfaceService>(); });
        services.perBox.push_back([] { return std::make_unique<CapiPeerService>(); });
        services.perBox.push_back([] { return std::make_unique<StorageService>(); });
        services.perBox.push_back([] { return std::make_unique<CallMonitorService>(); });
        // This goes into a separate list, so its place among the perBox lines has no effect; order
        // counts only within one list.
        services.perNetwork.push_back([] { return std::make_unique<DirectoryService>(); });
        services.perBox.push_back([] { return std::make_unique<TR064Service>(); });
        services.perNetwork.push_back([] { return std::make_unique<SsdpResponder>(); });
        services.perBox.push_back([] { return std::make_unique<CapiProbeResponder>(); });
        // After the services it switches.
        services.perBox.push_back([] { return std::make_unique<ServiceCodesService>(); });
        return services;
    }();
    return registry;
}
