#pragma once

#include "Parlovo/TR064/QVXPhoneBookKeys.h"
#include "Parlovo/TR064/TR064Keys.h"

#include "Platform/QVXError.h"

#include <QString>

// Names of the box's phone books that the box model, the page reader and the
// editor share, beyond the entry keys of QVXPhoneBookKeys.h.

// The number slot of the one-number format.
inline const QString QVXPhoneBookLabelSingleNumber = QStringLiteral("singleNumber");
// A slot's address-book lookup result, present only when the number was found there.
inline const QString QVXPhoneBookABLookupKey = QStringLiteral("addressBookLookup");
// The entry's numbers have been looked up in the address book.
inline const QString QVXPhoneBookDidLookupKey = QStringLiteral("didLookup");
// The "fritzId" of an entry that is not yet in the box.
inline const QString QVXPhoneBookNewFritzID = QStringLiteral("-1");
// The entry's identity in this process (a number as text): positions and names
// change, this does not. Entries made by QVXFritzBoxPhoneBook::newEntry and
// every entry read from the box carry one.
inline const QString QVXPhoneBookEntryUIDKey = QStringLiteral("entryUID");

// Posted on the default center, with the box model as sender, on the thread
// that loaded or merged the phone books; observers move to the main thread themselves.
inline const QString QVXFritzBoxPhoneBookDidLoadNotification = QStringLiteral("QVXFritzBoxPhoneBookDidLoad");
// Posted on the main thread, box model as sender, whenever the classic phone
// book's entries changed without a load (positions, address-book results).
inline const QString QVXFritzBoxPhoneBookDidChangeNotification = QStringLiteral("QVXFritzBoxPhoneBookDidChange");
// Posted on the main thread, box model as sender, when a change could not be
// carried out in the box. userInfo: the keys below.
inline const QString QVXFritzBoxPhoneBookChangeFailedNotification = QStringLiteral("QVXFritzBoxPhoneBookChangeFailed");
inline const QString QVXFritzBoxPhoneBookCommandCodeKey = QStringLiteral("commandCode");
inline const QString QVXFritzBoxPhoneBookErrorDomainKey = QStringLiteral("errorDomain");
inline const QString QVXFritzBoxPhoneBookErrorCodeKey = QStringLiteral("errorCode");
inline const QString QVXFritzBoxPhoneBookErrorDescriptionKey = QStringLiteral("errorDescription");

// The context of a classic phone-book page load.
inline const QString QVXFritzBoxPhoneBookPageContext = QStringLiteral("PhoneBook");

// What the phone-book queue does with an entry.
enum QVXFritzPhoneBookOperationCode {
    QVXFritzPhoneBookOperationWrite = 1,
    QVXFritzPhoneBookOperationDelete = 2,
};

// Validation errors; the userInfo names the faulty value's key path within the
// entry under QVXPBValidationKeyPathKey ("name", "home.speedDial", ...).
inline const QString QVXFritzPhoneBookValidationErrorDomain = QStringLiteral("QVXFritzPhoneBookValidationErrorDomain");
inline const QString QVXPBValidationKeyPathKey = QStringLiteral("keyPathKey");

enum QVXFritzPhoneBookValidationErrorCode {
    QVXFritzPhoneBookNameIsEmpty = 1,
    QVXFritzPhoneBookSIPAddressInvalid = 2,
    QVXFritzPhoneBookPhoneNumberInvalid = 3,
    QVXFritzPhoneBookSpeedDialInvalid = 5,
    QVXFritzPhoneBookSpeedDialOutOfRange = 6,
    QVXFritzPhoneBookNoSpeedDialAvailable = 8,
    QVXFritzPhoneBookVanityInvalid = 11,
    QVXFritzPhoneBookVanityExists = 12,
    QVXFritzPhoneBookNoPhoneNumber = 13,
};

// Failures of loading and changing the box's phone books.
inline const QString QVXFritzBoxPhoneBookErrorDomain = QStringLiteral("QVXFritzBoxPhoneBookErrorDomain");

enum QVXFritzBoxPhoneBookErrorCode {
    QVXFritzBoxPhoneBookErrorNotClassic = 1,       // the box keeps its phone books as documents (TR-064)
    QVXFritzBoxPhoneBookErrorWrongFormat = 2,      // an entry of the other format
    QVXFritzBoxPhoneBookErrorPageUnreadable = 3,   // the phone-book page could not be loaded or read
    QVXFritzBoxPhoneBookErrorRefused = 4,          // the box did not take the change
    QVXFritzBoxPhoneBookErrorUnknownPhonebook = 5, // no such phone book, or no entries for it
    QVXFritzBoxPhoneBookErrorNotLoaded = 6,        // the phone book's last load failed: uploading would lose entries
    QVXFritzBoxPhoneBookErrorNoSession = 7,        // no valid session with the box
    QVXFritzBoxPhoneBookErrorNotWritable = 8,      // the entries do not make a document the box takes
    QVXFritzBoxPhoneBookErrorUnknownEntry = 9,     // an entry without identity, or one the box model does not hold
    QVXFritzBoxPhoneBookErrorNoPageLoader = 10,    // this program reads no classic phone-book pages
    QVXFritzBoxPhoneBookErrorChangedOnBox = 11,    // the box no longer shows the entry as it was read: not written
};

inline QVXError QVXFritzBoxPhoneBookError(int code, const QString &text)
{
    return QVXError(QVXFritzBoxPhoneBookErrorDomain, code, text);
}
