#pragma once

#include "Parlovo/CallManager/QVXRecentCallsSource.h"

#include <QPointer>

class QVXCallsListSynchronisation;

// The call manager's recent calls, from the calls the store keeps: the newest
// calls with distinct numbers, as many as QVXCallsListRecentCount says. Offers
// nothing once the synchronisation has ended. Main thread.
class QVXRecentCallsFromStore final : public QVXRecentCallsSource
{
public:
    explicit QVXRecentCallsFromStore(QVXCallsListSynchronisation &calls);

    // Each call with its number, its name (the person's, or else the area of the
    // number, marked as such), its address-book person, date and type.
    QVariantList recentCalls() const override;

    // The count of the setting, within 0 to 1000.
    static int recentCount();

private:
    QPointer<QVXCallsListSynchronisation> m_calls;
};
