// HTML character references in text from a directory service's page.
#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzInput::bytes(data, size));
    const QString decoded = QVXStringAdditions::stringByReplacingHTMLEntities(text);
    // A reference never grows: "&#x10000;" (9) gives two code units, "&lt;" one.
    FUZZ_CHECK(decoded.size() <= text.size());
    return 0;
}
