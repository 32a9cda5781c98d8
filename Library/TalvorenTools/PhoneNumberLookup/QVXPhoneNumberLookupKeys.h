#pragma once

#include "Library/TalvorenTools/Numbering/QVXPhoneNumberLookupCaches.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"

#include <QString>

// Keys of a lookup result. A result starts from the number's decomposition
// (QVXTelephoneNumbering...Key) and adds these; "lookupDate"
// (QVXPhoneNumberLookupDateKey) says when a cached entry was made.
inline const QString QVXPhoneNumberLookupIsAddressBookLookupKey = QStringLiteral("isAddressBookLookup");
inline const QString QVXPhoneNumberLookupIsDirectoryLookupKey = QStringLiteral("isDirectoryLookup");
inline const QString QVXPhoneNumberLookupNameKey = QStringLiteral("name");
inline const QString QVXPhoneNumberLookupStreetKey = QStringLiteral("street");
inline const QString QVXPhoneNumberLookupPostalCodeKey = QStringLiteral("postalCode");
inline const QString QVXPhoneNumberLookupCityKey = QStringLiteral("city");
inline const QString QVXPhoneNumberLookupFoundNumberKey = QStringLiteral("foundNumber");
// A list of AddressBookPerson values (QVariant::fromValue).
inline const QString QVXPhoneNumberLookupAddressBookMatchesArrayKey = QStringLiteral("addressBookMatchesArray");
inline const QString QVXPhoneNumberLookupABRecordUUIDArrayKey = QStringLiteral("addressBookUUIDArray");
inline const QString QVXPhoneNumberLookupPhoneNumberLabelKey = QStringLiteral("phoneNumberLabel");
inline const QString QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey = QStringLiteral("localizedPhoneNumberLabel");
inline const QString QVXPhoneNumberLookupImageDataKey = QStringLiteral("imageData");

// Keys of a directory service description (the property list QVXPhoneNumberReverseLookup).
inline const QString QVXPhoneNumberLookupURLStringKey = QStringLiteral("URLString");
inline const QString QVXPhoneNumberLookupPageEncodingKey = QStringLiteral("PageEncoding");
inline const QString QVXPhoneNumberLookupPatternKey = QStringLiteral("LookupPattern");
inline const QString QVXPhoneNumberLookupNamePatternKey = QStringLiteral("NamePattern");
inline const QString QVXPhoneNumberLookupStreetPatternKey = QStringLiteral("StreetPattern");
inline const QString QVXPhoneNumberLookupPostalCodePatternKey = QStringLiteral("PostalCodePattern");
inline const QString QVXPhoneNumberLookupCityPatternKey = QStringLiteral("CityPattern");
inline const QString QVXPhoneNumberLookupFoundNumberPatternKey = QStringLiteral("FoundNumberPattern");
// The NetworkTargets key under which the service's address may be replaced
// (PARLOVO_DIRECTORY_<key>); letters, digits and "_".
inline const QString QVXPhoneNumberLookupDirectoryKeyKey = QStringLiteral("DirectoryKey");

// Placeholders of "URLString".
inline const QString QVXPhoneNumberLookupSubscriberWildcard = QStringLiteral("$SUBSCRIBER$");
inline const QString QVXPhoneNumberLookupAreaCodeWildcard = QStringLiteral("$AREACODE$");
inline const QString QVXPhoneNumberLookupNationalNumberWildcard = QStringLiteral("$NATIONALNUMBER$");

// Settings (UserDefaults::standard()).
// YES switches every directory query off.
inline const QString QVXPhoneNumberLookupSuppressDirectoryLookupKey
    = QStringLiteral("de.talvoren.QVXPhoneNumberLookup.DirectoryLookupSuppressed");
// The XML directory service's address (ending in "index.php/"); absent: the maker's directory proxy.
inline const QString QVXPhoneNumberLookupDirectoryServiceURLKey
    = QStringLiteral("de.talvoren.QVXPhoneNumberLookup.DirectoryServiceURL");

// The NetworkTargets key of the XML directory service (PARLOVO_DIRECTORY_XML).
inline const QString QVXPhoneNumberLookupXMLServiceTargetKey = QStringLiteral("XML");
inline const QString QVXPhoneNumberLookupXMLServiceDefaultURL = QStringLiteral("https://directory.wexmure.de/index.php/");

// Lookup types.
enum QVXPhoneNumberLookupType : quint32 {
    QVXPhoneNumberLookupAddressBookOnly = 1,
    QVXPhoneNumberLookupDirectoryOnly = 2,
    QVXPhoneNumberLookupAddressBookThenDirectory = 10, // any other value means the same
};

// Queue priorities (higher runs first).
enum QVXPhoneNumberLookupQueuePriority : int {
    QVXPhoneNumberLookupPriorityVeryLow = -8,
    QVXPhoneNumberLookupPriorityLow = -4,
    QVXPhoneNumberLookupPriorityNormal = 0,
    QVXPhoneNumberLookupPriorityHigh = 4,
    QVXPhoneNumberLookupPriorityVeryHigh = 8,
};

// Errors of directory queries (never cached: only real answers are).
inline const QString QVXPhoneNumberLookupErrorDomain = QStringLiteral("de.talvoren.QVXPhoneNumberLookup");
enum QVXPhoneNumberLookupError : int {
    QVXPhoneNumberLookupNoUsableAnswer = 1,   // status, parse error, the service's own error
    QVXPhoneNumberLookupNotANumber = 2,       // a value that cannot go into a directory's address
    QVXPhoneNumberLookupBadServiceAddress = 3,
};

// The log tag of the lookup.
inline const QString QVXPhoneNumberLookupLogTag = QStringLiteral("QVXPhoneNumberLookup");
