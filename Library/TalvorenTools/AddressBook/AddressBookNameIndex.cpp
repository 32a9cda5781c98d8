/*
 * Builds three sorted lists of folded names from one address-book snapshot and answers prefix
 * searches on them by binary search. forSnapshot hands out a finished index from a mutex-guarded
 * cache shared by the process, or builds one. An index holds its snapshot, so the positions it
 * returns stay valid for book(). Prefixes must already have gone through folded(), because keys
 * are compared as they stand.
 */
#include "Library/TalvorenTools/AddressBook/AddressBookNameIndex.h"

#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"

#include <QMutex>

#include <algorithm>
#include <deque>

namespace {

// The book's current snapshot and the one before, while searches on it still run.
constexpr size_t CachedIndexes = 2;

QMutex cacheMutex;
std::deque<std::shared_ptr<const AddressBookNameIndex>> cache;

const QString &partOf(const AddressBookPerson &person, AddressBookNameIndex::Part part)
{
    switch (part) {
    case AddressBookNameIndex::Part::LastName: return person.lastName;
    case AddressBookNameIndex::Part::FirstName: return person.firstName;
    case AddressBookNameIndex::Part::Organization: break;
    }
    return person.organization;
}

} // namespace

QString AddressBookNameIndex::folded(const QString &text)
{
    return QVXStringAdditions::stringByFoldingForSearch(text);
}

AddressBookNameIndex::AddressBookNameIndex(std::shared_ptr<const AddressBookSnapshot> book)
    : m_book(std::move(book))
{
    for (const Part part : {Part::LastName, Part::FirstName, Part::Organization}) {
        // The value of the part is the position in m_entries, so a further part needs a larger
        // array too.
        std::vector<Entry> &entries = m_entries[int(part)];
        entries.reserve(size_t(m_book->people.size()));
        for (qsizetype i = 0; i < m_book->people.size(); ++i) {
            const QString &name = partOf(m_book->people.at(i), part);
            // Someone without this part is not found by it, even with an empty prefix.
            if (!name.isEmpty())
                entries.push_back(Entry{folded(name), i});
        }
        // Stable, so people with equal keys keep the book's order.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    }
}

QList<qsizetype> AddressBookNameIndex::peopleWithPrefix(Part part, const QString &foldedPrefix, qsizetype limit) const
{
    QList<qsizetype> found;
    const std::vector<Entry> &entries = m_entries[int(part)];
    // Keys with a common prefix stand together: for "mu" among "meyer", "muller", "munch" and
    // "nash", the walk starts at "muller" and ends at "nash".
    auto entry = std::lower_bound(entries.begin(), entries.end(), foldedPrefix,
                                  [](const Entry &e, const QString &prefix) { return e.key < prefix; });
    for (; entry != entries.end() && entry->key.startsWith(foldedPrefix); ++entry) {
        if (limit > 0 && found.size() >= limit)
            break;
        found.append(entry->person);
    }
    return found;
}

std::shared_ptr<const AddressBookNameIndex> AddressBookNameIndex::forSnapshot(std::shared_ptr<const AddressBookSnapshot> book)
{
    {
        QMutexLocker locker(&cacheMutex);
        for (const auto &index : cache) {
            if (index->book() == book)
                return index;
        }
    }
    // Built outside the lock: another thread may build the same one meanwhile, which costs only time.
    auto index = std::make_shared<const AddressBookNameIndex>(book);
    QMutexLocker locker(&cacheMutex);
    // A hit does not move its entry, so the index built longest ago is dropped first.
    cache.push_front(index);
    while (cache.size() > CachedIndexes)
        cache.pop_back();
    return index;
}
