// A string table of the user-interface texts.
#include "Platform/Localized.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first field becomes a placeholder's value and the second the table itself, so arbitrary
    // values are put into arbitrary texts.
    const QList<QByteArray> parts = FuzzInput::fields(data, size, 2);
    if (const Result<Localized::Table> table = Localized::parseTable(parts[1])) {
        for (const QString &text : std::as_const(*table))
            (void)Localized::fillPlaceholders(text, {QString::fromUtf8(parts[0]), QStringLiteral("2")});
    }
    return 0;
}
