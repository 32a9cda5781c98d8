#pragma once

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One country's numbering rules, taken once from its description record.
struct QVXTelephoneCountryRules
{
    QString twoLetterCode;
    QString callingCode;
    QString internationalAccessCode;
    QString nationalAccessCode;
    int maximumSubscriberNumberLength = 0;
    int shortestNumberLength = QVXTelephoneNumberingDefaultShortestNumberLength;
    int dialingPlan = 0; // 0: derive from the national access code
    QVariantMap description;
};

// The list of countries in the order of their descriptions, with look-ups by
// two-letter code and by calling code (the first country of a shared code wins).
class QVXTelephoneCountryTable
{
public:
    QVXTelephoneCountryTable() = default;
    // Descriptions that are not well formed, or that lack an international
    // access code, are left out; `source` names them in the log.
    QVXTelephoneCountryTable(const QVariantList &descriptions, const QString &source);

    // The rules of one description; nullopt when it is not well formed.
    static std::optional<QVXTelephoneCountryRules> countryFromDescription(const QVariant &description);

    const QList<QVXTelephoneCountryRules> &countries() const { return m_countries; }
    QVariantList descriptions() const;
    const QVXTelephoneCountryRules *countryForTwoLetterCode(const QString &code) const;
    const QVXTelephoneCountryRules *countryForCallingCode(const QString &callingCode) const;

private:
    QList<QVXTelephoneCountryRules> m_countries;
    QHash<QString, qsizetype> m_byTwoLetterCode;
    QHash<QString, qsizetype> m_byCallingCode;
};

// Area names per calling code: calling code -> (area code -> area name).
using QVXTelephoneAreaTable = QHash<QString, QHash<QString, QString>>;

// Line-prefix rules per two-letter country code.
using QVXCarrierPrefixTable = QHash<QString, QVariantList>;

// The tables a build of the numbering carries. The application's build reads
// them from its resources; the fax backend's build carries five countries and
// nothing else. Each numbering library defines these three.
namespace QVXTelephoneNumberingTables {

const QVXTelephoneCountryTable &countries();
const QVXTelephoneAreaTable &areas();
const QVXCarrierPrefixTable &carrierPrefixes();

// Checked conversions of the resource documents, shared by the builds.
QVXTelephoneAreaTable areaTableFromDocument(const QVariant &document, const QString &source);
QVXCarrierPrefixTable carrierPrefixTableFromDocument(const QVariant &document, const QString &source);

} // namespace QVXTelephoneNumberingTables
