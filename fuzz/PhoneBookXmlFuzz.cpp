// A phone-book document from the box. What is read can be written back, and
// what is written reads again with as many entries, their names and numbers
// as they were read; a document that holds one phone book reads again as the
// same entries, contact for contact.
#include "Parlovo/TR064/FritzXml.h"
#include "fuzz/FuzzInput.h"

namespace {

QVariantMap withoutSource(QVariantMap entry)
{
    entry.remove(QVXPhonebookContactSourceKey);
    return entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<FritzXml::PhoneBookDocument> read = FritzXml::readPhonebookDocument(FuzzInput::bytes(data, size));
    if (!read.ok())
        return 0;
    const QVariantList &entries = read->entries;
    const FritzXmlPhoneBookFrame frame = read->frame.value_or(FritzXmlPhoneBookFrame());
    const Result<QByteArray> written =
        FritzXml::convertPhonebookFromArray(entries, QStringLiteral("0"), QStringLiteral("Telefonbuch"), frame);
    if (!written.ok())
        return 0;
    const Result<FritzXml::PhoneBookDocument> again = FritzXml::readPhonebookDocument(*written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->entries.size() == entries.size());
    // Names and numbers come back as they were read (a carriage return once came back as a line feed).
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap before = entries.at(i).toMap();
        const QVariantMap after = again->entries.at(i).toMap();
        FUZZ_CHECK(before.value(QVXPhoneBookNameKey).toString() == after.value(QVXPhoneBookNameKey).toString());
        for (const QString &label : {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile}) {
            FUZZ_CHECK(before.value(label).toMap().value(QVXPhoneBookPhoneNumberKey).toString()
                       == after.value(label).toMap().value(QVXPhoneBookPhoneNumberKey).toString());
        }
    }
    if (!read->frame)
        return 0;
    FUZZ_CHECK(again->frame.has_value());
    for (qsizetype i = 0; i < entries.size(); ++i)
        FUZZ_CHECK(withoutSource(again->entries.at(i).toMap()) == withoutSource(entries.at(i).toMap()));
    return 0;
}
