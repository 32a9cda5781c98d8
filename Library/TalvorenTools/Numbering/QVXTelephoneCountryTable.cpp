/*
 * Turns loosely typed records into checked country rules, and resource documents into area and
 * line-prefix tables. The constructor sends each record through countryFromDescription(), appends
 * the accepted ones to one list and notes their positions in two hashes. Look-ups return pointers
 * into that list, so a pointer is good only while its table lives unchanged. A bad entry is left
 * out on its own, so it does not cost the rest of the table.
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneCountryTable.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Platform/Log.h"

namespace {

const QString LogTag = QStringLiteral("QVXTelephoneNumbering");

// Also true for an empty text, so a caller that needs at least one digit tests for that itself.
// Only ASCII digits count, unlike QChar::isDigit().
bool isDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isAsciiUpperLetters(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    }
    return true;
}

// A number-valued field: absent counts as 0; anything but a non-negative integer is refused.
std::optional<int> integerField(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    if (!value.isValid())
        return 0;
    const int type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::Double)
        return std::nullopt;
    // Going through double lets 7.0 pass as 7, while 7.5, -1 and 1001 are refused. The range is
    // tested before the cast, since converting a double that does not fit an int is undefined.
    const double number = value.toDouble();
    if (number < 0 || number > 1000 || number != static_cast<int>(number))
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

std::optional<QVXTelephoneCountryRules> QVXTelephoneCountryTable::countryFromDescription(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap record = entry.toMap();
    QVXTelephoneCountryRules country;
    country.twoLetterCode = record.value(QVXTelephoneNumberingTwoLetterCountryCodeKey).toString();
    country.callingCode = record.value(QVXTelephoneNumberingTelephoneCountryCodeKey).toString();
    country.internationalAccessCode = record.value(QVXTelephoneNumberingInternationalAccessCodeKey).toString();
    country.nationalAccessCode = record.value(QVXTelephoneNumberingNationalAccessCodeKey).toString();
    const std::optional<int> maximumLength = integerField(record, QVXTelephoneNumberingMaximumSubscriberNumberLength);
    const std::optional<int> plan = integerField(record, QVXTelephoneNumberingDialingPlanKey);
    const std::optional<int> shortestLength = integerField(record, QVXTelephoneNumberingShortestNumberLength);
    // Either access code may be empty, but the calling code needs one to four digits. Four is also
    // the longest prefix that the numbering tries when it looks for a number's country.
    if (country.twoLetterCode.size() != 2 || !isAsciiUpperLetters(country.twoLetterCode)
        || country.callingCode.isEmpty() || country.callingCode.size() > 4 || !isDigits(country.callingCode)
        || !isDigits(country.internationalAccessCode) || !isDigits(country.nationalAccessCode)
        || !maximumLength || !plan || *plan > QVXTelephoneDialingPlanClosed || !shortestLength)
        return std::nullopt;
    country.maximumSubscriberNumberLength = *maximumLength;
    // An absent or zero length keeps the default of the struct; storing 0 would mean that no
    // number ever counts as short.
    if (*shortestLength > 0)
        country.shortestNumberLength = *shortestLength;
    country.dialingPlan = *plan;
    // The whole record is kept, fields not read here included, because descriptions() hands it out
    // again.
    country.description = record;
    return country;
}

QVXTelephoneCountryTable::QVXTelephoneCountryTable(const QVariantList &descriptions, const QString &source)
{
    for (const QVariant &entry : descriptions) {
        // toMap() gives an empty map for any other type. The type test below therefore lets such
        // an entry go on to be logged as malformed instead of passing for a country without access
        // code.
        const QVariantMap record = entry.toMap();
        // Countries without an international access code cannot be dialled into; they are skipped quietly.
        if (entry.typeId() == QMetaType::QVariantMap
            && record.value(QVXTelephoneNumberingInternationalAccessCodeKey).toString().isEmpty())
            continue;
        std::optional<QVXTelephoneCountryRules> country = countryFromDescription(entry);
        if (!country) {
            Log::error(LogTag, QStringLiteral("%1: malformed country description %2 ignored")
                                   .arg(source, Log::excerpt(record.value(QVXTelephoneNumberingTwoLetterCountryCodeKey).toString(), 8)));
            continue;
        }
        // The position stored is the list's size before the append, so both hashes must be filled
        // first. If two countries share calling code "1", the earlier one answers
        // countryForCallingCode(), yet both stay reachable by their two-letter codes.
        if (!m_byTwoLetterCode.contains(country->twoLetterCode))
            m_byTwoLetterCode.insert(country->twoLetterCode, m_countries.size());
        if (!m_byCallingCode.contains(country->callingCode))
            m_byCallingCode.insert(country->callingCode, m_countries.size());
        m_countries.append(std::move(*country));
    }
}

QVariantList QVXTelephoneCountryTable::descriptions() const
{
    QVariantList list;
    list.reserve(m_countries.size());
    for (const QVXTelephoneCountryRules &country : m_countries)
        list.append(country.description);
    return list;
}

const QVXTelephoneCountryRules *QVXTelephoneCountryTable::countryForTwoLetterCode(const QString &code) const
{
    const auto found = m_byTwoLetterCode.constFind(code);
    // Null for an unknown code; otherwise the address of the list's own element, which the caller
    // does not own.
    return found == m_byTwoLetterCode.constEnd() ? nullptr : &m_countries.at(found.value());
}

const QVXTelephoneCountryRules *QVXTelephoneCountryTable::countryForCallingCode(const QString &callingCode) const
{
    const auto found = m_byCallingCode.constFind(callingCode);
    return found == m_byCallingCode.constEnd() ? nullptr : &m_countries.at(found.value());
}

namespace QVXTelephoneNumberingTables {

// A document that is not a map converts to an empty one and so gives an empty table, without a log
// entry.
QVXTelephoneAreaTable areaTableFromDocument(const QVariant &document, const QString &source)
{
    QVXTelephoneAreaTable table;
    const QVariantMap countries = document.toMap();
    for (auto country = countries.constBegin(); country != countries.constEnd(); ++country) {
        if (!isDigits(country.key()) || country.value().typeId() != QMetaType::QVariantMap) {
            Log::error(LogTag, QStringLiteral("%1: malformed area list for \"%2\" ignored")
                                   .arg(source, Log::excerpt(country.key(), 8)));
            continue;
        }
        QHash<QString, QString> areas;
        const QVariantMap entries = country.value().toMap();
        for (auto area = entries.constBegin(); area != entries.constEnd(); ++area) {
            // A single bad area is dropped without a log entry, and the country keeps its other
            // areas.
            if (area.key().isEmpty() || !isDigits(area.key()) || area.value().typeId() != QMetaType::QString)
                continue;
            areas.insert(area.key(), area.value().toString());
        }
        table.insert(country.key(), areas);
    }
    return table;
}

// Only the outer shape is checked here: each country must have a list. The rules inside it are
// parsed when a numbering first needs them.
QVXCarrierPrefixTable carrierPrefixTableFromDocument(const QVariant &document, const QString &source)
{
    QVXCarrierPrefixTable table;
    const QVariantMap countries = document.toMap();
    for (auto country = countries.constBegin(); country != countries.constEnd(); ++country) {
        if (country.value().typeId() != QMetaType::QVariantList) {
            Log::error(LogTag, QStringLiteral("%1: malformed line prefixes for \"%2\" ignored")
                                   .arg(source, Log::excerpt(country.key(), 8)));
            continue;
        }
        table.insert(country.key(), country.value().toList());
    }
    return table;
}

} // namespace QVXTelephoneNumberingTables
