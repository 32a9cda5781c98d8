// The calls list as the web interface's CSV file.
#include "Parlovo/CallsSync/QVXCallsListReader.h"
#include "fuzz/FuzzInput.h"

// Each record read from the CSV must carry a unique id that is not empty. The date and duration
// readers get the whole text too, and need only return for any string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzInput::bytes(data, size));
    if (const Result<QVariantList> calls = QVXCallsListReader::recordsFromCsv(text)) {
        for (const QVariant &call : *calls)
            FUZZ_CHECK(!call.toMap().value(QVXCallsListUniqueIdKey).toString().isEmpty());
    }
    (void)QVXCallsListReader::dateFromString(text);
    (void)QVXCallsListReader::durationFromString(text);
    return 0;
}
