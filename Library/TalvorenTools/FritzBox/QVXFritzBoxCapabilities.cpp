/*
 * Reads and writes the box's capability flags, which live in the shared state behind m_mutex. Fax
 * and answering-machine support are not stored: they are worked out from three storage flags and
 * the list of answering machines. Writers of those three flags therefore go through
 * writeStorageFact, which compares the derived facts before and after and signals only real
 * changes.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"

QVXFritzBoxCapabilities QVXFritzBox::capabilities() const
{
    return read(&State::capabilities);
}

// The caller must hold m_mutex; nothing is locked here.
QVXFritzBox::StorageFacts QVXFritzBox::storageFactsLocked() const
{
    const State &s = *m_state;
    StorageFacts facts;
    // With access enabled, storage analysed and dontUseStorage false, fax is true. Tam also needs
    // an answering machine, so an empty list gives fax without tam.
    facts.fax = !s.capabilities.dontUseStorage && s.capabilities.storageAccessEnabled && s.capabilities.storageAnalyzed;
    facts.tam = facts.fax && !s.answeringMachines.isEmpty();
    return facts;
}

void QVXFritzBox::writeStorageFact(bool QVXFritzBoxCapabilities::*field, bool value)
{
    StorageFacts before;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        // Taken under the same lock as the write, so no other thread's change can slip in between
        // the two.
        before = storageFactsLocked();
        m_state->capabilities.*field = value;
    }
    emitStorageChanges(before);
}

void QVXFritzBox::emitStorageChanges(const StorageFacts &before)
{
    // The state is read under a fresh lock that is released before the signals, so a directly
    // connected slot can call supportsFax or supportsTam. Setting dontUseStorage on a box that had
    // both sends false twice, once for each signal.
    StorageFacts after;
    {
        QMutexLocker lock(&m_mutex);
        after = storageFactsLocked();
    }
    if (after.fax != before.fax)
        emit supportsFaxChanged(after.fax);
    if (after.tam != before.tam)
        emit supportsTamChanged(after.tam);
}

bool QVXFritzBox::usePSTN() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::usePSTN);
}

void QVXFritzBox::setUsePSTN(bool use)
{
    write(&State::capabilities, &QVXFritzBoxCapabilities::usePSTN, use);
}

bool QVXFritzBox::usePOTS() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::usePOTS);
}

void QVXFritzBox::setUsePOTS(bool use)
{
    write(&State::capabilities, &QVXFritzBoxCapabilities::usePOTS, use);
}

bool QVXFritzBox::storageAccessEnabled() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::storageAccessEnabled);
}

void QVXFritzBox::setStorageAccessEnabled(bool enabled)
{
    writeStorageFact(&QVXFritzBoxCapabilities::storageAccessEnabled, enabled);
}

bool QVXFritzBox::storageAnalyzed() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::storageAnalyzed);
}

void QVXFritzBox::setStorageAnalyzed(bool analyzed)
{
    // writeStorageFact also drops stale writes but does not report it, so without this test a
    // replaced box's run would still emit the signal below.
    if (!isCurrentRun())
        return;
    writeStorageFact(&QVXFritzBoxCapabilities::storageAnalyzed, analyzed);
    emit storagePasswordChanged();
}

bool QVXFritzBox::hasStoragePassword() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::hasStoragePassword);
}

void QVXFritzBox::setHasStoragePassword(bool has)
{
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        m_state->capabilities.hasStoragePassword = has;
    }
    // Emitted outside the lock, and also when the value was the same before.
    emit storagePasswordChanged();
}

bool QVXFritzBox::dontUseStorage() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::dontUseStorage);
}

void QVXFritzBox::setDontUseStorage(bool dontUse)
{
    writeStorageFact(&QVXFritzBoxCapabilities::dontUseStorage, dontUse);
}

bool QVXFritzBox::supportsFax() const
{
    QMutexLocker lock(&m_mutex);
    return storageFactsLocked().fax;
}

bool QVXFritzBox::supportsTam() const
{
    QMutexLocker lock(&m_mutex);
    return storageFactsLocked().tam;
}

bool QVXFritzBox::isNewPhoneBookFormat() const
{
    return read(&State::capabilities, &QVXFritzBoxCapabilities::newPhoneBookFormat);
}

void QVXFritzBox::setNewPhoneBookFormat(bool threeNumbers)
{
    write(&State::capabilities, &QVXFritzBoxCapabilities::newPhoneBookFormat, threeNumbers);
}

