// A vCard file of the address-book folder, and a number added to it.
#include "Platform/AddressBook/VCard.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray card = FuzzInput::bytes(data, size);
    const Result<VCardDocument> document = VCard::parse(card);
    // A card that cannot be parsed ends the run here; the steps below need the parsed properties.
    if (!document.ok())
        return 0;
    for (const VCardProperty &property : document->properties) {
        (void)VCard::unescapeText(property.value);
        (void)VCard::splitStructured(property.value);
    }
    const Result<QByteArray> extended = VCard::withLineAppended(card, QStringLiteral("TEL;TYPE=HOME:+49 30 1234567"));
    // Appending may be refused, but bytes it does return must parse again, so that adding a number
    // cannot make a readable card unreadable.
    if (extended.ok())
        FUZZ_CHECK(VCard::parse(*extended).ok());
    return 0;
}
