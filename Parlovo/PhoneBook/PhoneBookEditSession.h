#pragma once

#include "Platform/AddressBook/AddressBookPerson.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// One entry being edited. The edits go into a copy of the entry, never into
// the entry the box model holds, so nothing changes until a validated copy is
// written, and giving up leaves everything as it was. What the editor knows
// about the edit (a newly added entry, the phone book it goes to, the
// address-book people and numbers that match) lives here beside the copy,
// never in the entry that is written.
class PhoneBookEditSession
{
public:
    // An entry of the box; `bookIdValue` its TR-064 phone book, none for the classic one.
    static PhoneBookEditSession forExisting(const QVariantMap &entry, std::optional<int> bookIdValue);
    // An entry just added, not yet in any phone book.
    static PhoneBookEditSession forNew(const QVariantMap &entry, std::optional<int> bookIdValue);

    const QVariantMap &copy() const { return m_copy; }
    // The entry as it was when editing began; the copy of a new entry has none.
    const std::optional<QVariantMap> &original() const { return m_original; }
    bool isJustCreated() const { return !m_original.has_value(); }
    // An existing entry whose copy holds exactly what it held.
    bool isUnchanged() const { return m_original && *m_original == m_copy; }
    quint64 uid() const;

    // A value by key path: "name", "important", "<slot>.<key>".
    QVariant value(const QString &keyPath) const;
    // Sets a value of the copy; false when it held that value already.
    bool setValue(const QString &keyPath, const QVariant &value);

    // The TR-064 phone book the entry belongs to (for a new entry: the one chosen).
    std::optional<int> bookIdValue() const { return m_bookIdValue; }
    void setBookIdValue(std::optional<int> idValue) { m_bookIdValue = idValue; }

    // The address-book people matching the copy, and the numbers of the one
    // person when exactly one matches (ABPersonQVX::phoneNumbers records).
    const QList<AddressBookPerson> &lookupPersons() const { return m_lookupPersons; }
    const QVariantList &lookupNumbers() const { return m_lookupNumbers; }
    void setLookupPersons(QList<AddressBookPerson> persons);

private:
    PhoneBookEditSession(QVariantMap copy, std::optional<QVariantMap> original, std::optional<int> bookIdValue);

    QVariantMap m_copy;
    std::optional<QVariantMap> m_original;
    std::optional<int> m_bookIdValue;
    QList<AddressBookPerson> m_lookupPersons;
    QVariantList m_lookupNumbers;
};
