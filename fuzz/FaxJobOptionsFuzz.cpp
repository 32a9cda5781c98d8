// The job options CUPS hands the fax backend, from whoever printed the job.
#include "wexmurefax/FaxJobOptions.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = FuzzInput::bytes(data, size);
    const FaxJobOptions options = FaxJobOptions::fromOptions(CupsJobOptions::parse(text));
    // An empty string passes, since there is no character to object to. That is why the phone
    // number is also checked for being empty, while a prefix may be.
    const auto dialString = [](const QString &number) {
        return std::all_of(number.begin(), number.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'+';
        });
    };
    // Reads as "if valid, then": a number in another state is not looked at.
    FUZZ_CHECK(options.phoneState != FaxJobOptions::Number::Valid || (!options.phone.isEmpty() && dialString(options.phone)));
    FUZZ_CHECK(options.prefixState != FaxJobOptions::Number::Valid || dialString(options.prefix));
    FUZZ_CHECK(!options.callingMSN || dialString(*options.callingMSN));
    // The fax recipient is wrapped in an optional so that one loop covers all three texts.
    for (const std::optional<QString> &value : {options.localHeaderInfo, options.localFaxNumber, std::optional<QString>(options.faxTo)}) {
        if (value)
            FUZZ_CHECK(!value->contains(QLatin1Char('\n')) && !value->contains(QLatin1Char('\r')));
    }
    (void)options.sidesPerCopy(1 + int(size % 5), int(size % 7));
    (void)FaxOptionText::decoded(text);
    return 0;
}
