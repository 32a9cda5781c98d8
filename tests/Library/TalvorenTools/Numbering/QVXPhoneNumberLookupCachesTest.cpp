/*
 * Exercises the timed cleaning of the lookup caches reached through a numbering, on a clock that
 * is moved by hand. The fixture installs one ManualClock for the length of a test, so entry dates,
 * timer and expiry share the same time. startCacheCleaning() only queues the start: the timer
 * exists once events have been processed, and both tests depend on that gap.
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include "tests/support/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class QVXPhoneNumberLookupCachesTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::install(clock); }
    void TearDown() override { Clock::install(nullptr); }

    QVariantMap entryMadeAgo(std::chrono::seconds age) const
    {
        // The date lies the given age before the manual clock's present, so an entry grows older
        // as the clock advances.
        return {{QVXPhoneNumberLookupDateKey, clock->now().addSecs(-age.count())}};
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

} // namespace

TEST_F(QVXPhoneNumberLookupCachesTest, CleaningTimerDropsEntriesPastTheirLifetime)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                            QStringLiteral("30"));
    numbering->startCacheCleaning();
    EXPECT_EQ(numbering->cacheCleaningTimer(), nullptr); // scheduled on the main thread, not yet there
    QCoreApplication::processEvents();
    ASSERT_NE(numbering->cacheCleaningTimer(), nullptr);
    EXPECT_EQ(numbering->cacheCleaningTimer()->interval(), 600s);

    QVXPhoneNumberLookupCaches &caches = numbering->lookupCaches();
    {
        QMutexLocker locker(&caches.lock());
        caches.addressBookLookupCache().insert(QStringLiteral("+491"), entryMadeAgo(0s));
        caches.addressBookLookupCache().insert(QStringLiteral("+492"), entryMadeAgo(100s));
        caches.directoryLookupCache().insert(QStringLiteral("+491"), entryMadeAgo(0s));
        // After the 600 s advance this entry is exactly 86400 s old and must go, while the
        // directory's +491, then 600 s old, stays. The same 600 s is already too old for the
        // address book, so both of its entries disappear.
        caches.directoryLookupCache().insert(QStringLiteral("+493"), entryMadeAgo(86400s - 600s));
    }
    clock->advance(600s);
    {
        QMutexLocker locker(&caches.lock());
        EXPECT_EQ(caches.addressBookLookupCache().keys(), QStringList{});
        EXPECT_EQ(caches.directoryLookupCache().keys(), QStringList{QStringLiteral("+491")});
    }
    // Starting again replaces the timer instead of adding one.
    numbering->startCacheCleaning();
    QCoreApplication::processEvents();
    EXPECT_EQ(clock->nextFireIn(), std::optional<std::chrono::milliseconds>(600s));
}

TEST_F(QVXPhoneNumberLookupCachesTest, NumberingGoneBeforeTheTimerStarts)
{
    auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), {});
    numbering->startCacheCleaning();
    // Drops the test's reference while the start is still queued; processing events afterwards
    // must leave no timer scheduled.
    numbering.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(clock->nextFireIn().has_value());
}
