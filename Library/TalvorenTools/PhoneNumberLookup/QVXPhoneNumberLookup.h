#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// An answer of a directory: a hit (the found values), a miss (nothing), or an
// error when no real answer came (network, status, unreadable page), which
// callers must not remember as a miss.
using DirectoryAnswer = Result<std::optional<QVariantMap>>;

// The public directory services of one country: calling code 49 through the
// XML directory service, other countries through the page templates and
// patterns of the property list QVXPhoneNumberReverseLookup.
class QVXPhoneNumberLookup
{
public:
    QVXPhoneNumberLookup(QString callingCode, QVariantList lookupDescription);

    // The services of the country; nothing when the property list has no entry for it.
    static std::optional<QVXPhoneNumberLookup> lookupForCountryCode(const QString &callingCode);
    // The bundled property list: calling code -> array of service descriptions.
    static const QVariantMap &serviceDescriptions();

    // Queries the country's services for a decomposed number. A hit holds
    // "name", "isDirectoryLookup" YES, the query's "nationalPhoneNumber",
    // "subscriberNumber" and "areaCode", and what else the service gave.
    // While the suppress setting is YES every query is a miss.
    DirectoryAnswer decomposedNumberDirectoryLookup(const QVariantMap &decomposition) const;

    // Decomposes with the locale's numbering and no area code, then queries.
    static DirectoryAnswer reverseNumberLookup(const QString &number);

    const QString &callingCode() const { return m_callingCode; }
    const QVariantList &lookupDescription() const { return m_lookupDescription; }

private:
    QString m_callingCode;
    QVariantList m_lookupDescription;
};
