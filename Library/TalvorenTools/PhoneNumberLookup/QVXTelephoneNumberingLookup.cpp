/*
 * Answers who a number belongs to by decomposing it, then trying a cache, then the source behind
 * that cache: the address book or the directory services of the number's country. Every result
 * grows from the decomposition map, so a miss is that map without any found values. Both caches
 * belong to the numbering object and share one lock, which is held for a look-up, a copy or an
 * insert but not during a query. Queued lookups go to a process-wide thread pool, while the other
 * functions do their work on the calling thread.
 */
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"

#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/AddressBook/ABPersonTelephoneNumbering.h"
#include "Library/TalvorenTools/AddressBook/AddressBookPhoneIndex.h"
#include "Library/TalvorenTools/PhoneNumberLookup/PNLookupOperation.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookup.h"
#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/Log.h"

#include <QThreadPool>

#include <atomic>

namespace QVXTelephoneNumberingLookup {

namespace {

constexpr int MaximumConcurrentLookups = 8;

// Atomic because the book can be replaced while lookups on pool threads read it.
std::atomic<AddressBook *> addressBookInUse {nullptr};

AddressBook &addressBook()
{
    // Loaded once, so the null test and the dereference see the same pointer even if
    // setAddressBook runs in between.
    AddressBook *book = addressBookInUse.load();
    return book ? *book : *AddressBook::shared();
}

enum class Cache { AddressBook, Directory };

// Returns a reference into the shared caches, so the caller must hold caches.lock() for as long as
// it uses it.
QHash<QString, QVariantMap> &cacheOf(QVXPhoneNumberLookupCaches &caches, Cache which)
{
    return which == Cache::AddressBook ? caches.addressBookLookupCache() : caches.directoryLookupCache();
}

QHash<QString, QVariantMap> copyOfCache(QVXTelephoneNumbering &numbering, Cache which)
{
    QVXPhoneNumberLookupCaches &caches = numbering.lookupCaches();
    QMutexLocker locker(&caches.lock());
    // The return value is copied before the locker is destroyed, so the caller can read it without
    // the lock and later inserts do not show up in it.
    return cacheOf(caches, which);
}

// A copy of the entry for `key` while it is younger than `lifetime`.
std::optional<QVariantMap> cachedEntry(QVXTelephoneNumbering &numbering, Cache which, const QString &key,
                                       std::chrono::seconds lifetime)
{
    if (key.isEmpty())
        return std::nullopt;
    QVXPhoneNumberLookupCaches &caches = numbering.lookupCaches();
    QMutexLocker locker(&caches.lock());
    const QHash<QString, QVariantMap> &cache = cacheOf(caches, which);
    const auto found = cache.constFind(key);
    if (found == cache.constEnd())
        return std::nullopt;
    const QDateTime made = found->value(QVXPhoneNumberLookupDateKey).toDateTime();
    // An entry without a readable date counts as expired. The limit itself is already too old:
    // with a lifetime of 600 s, an entry aged 599 s is used and one aged 600 s is not.
    if (!made.isValid() || made.secsTo(Clock::current()->now()) >= lifetime.count())
        return std::nullopt;
    // Copied out while the lock is still held, because another thread's insert could invalidate
    // the iterator.
    return *found;
}

// Stores the entry with "lookupDate" = now under a normalised number (none: not
// stored); the first entry of the caches starts their cleaning.
QVariantMap storeEntry(QVXTelephoneNumbering &numbering, Cache which, const QString &key, QVariantMap entry)
{
    if (key.isEmpty())
        return entry;
    entry.insert(QVXPhoneNumberLookupDateKey, Clock::current()->now());
    QVXPhoneNumberLookupCaches &caches = numbering.lookupCaches();
    bool first = false;
    {
        QMutexLocker locker(&caches.lock());
        // Tested before the insert and under the same lock, so of several threads storing into
        // empty caches just one sees them empty and starts the cleaning.
        first = caches.addressBookLookupCache().isEmpty() && caches.directoryLookupCache().isEmpty();
        cacheOf(caches, which).insert(key, entry);
    }
    // Done after the inner block has released the lock, so the numbering's code is not called
    // while this thread holds it.
    if (first)
        numbering.startCacheCleaning();
    return entry;
}

// The key of both caches; it is empty when the decomposition has no normalised number, and then
// cachedEntry finds nothing and storeEntry keeps nothing.
QString normalizedKey(const QVariantMap &decomposition)
{
    return decomposition.value(QVXTelephoneNumberingNormalizedPhoneNumberKey).toString();
}

// Adds the matches to the decomposition. `matches` must not be empty, since the first person
// supplies the name, label and image; the people and their ids are lists in the same order, so
// equal indexes belong together.
QVariantMap addressBookHit(QVXTelephoneNumbering &numbering, const QString &number, QVariantMap result,
                           const QList<AddressBookPerson> &matches)
{
    QVariantList people;
    QVariantList uniqueIds;
    for (const AddressBookPerson &person : matches) {
        people.append(QVariant::fromValue(person));
        uniqueIds.append(person.uniqueId);
    }
    const AddressBookPerson &first = matches.first();
    result.insert(QVXPhoneNumberLookupIsAddressBookLookupKey, true);
    result.insert(QVXPhoneNumberLookupAddressBookMatchesArrayKey, people);
    result.insert(QVXPhoneNumberLookupABRecordUUIDArrayKey, uniqueIds);
    result.insert(QVXPhoneNumberLookupNameKey, ABPersonQVX::displayName(first));
    const QString label = ABPersonTelephoneNumbering::phoneLabelForNumber(first, number, numbering);
    // No label leaves both label keys out of the result, so readers must allow for their absence.
    if (!label.isNull()) {
        result.insert(QVXPhoneNumberLookupPhoneNumberLabelKey, label);
        result.insert(QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey, AddressBookLabels::localizedLabel(label));
    }
    if (!first.imageData.isEmpty())
        result.insert(QVXPhoneNumberLookupImageDataKey, first.imageData);
    return result;
}

} // namespace

QThreadPool &lookupQueue()
{
    // Created on first use and never deleted: a QThreadPool destructor waits for its running work,
    // which could hold up the end of the process behind a slow directory query.
    static QThreadPool *const queue = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(MaximumConcurrentLookups);
        made->setObjectName(QStringLiteral("QVXPhoneNumberLookup queue"));
        return made;
    }();
    return *queue;
}

void startLookupForNumber(const std::shared_ptr<QVXTelephoneNumbering> &numbering, const QString &number,
                          const std::shared_ptr<QVXPhoneNumberLookupDelegate> &delegate,
                          const std::shared_ptr<void> &context, quint32 lookupType, int queuePriority)
{
    if (number.isEmpty())
        return;
    Q_ASSERT_X(delegate, "startLookupForNumber", "Delegate must not be nil.");
    Q_ASSERT_X(numbering, "startLookupForNumber", "Numbering must not be nil.");
    // Q_ASSERT_X does nothing in release builds, so this check is what keeps a null pointer out of
    // the queue there.
    if (!delegate || !numbering) {
        Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("a lookup needs a delegate and a numbering"));
        return;
    }
    lookupQueue().start(new PNLookupOperation(number, delegate, context, numbering, lookupType), queuePriority);
}

std::optional<QVariantMap> addressBookLookupNumber(QVXTelephoneNumbering &numbering, const QString &number)
{
    const QVariantMap decomposition = numbering.decomposeNumber(number);
    if (decomposition.isEmpty())
        return std::nullopt;
    const QString key = normalizedKey(decomposition);
    if (std::optional<QVariantMap> cached
        = cachedEntry(numbering, Cache::AddressBook, key, QVXPhoneNumberLookupCaches::AddressBookLifetime))
        return cached;
    const QList<AddressBookPerson> matches
        = AddressBookPhoneIndex::peopleMatchingPhoneNumber(addressBook(), number, numbering);
    // A miss is returned without being cached, so a person added to the address book later is
    // found by the next lookup.
    if (matches.isEmpty())
        return decomposition;
    const QVariantMap hit = addressBookHit(numbering, number, decomposition, matches);
    return storeEntry(numbering, Cache::AddressBook, key, hit);
}

std::optional<QVariantMap> directoryLookupNumber(QVXTelephoneNumbering &numbering, const QString &number)
{
    const QVariantMap decomposition = numbering.decomposeNumber(number);
    if (decomposition.isEmpty())
        return std::nullopt;
    const QString key = normalizedKey(decomposition);
    if (std::optional<QVariantMap> cached
        = cachedEntry(numbering, Cache::Directory, key, QVXPhoneNumberLookupCaches::DirectoryLifetime))
        return cached;
    const std::optional<QVXPhoneNumberLookup> lookup = QVXPhoneNumberLookup::lookupForCountryCode(
        decomposition.value(QVXTelephoneNumberingTelephoneCountryCodeKey).toString());
    // Without services for the country this stays the bare decomposition and is cached below as a
    // miss.
    QVariantMap result = decomposition;
    if (lookup) {
        const DirectoryAnswer answer = lookup->decomposedNumberDirectoryLookup(decomposition);
        if (!answer.ok())
            return result; // no real answer: asked again next time
        // Merging replaces values under keys that the decomposition already has, so the service's
        // values win. An answer without a value adds nothing, and the decomposition is then stored
        // as a miss.
        if (answer->has_value())
            result.insert(**answer);
    }
    return storeEntry(numbering, Cache::Directory, key, result);
}

std::optional<QVariantMap> lookupNumberOfType(QVXTelephoneNumbering &numbering, const QString &number,
                                              quint32 lookupType)
{
    switch (lookupType) {
    case QVXPhoneNumberLookupAddressBookOnly:
        return addressBookLookupNumber(numbering, number);
    case QVXPhoneNumberLookupDirectoryOnly:
        return directoryLookupNumber(numbering, number);
    default:
        break;
    }
    // Both sources in turn. An empty result means the number cannot be decomposed, which the
    // directory could not change, so it ends here; a map without the address-book flag is a miss
    // and goes on to the directory.
    std::optional<QVariantMap> found = addressBookLookupNumber(numbering, number);
    if (!found || found->value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool())
        return found;
    return directoryLookupNumber(numbering, number);
}

std::optional<QVariantMap> lookupNumber(QVXTelephoneNumbering &numbering, const QString &number)
{
    return lookupNumberOfType(numbering, number, QVXPhoneNumberLookupAddressBookThenDirectory);
}

void cleanCaches(QVXTelephoneNumbering &numbering)
{
    // Takes the time from the same clock that stamps the entries in storeEntry, so ages stay
    // consistent when that clock is replaced.
    numbering.lookupCaches().cleanCaches(Clock::current()->now());
}

QHash<QString, QVariantMap> addressBookLookupCache(QVXTelephoneNumbering &numbering)
{
    return copyOfCache(numbering, Cache::AddressBook);
}

QHash<QString, QVariantMap> directoryLookupCache(QVXTelephoneNumbering &numbering)
{
    return copyOfCache(numbering, Cache::Directory);
}

void setAddressBook(AddressBook *book)
{
    // Affects lookups that fetch the book from now on; one already searching keeps the book it was
    // given.
    addressBookInUse.store(book);
}

} // namespace QVXTelephoneNumberingLookup
