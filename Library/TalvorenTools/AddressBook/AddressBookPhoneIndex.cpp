/*
 * Maps normalised phone numbers to the people who have them and answers lookups from that map.
 * peopleMatchingPhoneNumber takes the book's current snapshot and the numbering's key, looks for
 * an index cached under both, and builds and remembers one if there is none. The mutex guards the
 * cache alone: an index is const once built and is searched without the lock.
 */
#include "Library/TalvorenTools/AddressBook/AddressBookPhoneIndex.h"

#include <QMutex>

#include <algorithm>
#include <deque>

namespace {

struct CachedIndex
{
    // Serves only as an identity to compare; it is not dereferenced here.
    const AddressBook *owner;
    QString rules;
    std::shared_ptr<const AddressBookPhoneIndex> index; // keeps its snapshot alive, so pointers compare safely
};

// A few indexes: the shared numbering plus the short-lived ones of lookups.
constexpr size_t CachedIndexes = 4;

QMutex cacheMutex;
std::deque<CachedIndex> cache;

std::shared_ptr<const AddressBookPhoneIndex> cachedIndex(const AddressBookSnapshot *book, const QString &rules)
{
    QMutexLocker locker(&cacheMutex);
    for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
        if (entry->index->book() == book && entry->rules == rules) {
            // Copied first, because erasing invalidates the iterator. Moving the hit to the front
            // makes the cache drop the least recently used index.
            CachedIndex hit = *entry;
            cache.erase(entry);
            cache.push_front(hit);
            return hit.index;
        }
    }
    return nullptr;
}

// Two threads that both miss may each add an equal index; lookups then take the first. Indexes of
// the same snapshot under other rules stay.
void remember(const AddressBook &owner, const QString &rules, std::shared_ptr<const AddressBookPhoneIndex> index)
{
    QMutexLocker locker(&cacheMutex);
    // Indexes of the book's older snapshots are of no more use.
    std::erase_if(cache, [&](const CachedIndex &entry) {
        return entry.owner == &owner && entry.index->book() != index->book();
    });
    cache.push_front(CachedIndex{&owner, rules, std::move(index)});
    while (cache.size() > CachedIndexes)
        cache.pop_back();
}

} // namespace

AddressBookPhoneIndex::AddressBookPhoneIndex(std::shared_ptr<const AddressBookSnapshot> book,
                                             const QVXTelephoneNumbering &numbering)
    : m_book(std::move(book))
{
    for (qsizetype i = 0; i < m_book->people.size(); ++i) {
        for (const AddressBookPhone &phone : m_book->people.at(i).phones) {
            const QString normalized = numbering.normalizeTelephoneNumber(phone.value);
            if (normalized.isEmpty())
                continue;
            QList<qsizetype> &people = m_peopleByNumber[normalized];
            // People are visited in order, so a repeat can only be the last entry. Someone who has
            // the same number twice, written differently, is listed once.
            if (people.isEmpty() || people.last() != i)
                people.append(i);
        }
    }
}

QList<AddressBookPerson> AddressBookPhoneIndex::peopleMatching(const QString &number,
                                                               const QVXTelephoneNumbering &numbering) const
{
    QList<AddressBookPerson> found;
    const QString normalized = numbering.normalizeTelephoneNumber(number);
    // Such numbers are left out when the index is built, so there is nothing to look up.
    if (normalized.isEmpty())
        return found;
    const auto people = m_peopleByNumber.constFind(normalized);
    if (people == m_peopleByNumber.constEnd())
        return found;
    found.reserve(people->size());
    for (const qsizetype i : *people)
        found.append(m_book->people.at(i));
    return found;
}

QList<AddressBookPerson> AddressBookPhoneIndex::peopleMatchingPhoneNumber(const AddressBook &book,
                                                                          const QString &number,
                                                                          const QVXTelephoneNumbering &numbering)
{
    // Holding the snapshot here keeps the search and a newly built index on the same state of the
    // book, even if the book changes meanwhile.
    const std::shared_ptr<const AddressBookSnapshot> snapshot = book.snapshot();
    const QString rules = numbering.normalizationKey();
    std::shared_ptr<const AddressBookPhoneIndex> index = cachedIndex(snapshot.get(), rules);
    if (!index) {
        index = std::make_shared<const AddressBookPhoneIndex>(snapshot, numbering);
        remember(book, rules, index);
    }
    return index->peopleMatching(number, numbering);
}
