// A calls-list document from the box.
#include "Parlovo/TR064/FritzXml.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)FritzXml::convertCallsListFromXml(FuzzInput::bytes(data, size));
    return 0;
}
