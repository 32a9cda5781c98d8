// An SSDP answer datagram.
#include "Parlovo/TR064/SsdpDiscovery.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A refused answer passes; only one that parses has its location checked, and it must hold no
    // line feed.
    if (const std::optional<SsdpDiscovery::Answer> answer = SsdpDiscovery::parseAnswer(FuzzInput::bytes(data, size)))
        FUZZ_CHECK(!answer->location.contains(QLatin1Char('\n')));
    return 0;
}
