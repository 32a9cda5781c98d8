// A folder listing from the box's storage, in any of the formats servers write.
#include "Parlovo/FTP/FtpListing.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString url = QStringLiteral("ftp://fritz.box/Generic-FlashDisk-01/FRITZ/faxbox/");
    for (const RemoteFile &file : FtpListing::parse(FuzzInput::bytes(data, size), url, 1700000000)) {
        // Only plain names reach callers.
        FUZZ_CHECK(!file.name.isEmpty() && !file.name.contains(QLatin1Char('/')) && !file.name.contains(QLatin1Char('\n'))
                   && !file.name.contains(QLatin1Char('\r')) && file.name != u"." && file.name != u"..");
    }
    return 0;
}
