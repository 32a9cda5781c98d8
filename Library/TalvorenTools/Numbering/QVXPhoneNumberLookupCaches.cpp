/*
 * Ages out stale lookup results and manages the life of the timer that triggers this. Cleaning
 * holds one lock over both caches, while replacing or destroying the timer takes no lock and
 * depends on the main thread instead.
 */
#include "Library/TalvorenTools/Numbering/QVXPhoneNumberLookupCaches.h"

#include <QCoreApplication>
#include <QThread>

namespace {

void removeEntriesOlderThan(QHash<QString, QVariantMap> &cache, const QDateTime &now, std::chrono::seconds lifetime)
{
    for (auto entry = cache.begin(); entry != cache.end();) {
        // A missing or unreadable date gives an invalid QDateTime, and such an entry goes too.
        // With a lifetime of 600, an entry 600 s old is dropped and one 599 s old stays.
        const QDateTime made = entry.value().value(QVXPhoneNumberLookupDateKey).toDateTime();
        if (!made.isValid() || made.secsTo(now) >= lifetime.count())
            entry = cache.erase(entry);
        else
            ++entry;
    }
}

} // namespace

QVXPhoneNumberLookupCaches::~QVXPhoneNumberLookupCaches()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // A Qt timer must die on its own thread; the numbering may go away on any thread.
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        // Shared ownership makes the lambda copyable; the queued call then releases the timer on
        // the application's thread.
        std::shared_ptr<ClockTimer> timer(m_timer.release());
        QMetaObject::invokeMethod(application, [timer]() mutable { timer.reset(); }, Qt::QueuedConnection);
    }
}

void QVXPhoneNumberLookupCaches::cleanCaches(const QDateTime &now)
{
    QMutexLocker locker(&m_lock);
    removeEntriesOlderThan(m_directory, now, DirectoryLifetime);
    removeEntriesOlderThan(m_addressBook, now, AddressBookLifetime);
}

void QVXPhoneNumberLookupCaches::setCacheCleaningTimer(std::unique_ptr<ClockTimer> timer)
{
    if (m_timer)
        m_timer->stop();
    m_timer = std::move(timer);
}
