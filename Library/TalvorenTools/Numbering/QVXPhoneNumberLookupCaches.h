#pragma once

#include "Platform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>

// When a cached lookup result was made.
inline const QString QVXPhoneNumberLookupDateKey = QStringLiteral("lookupDate");

// The reverse lookup's two caches of one numbering, keyed by normalised number,
// with the timer that cleans them. One lock guards both caches; take it for
// every read and write, and never hold it across a search or a request.
class QVXPhoneNumberLookupCaches
{
public:
    static constexpr std::chrono::seconds AddressBookLifetime{600};
    static constexpr std::chrono::seconds DirectoryLifetime{86400};
    static constexpr std::chrono::seconds CleaningInterval{600};

    QVXPhoneNumberLookupCaches() = default;
    ~QVXPhoneNumberLookupCaches();
    QVXPhoneNumberLookupCaches(const QVXPhoneNumberLookupCaches &) = delete;
    QVXPhoneNumberLookupCaches &operator=(const QVXPhoneNumberLookupCaches &) = delete;

    QMutex &lock() { return m_lock; }
    // Under lock() only.
    QHash<QString, QVariantMap> &addressBookLookupCache() { return m_addressBook; }
    QHash<QString, QVariantMap> &directoryLookupCache() { return m_directory; }

    // Drops address-book entries 600 s old or older and directory entries 86400 s old or older.
    void cleanCaches(const QDateTime &now);

    // The cleaning timer lives on the main thread; these are for that thread.
    ClockTimer *cacheCleaningTimer() const { return m_timer.get(); }
    // Stops and replaces the timer in force.
    void setCacheCleaningTimer(std::unique_ptr<ClockTimer> timer);

private:
    QMutex m_lock;
    QHash<QString, QVariantMap> m_addressBook;
    QHash<QString, QVariantMap> m_directory;
    std::unique_ptr<ClockTimer> m_timer;
};
