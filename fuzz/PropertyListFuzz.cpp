// A property-list file (settings, box information, resume store). What is
// read is written again, and what is written reads back to the same document.
#include "Platform/PropertyList.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<QVariant> value = PropertyList::parse(FuzzInput::bytes(data, size));
    if (!value.ok())
        return 0;
    const Result<QByteArray> written = PropertyList::serialize(*value);
    FUZZ_CHECK(written.ok());
    const Result<QVariant> again = PropertyList::parse(*written);
    FUZZ_CHECK(again.ok());
    const Result<QByteArray> rewritten = PropertyList::serialize(*again);
    FUZZ_CHECK(rewritten.ok() && *rewritten == *written);
    return 0;
}
