// The fax backend's tables: five countries built in, no areas, no carrier prefixes.
#include "Library/TalvorenTools/Numbering/QVXTelephoneCountryTable.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"

namespace {

QVariantMap country(const char *twoLetterCode, const char *callingCode, const char *international,
                    const char *national, const char *name, int maximumSubscriberNumberLength = 0,
                    int shortestNumberLength = 0)
{
    QVariantMap record{
        {QVXTelephoneNumberingTwoLetterCountryCodeKey, QString::fromLatin1(twoLetterCode)},
        {QVXTelephoneNumberingTelephoneCountryCodeKey, QString::fromLatin1(callingCode)},
        {QVXTelephoneNumberingInternationalAccessCodeKey, QString::fromLatin1(international)},
        {QVXTelephoneNumberingNationalAccessCodeKey, QString::fromLatin1(national)},
        {QVXTelephoneNumberingCountryKey, QString::fromLatin1(name)},
    };
    if (maximumSubscriberNumberLength > 0)
        record.insert(QVXTelephoneNumberingMaximumSubscriberNumberLength, qint64(maximumSubscriberNumberLength));
    // Stored only when given, because an absent key stands for the default of 4 digits. Germany
    // passes no length, so a typed 110 with its three digits is a short number; the United States
    // pass 7, which makes 911 one too.
    if (shortestNumberLength > 0)
        record.insert(QVXTelephoneNumberingShortestNumberLength, qint64(shortestNumberLength));
    return record;
}

} // namespace

namespace QVXTelephoneNumberingTables {

// The resource tables define these same three functions, so a program can link only one of the two
// sets.
const QVXTelephoneCountryTable &countries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. C++ guards this initialisation, which matters because conversions may run on several
    // threads at once. Keep the order of entries in mind: a lookup by calling code answers the
    // first match.
    static const QVXTelephoneCountryTable table(
        QVariantList{
            country("AT", "43", "00", "0", "Austria"),
            // Swiss numbers have nine digits after the trunk prefix; shorter ones are short numbers.
            country("CH", "41", "00", "0", "Switzerland", 0, 9),
            country("DE", "49", "00", "0", "Germany"),
            country("NL", "31", "00", "0", "Netherlands"),
            country("US", "1", "011", "1", "United States", 7, 7),
        },
        QStringLiteral("built-in table"));
    return table;
}

const QVXTelephoneAreaTable &areas()
{
    // Default-constructed, with no document read and nothing to log.
    static const QVXTelephoneAreaTable none;
    return none;
}

const QVXCarrierPrefixTable &carrierPrefixes()
{
    static const QVXCarrierPrefixTable none;
    return none;
}

} // namespace QVXTelephoneNumberingTables
