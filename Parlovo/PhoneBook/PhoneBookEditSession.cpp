/*
 * Reads and changes the working copy by key path: a path without a dot names a field of the entry,
 * one with a dot names a key inside a slot's map. Both factories start the copy from the given
 * entry, and whether an original is kept beside it tells an existing entry from a new one.
 */
#include "Parlovo/PhoneBook/PhoneBookEditSession.h"

#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"

PhoneBookEditSession::PhoneBookEditSession(QVariantMap copy, std::optional<QVariantMap> original,
                                           std::optional<int> bookIdValue)
    : m_copy(std::move(copy))
    , m_original(std::move(original))
    , m_bookIdValue(bookIdValue)
{
}

PhoneBookEditSession PhoneBookEditSession::forExisting(const QVariantMap &entry, std::optional<int> bookIdValue)
{
    return PhoneBookEditSession(entry, entry, bookIdValue);
}

PhoneBookEditSession PhoneBookEditSession::forNew(const QVariantMap &entry, std::optional<int> bookIdValue)
{
    return PhoneBookEditSession(entry, std::nullopt, bookIdValue);
}

quint64 PhoneBookEditSession::uid() const
{
    return QVXFritzBoxPhoneBookEntry::uid(m_copy);
}

QVariant PhoneBookEditSession::value(const QString &keyPath) const
{
    const qsizetype dot = keyPath.indexOf(u'.');
    if (dot < 0)
        return m_copy.value(keyPath);
    return m_copy.value(keyPath.left(dot)).toMap().value(keyPath.mid(dot + 1));
}

bool PhoneBookEditSession::setValue(const QString &keyPath, const QVariant &value)
{
    // A missing key reads as an invalid QVariant, so equality alone would skip storing an invalid
    // value under a new top-level key; the contains test lets that through.
    if (this->value(keyPath) == value && (keyPath.contains(u'.') || m_copy.contains(keyPath)))
        return false;
    const qsizetype dot = keyPath.indexOf(u'.');
    if (dot < 0) {
        m_copy.insert(keyPath, value);
        return true;
    }
    const QString slotName = keyPath.left(dot);
    // The slot comes out by value, so the change reaches the entry through the insert below.
    QVariantMap slot = m_copy.value(slotName).toMap();
    const QString key = keyPath.mid(dot + 1);
    // An empty value is as good as none: a slot stays as the box gave it.
    if (value.toString().isEmpty() && !slot.contains(key))
        return false;
    // Clearing a key the slot already has stores the empty value and keeps the key.
    slot.insert(key, value);
    m_copy.insert(slotName, slot);
    return true;
}

void PhoneBookEditSession::setLookupPersons(QList<AddressBookPerson> persons)
{
    m_lookupPersons = std::move(persons);
    // With no match or several, the numbers are emptied, so none stay from an earlier person.
    m_lookupNumbers = m_lookupPersons.size() == 1 ? ABPersonQVX::phoneNumbers(m_lookupPersons.first()) : QVariantList();
}
