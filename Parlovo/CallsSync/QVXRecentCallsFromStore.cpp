/*
 * Asks the synchronisation for as many calls as the setting allows and turns each into a map under
 * the QVXRecentCall keys. The list is built afresh on every request, so a changed setting counts
 * at once.
 */
#include "Parlovo/CallsSync/QVXRecentCallsFromStore.h"

#include "Parlovo/CallManager/QVXCallManagerKeys.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

namespace {

constexpr qint64 mostRecentCalls = 1000;

} // namespace

QVXRecentCallsFromStore::QVXRecentCallsFromStore(QVXCallsListSynchronisation &calls)
    : m_calls(&calls)
{
}

int QVXRecentCallsFromStore::recentCount()
{
    QVariant count = UserDefaults::standard()->value(QVXCallsListRecentCount);
    // An unset key takes the registered default.
    if (!count.isValid())
        count = QVXFritzCallManager::registeredDefaults().value(QVXCallsListRecentCount);
    // Clamped in 64 bits before the cast: -5 gives 0, 5000 gives 1000, and text that is no number
    // gives 0.
    return static_cast<int>(std::clamp<qint64>(count.toLongLong(), 0, mostRecentCalls));
}

QVariantList QVXRecentCallsFromStore::recentCalls() const
{
    QVariantList calls;
    if (!m_calls)
        return calls;
    for (const CallsListEntry &entry : m_calls->recentCalls(recentCount())) {
        const QString name = entry.name();
        QVariantMap call{{QVXRecentCallRemotePhoneNumberKey, entry.remotePhoneNumber()},
                         {QVXRecentCallNameKey, name.isEmpty() ? entry.area() : name},
                         {QVXRecentCallNameIsAreaKey, name.isEmpty() && !entry.area().isEmpty()},
                         {QVXRecentCallDateKey, entry.date()},
                         {QVXRecentCallTypeKey, entry.type().toInt()}};
        // The key is left out, not stored empty, when the call has no address-book person.
        if (!entry.addressbookURI().isEmpty())
            call.insert(QVXRecentCallAddressBookURIKey, entry.addressbookURI());
        calls.append(call);
    }
    return calls;
}
