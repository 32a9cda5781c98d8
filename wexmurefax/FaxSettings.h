#pragma once

#include <QString>

#include <optional>

// The backend's settings: the domain "de.wexmure.Parlovo.fax" for every user
// of this host, which the application writes and the backend only reads.
// Values that are absent, of the wrong type or unreadable are empty.
struct FaxSettings
{
    QString telephoneCountry;  // two letters; empty: numbers are dialled as given
    QString callingMSN;        // digits, "*", "#"; empty when absent or not a number
    QString controllerType;
    QString localHeaderInfo;
    QString faxNumber;         // the station identifier when the job gives none

    static FaxSettings read();
};

// The number as dialled: `prefix` and `phone` prepared under the numbering
// rules of `country` with no own area code, or as given without a country.
// nullopt when the result cannot be dialled (anything but digits, "*" and "#",
// or more than 20 of them).
std::optional<QString> faxDestinationNumber(const QString &prefix, const QString &phone, const QString &country);
