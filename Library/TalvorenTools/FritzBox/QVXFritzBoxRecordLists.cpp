/*
 * Keeps the lists read from the box, such as ports, lines, answering machines and phone books, in
 * a state shared under one mutex. The setters written out here do nothing once the box is stale.
 * Where a change is announced, the new value is stored under the lock and the signal follows after
 * its release.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"

QVariantList QVXFritzBox::availablePhonePorts() const
{
    return read(&State::ports);
}

void QVXFritzBox::setAvailablePhonePorts(const QVariantList &ports)
{
    {
        QMutexLocker lock(&m_mutex);
        // isSharedWith asks whether both lists use the same storage, not whether they are equal:
        // cheap under the lock, but an equal list built separately is stored and announced again.
        if (isStaleLocked() || m_state->ports.isSharedWith(ports))
            return;
        m_state->ports = ports;
    }
    // Emitted outside the locked block, because a directly connected slot may call a getter that
    // takes the mutex itself.
    emit availablePhonePortsChanged(ports);
    postRecordsFound(QVXFritzBoxPortsFoundNotification, QVXFritzBoxPortsArrayKey, ports);
}

QVariantList QVXFritzBox::availableMSN() const
{
    return read(&State::lines);
}

void QVXFritzBox::setAvailableMSN(const QVariantList &lines)
{
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->lines.isSharedWith(lines))
            return;
        m_state->lines = lines;
    }
    emit availableMSNChanged(lines);
    postRecordsFound(QVXFritzBoxMSNFoundNotification, QVXFritzBoxMSNArrayKey, lines);
}

// The state holds the delegate weakly. The local shared pointer keeps it alive during the call,
// which happens without the mutex; if the delegate is gone, nothing is posted.
void QVXFritzBox::postRecordsFound(const QString &name, const QString &key, const QVariantList &records)
{
    std::shared_ptr<QVXFritzBoxDelegate> delegate;
    {
        QMutexLocker lock(&m_mutex);
        delegate = m_state->delegate.lock();
    }
    if (delegate)
        delegate->postDistributedNotification(name, {{key, records}});
}

QVariantList QVXFritzBox::availableTAM() const
{
    return read(&State::answeringMachines);
}

void QVXFritzBox::setAvailableTAM(const QVariantList &answeringMachines)
{
    StorageFacts before;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->answeringMachines.isSharedWith(answeringMachines))
            return;
        // Has to be taken before the new list is stored, as emitStorageChanges needs the facts
        // from before the change.
        before = storageFactsLocked();
        m_state->answeringMachines = answeringMachines;
    }
    emit availableTAMChanged(answeringMachines);
    emitStorageChanges(before);
}

std::optional<QVariantList> QVXFritzBox::availablePhonebooks() const
{
    return read(&State::phoneBooks);
}

void QVXFritzBox::setAvailablePhonebooks(const std::optional<QVariantList> &phoneBooks)
{
    {
        QMutexLocker lock(&m_mutex);
        // Compared by content here. An absent value differs from an empty list, so going from one
        // to the other is announced.
        if (isStaleLocked() || m_state->phoneBooks == phoneBooks)
            return;
        m_state->phoneBooks = phoneBooks;
    }
    emit availablePhonebooksChanged();
}

QMap<QString, QVariantList> QVXFritzBox::tr064Phonebook() const
{
    return read(&State::tr064Phonebook);
}

// Replaces the map without comparing and without a signal.
void QVXFritzBox::setTr064Phonebook(const QMap<QString, QVariantList> &phoneBooks)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->tr064Phonebook = phoneBooks;
}

QVariantList QVXFritzBox::phoneBook() const
{
    return read(&State::phoneBook);
}

int QVXFritzBox::countOfPhoneBook() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_state->phoneBook.size());
}

// The count may have changed since the caller asked for it, as each call locks on its own; an
// index out of range therefore gives an empty map.
QVariantMap QVXFritzBox::objectInPhoneBookAtIndex(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_state->phoneBook.size())
        return {};
    return m_state->phoneBook.at(index).toMap();
}

void QVXFritzBox::insertObjectInPhoneBookAtIndex(const QVariantMap &entry, int index)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    // An index out of range is moved to the nearest end: in a list of 4, -3 inserts at 0 and 10
    // appends at 4. Removing and replacing ignore such an index instead.
    m_state->phoneBook.insert(std::clamp<qsizetype>(index, 0, m_state->phoneBook.size()), entry);
}

void QVXFritzBox::removeObjectFromPhoneBookAtIndex(int index)
{
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked() && index >= 0 && index < m_state->phoneBook.size())
        m_state->phoneBook.removeAt(index);
}

void QVXFritzBox::replaceObjectInPhoneBookAtIndex(int index, const QVariantMap &entry)
{
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked() && index >= 0 && index < m_state->phoneBook.size())
        m_state->phoneBook[index] = entry;
}

QVariantList QVXFritzBox::phoneBookItemsNotYetCreatedInBox() const
{
    return read(&State::notYetCreated);
}

// Replaces the whole list. Reading it, adding an entry and setting it again are separate calls, so
// callers on several threads need their own order.
void QVXFritzBox::setPhoneBookItemsNotYetCreatedInBox(const QVariantList &entries)
{
    write(&State::notYetCreated, entries);
}

QVariantList QVXFritzBox::phoneBookItemsNotYetDeletedInBox() const
{
    return read(&State::notYetDeleted);
}

void QVXFritzBox::setPhoneBookItemsNotYetDeletedInBox(const QVariantList &entries)
{
    write(&State::notYetDeleted, entries);
}

bool QVXFritzBox::phoneBookLoadScheduled() const
{
    return read(&State::phoneBookLoadScheduled);
}

void QVXFritzBox::setPhoneBookLoadScheduled(bool scheduled)
{
    write(&State::phoneBookLoadScheduled, scheduled);
}

