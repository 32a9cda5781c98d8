#pragma once

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupDelegate.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class AddressBook;
class QThreadPool;

// Who a telephone number belongs to, under one numbering's rules: the address
// book first, then a public directory. Address-book hits are cached for 600 s,
// directory answers (hits and misses) for 86400 s, in the numbering's lookup
// caches; failed directory queries are not cached.
namespace QVXTelephoneNumberingLookup {

// Queues a lookup on the process's lookup queue (at most 8 at once). The
// delegate is kept alive until it has been called; so is the context, which
// the delegate gets back. An empty number starts nothing.
void startLookupForNumber(const std::shared_ptr<QVXTelephoneNumbering> &numbering, const QString &number,
                          const std::shared_ptr<QVXPhoneNumberLookupDelegate> &delegate,
                          const std::shared_ptr<void> &context,
                          quint32 lookupType = QVXPhoneNumberLookupAddressBookThenDirectory,
                          int queuePriority = QVXPhoneNumberLookupPriorityLow);

// Synchronous lookups, on any thread (they block for the directory's answer).
// Empty when the number cannot be decomposed; otherwise the decomposition,
// with what was found added.
std::optional<QVariantMap> lookupNumber(QVXTelephoneNumbering &numbering, const QString &number);
std::optional<QVariantMap> addressBookLookupNumber(QVXTelephoneNumbering &numbering, const QString &number);
std::optional<QVariantMap> directoryLookupNumber(QVXTelephoneNumbering &numbering, const QString &number);
// The lookup of a given type (see QVXPhoneNumberLookupType).
std::optional<QVariantMap> lookupNumberOfType(QVXTelephoneNumbering &numbering, const QString &number,
                                              quint32 lookupType);

// Drops entries past their lifetime (what the cleaning timer does).
void cleanCaches(QVXTelephoneNumbering &numbering);
// Copies of the caches, keyed by normalised number.
QHash<QString, QVariantMap> addressBookLookupCache(QVXTelephoneNumbering &numbering);
QHash<QString, QVariantMap> directoryLookupCache(QVXTelephoneNumbering &numbering);

// The process's lookup queue.
QThreadPool &lookupQueue();

// The address book searched; nullptr (the default) means AddressBook::shared().
// The book must outlive every lookup that may use it.
void setAddressBook(AddressBook *book);

} // namespace QVXTelephoneNumberingLookup
