#pragma once

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/AddressBook/AddressBook.h"

#include <QHash>
#include <QList>

#include <memory>

// The people of one address-book snapshot by the normalised form of their
// numbers under one numbering's rules, so that finding the owner of a number
// does not normalise every number of the book again.
class AddressBookPhoneIndex
{
public:
    AddressBookPhoneIndex(std::shared_ptr<const AddressBookSnapshot> book, const QVXTelephoneNumbering &numbering);

    // People one of whose numbers normalises like `number`, in the book's order.
    QList<AddressBookPerson> peopleMatching(const QString &number, const QVXTelephoneNumbering &numbering) const;

    const AddressBookSnapshot *book() const { return m_book.get(); }

    // The same through a small cache of indexes: built on the first search
    // after the book or the numbering's rules change. Safe from any thread.
    static QList<AddressBookPerson> peopleMatchingPhoneNumber(const AddressBook &book, const QString &number,
                                                              const QVXTelephoneNumbering &numbering);

private:
    std::shared_ptr<const AddressBookSnapshot> m_book;
    QHash<QString, QList<qsizetype>> m_peopleByNumber;
};
