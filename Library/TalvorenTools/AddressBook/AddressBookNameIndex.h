#pragma once

#include "Platform/AddressBook/AddressBook.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The people of one address-book snapshot by their last names, first names and
// organisations, folded (lower case, accents removed), so that a prefix search
// is a binary search instead of folding every name of the book again.
class AddressBookNameIndex
{
public:
    enum class Part { LastName, FirstName, Organization };

    explicit AddressBookNameIndex(std::shared_ptr<const AddressBookSnapshot> book);

    // Indexes into the book's people whose part begins with the folded prefix,
    // in the order of the folded part; at most `limit` (0: all).
    QList<qsizetype> peopleWithPrefix(Part part, const QString &foldedPrefix, qsizetype limit = 0) const;

    const std::shared_ptr<const AddressBookSnapshot> &book() const { return m_book; }

    // The same for the book's current snapshot through a small cache of
    // indexes, built on the first search after a change. Safe from any thread.
    static std::shared_ptr<const AddressBookNameIndex> forSnapshot(std::shared_ptr<const AddressBookSnapshot> book);

    // Lower case without accents: "Müller" and "MULLER" both give "muller".
    static QString folded(const QString &text);

private:
    struct Entry
    {
        QString key;
        qsizetype person;
    };

    std::shared_ptr<const AddressBookSnapshot> m_book;
    std::vector<Entry> m_entries[3];
};
