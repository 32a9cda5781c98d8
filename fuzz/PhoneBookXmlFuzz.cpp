// A phone-book document from the box. What is read can be written back, and
// what is written is read again with as many entries.
#include "Parlovo/TR064/FritzXml.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<QVariantList> entries = FritzXml::convertPhonebookFromXml(FuzzInput::bytes(data, size));
    if (!entries.ok())
        return 0;
    const Result<QByteArray> written = FritzXml::convertPhonebookFromArray(*entries, QStringLiteral("0"), QStringLiteral("Telefonbuch"));
    if (!written.ok())
        return 0;
    const Result<QVariantList> again = FritzXml::convertPhonebookFromXml(*written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->size() == entries->size());
    // Names and numbers come back as they were read (a carriage return once came back as a line feed).
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const QVariantMap before = entries->at(i).toMap();
        const QVariantMap after = again->at(i).toMap();
        FUZZ_CHECK(before.value(QVXPhoneBookNameKey).toString() == after.value(QVXPhoneBookNameKey).toString());
        for (const QString &label : {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile}) {
            FUZZ_CHECK(before.value(label).toMap().value(QVXPhoneBookPhoneNumberKey).toString()
                       == after.value(label).toMap().value(QVXPhoneBookPhoneNumberKey).toString());
        }
    }
    return 0;
}
