// Lookups against a folder of cards and the simulated directory.
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/AddressBook/AddressBookLabels.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/directory/DirectoryService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace Lookup = QVXTelephoneNumberingLookup;

namespace {

const QString AnnaWork = QStringLiteral("030 1234567");
// With the numbering set to DE and area 30, the national 030 1234567 loses its leading 0 and gains
// +49, giving +49301234567.
const QString AnnaNormalized = QStringLiteral("+49301234567");
const QString Bakery = QStringLiteral("0309876543");

// Installs a manual clock, simulated network services and a folder of cards in places the lookups
// reach globally. SetUp puts them there and TearDown takes them out again, so a test must not
// leave lookups running beyond its end.
class PhoneNumberLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock goes in before any lookup runs, so the dates stored with cached answers come
        // from it and a test can age them with advance().
        Clock::install(clock);
        // A failed ASSERT here ends SetUp and keeps the test body from running, but TearDown still
        // runs.
        ASSERT_TRUE(network.startNetworkServices().ok());
        network.applyToNetworkTargets();
        directory = network.networkService<DirectoryService>();
        ASSERT_NE(directory, nullptr);
        directory->applyToNetworkTargets();
        // The lookups get a plain pointer to a member of the fixture, so it has to be withdrawn
        // before the fixture is destroyed.
        Lookup::setAddressBook(&book);
    }

    void TearDown() override
    {
        // Waiting comes first: a worker still searching would otherwise lose the address book and
        // the clock in the middle of a lookup.
        Lookup::lookupQueue().waitForDone();
        Lookup::setAddressBook(nullptr);
        Clock::install(nullptr);
    }

    // Tests compare this count before and after a lookup to tell an answer from the cache from one
    // fetched over the network.
    qsizetype directoryRequests() const { return directory->receivedRequests().size(); }

    TemporaryEnvironment environment;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeBoxNetwork network;
    // Points at the service obtained from network; the fixture does not delete it.
    DirectoryService *directory = nullptr;
    AddressBook book{QStringLiteral(PARLOVO_VCARD_FIXTURES)};
    // Country and area decide how a number written without them is read. The caches are reached
    // through this object too, which is why the cache calls take it as their argument.
    std::shared_ptr<QVXTelephoneNumbering> numbering
        = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
};

// Records what a lookup hands back, on whichever thread it arrives.
class RecordingDelegate final : public QVXPhoneNumberLookupDelegate
{
public:
    // One delivery. An empty result stands for a number that could not be decomposed, which
    // differs from a result that merely has no name in it.
    struct Call
    {
        std::optional<QVariantMap> result;
        std::shared_ptr<void> context;
        // Kept for comparison with the main thread and not dereferenced, since a pool thread may
        // have ended by then.
        QThread *thread;
    };

    void numberLookupFoundResult(const std::optional<QVariantMap> &result, const std::shared_ptr<void> &context) override
    {
        QMutexLocker locker(&m_mutex);
        m_calls.append({result, context, QThread::currentThread()});
        // Released after the append, so whoever acquires the permit finds the call already in the
        // list.
        m_arrived.release();
    }

    // Waits up to ten seconds for all the calls together and uses up their permits, so a second
    // wait would count further calls, not the ones already seen.
    bool waitForCalls(int count) { return m_arrived.tryAcquire(count, 10000); }
    QList<Call> calls() const
    {
        // Returns a copy made under the lock, so the test can walk through it while workers still
        // append.
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

private:
    // Mutable because the const calls() has to lock it as well.
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QSemaphore m_arrived;
};

} // namespace

TEST_F(PhoneNumberLookupTest, AddressBookHitWithLabelPictureAndCache)
{
    const std::optional<QVariantMap> hit = Lookup::lookupNumber(*numbering, AnnaWork);
    ASSERT_TRUE(hit);
    // The expected name, picture and identifier are taken from the card itself, so they follow the
    // fixture folder instead of being repeated here.
    const std::optional<AddressBookPerson> anna = book.personWithUniqueId(QStringLiteral("6c1c0d4e-anna-muster"));
    ASSERT_TRUE(anna);
    EXPECT_TRUE(hit->value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool());
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupNameKey).toString(), ABPersonQVX::displayName(*anna));
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupPhoneNumberLabelKey).toString(), QVXABWorkLabel);
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey).toString(),
              AddressBookLabels::localizedLabel(QVXABWorkLabel));
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupImageDataKey).toByteArray(), anna->imageData);
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupABRecordUUIDArrayKey).toStringList(),
              QStringList{QStringLiteral("6c1c0d4e-anna-muster")});
    const QVariantList matches = hit->value(QVXPhoneNumberLookupAddressBookMatchesArrayKey).toList();
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.first().value<AddressBookPerson>().uniqueId, anna->uniqueId);
    // The decomposition stays part of the result.
    EXPECT_EQ(hit->value(QVXTelephoneNumberingNormalizedPhoneNumberKey).toString(), AnnaNormalized);
    EXPECT_EQ(hit->value(QVXTelephoneNumberingAreaKey).toString(), QStringLiteral("Berlin"));
    // A hit in the address book ends the lookup before the directory is asked.
    EXPECT_EQ(directoryRequests(), 0);

    // The first cache entry starts the cleaning timer on the main thread.
    QCoreApplication::processEvents();
    ASSERT_NE(numbering->cacheCleaningTimer(), nullptr);
    EXPECT_TRUE(numbering->cacheCleaningTimer()->isActive());

    // Within 600 s the cache answers, with the date it was made; then the book is searched again.
    const QDateTime made = hit->value(QVXPhoneNumberLookupDateKey).toDateTime();
    // One second short of the limit. The number is also written differently, +49 30 1234567
    // instead of 030 1234567, so the hit shows that both spellings share one cache entry.
    clock->advance(599s);
    EXPECT_EQ(Lookup::addressBookLookupNumber(*numbering, QStringLiteral("+49 30 1234567"))
                  ->value(QVXPhoneNumberLookupDateKey)
                  .toDateTime(),
              made);
    // The entry is now exactly 600 s old, which already counts as expired; the new search stamps
    // its result with the current time.
    clock->advance(1s);
    EXPECT_EQ(Lookup::addressBookLookupNumber(*numbering, AnnaWork)->value(QVXPhoneNumberLookupDateKey).toDateTime(),
              clock->now());
}

TEST_F(PhoneNumberLookupTest, DirectoryHitsAndMissesAreCachedForADay)
{
    // No card has this number, so the lookup goes on to the directory.
    const std::optional<QVariantMap> hit = Lookup::lookupNumber(*numbering, Bakery);
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool());
    EXPECT_TRUE(hit->value(QVXPhoneNumberLookupIsDirectoryLookupKey).toBool());
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupNameKey).toString(), QStringLiteral("Bäckerei Müller & Söhne"));
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupStreetKey).toString(), QStringLiteral("Hauptstraße 1"));
    // The found number keeps the directory's spacing, while the decomposition below it has the
    // digits alone.
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupFoundNumberKey).toString(), QStringLiteral("030 9876543"));
    EXPECT_EQ(hit->value(QVXTelephoneNumberingNationalPhoneNumberKey).toString(), Bakery);
    EXPECT_EQ(hit->value(QVXTelephoneNumberingAreaCodeKey).toString(), QStringLiteral("30"));
    EXPECT_EQ(hit->value(QVXTelephoneNumberingSubscriberNumberKey).toString(), QStringLiteral("9876543"));
    ASSERT_EQ(directoryRequests(), 1);
    // The directory is asked with the national form, 0309876543, not with the +49 form used as the
    // cache key.
    EXPECT_EQ(directory->receivedRequests().first().rawQuery, QByteArray("qs=0309876543&po=r"));

    const QString nobody = QStringLiteral("089 1111111");
    const std::optional<QVariantMap> miss = Lookup::lookupNumber(*numbering, nobody);
    // A miss is still a result: it carries the decomposition, here the area for 089, and is
    // recognised by the absent name key.
    ASSERT_TRUE(miss);
    EXPECT_FALSE(miss->contains(QVXPhoneNumberLookupNameKey));
    EXPECT_EQ(miss->value(QVXTelephoneNumberingAreaKey).toString(), QStringLiteral("München"));
    EXPECT_EQ(directoryRequests(), 2);

    // At 86399 s both the hit and the miss are still answered from the cache, so the request count
    // stays at 2.
    clock->advance(86399s);
    EXPECT_EQ(Lookup::directoryLookupNumber(*numbering, Bakery)->value(QVXPhoneNumberLookupNameKey).toString(),
              QStringLiteral("Bäckerei Müller & Söhne"));
    EXPECT_FALSE(Lookup::directoryLookupNumber(*numbering, nobody)->contains(QVXPhoneNumberLookupNameKey));
    EXPECT_EQ(directoryRequests(), 2);
    EXPECT_EQ(Lookup::directoryLookupCache(*numbering).size(), 2);

    // At 86400 s the entries are expired. Asking for the missing number again causes the third
    // request and renews its entry; the bakery is deliberately not asked.
    clock->advance(1s);
    Lookup::directoryLookupNumber(*numbering, nobody);
    EXPECT_EQ(directoryRequests(), 3);
    // The cleaning drops what is a day old.
    Lookup::cleanCaches(*numbering);
    // The renewed miss is 0 s old and stays, under its normalized number; the bakery's entry is a
    // full day old and goes.
    EXPECT_EQ(Lookup::directoryLookupCache(*numbering).keys(), QStringList{QStringLiteral("+49891111111")});
}

// A failed query looks like a miss to the caller, a result without a name. The difference shows in
// the empty cache and in the next lookup asking again.
TEST_F(PhoneNumberLookupTest, FailedDirectoryQueriesAreNotRemembered)
{
    const DirectoryService::Mode failures[] = {DirectoryService::Mode::ServerError, DirectoryService::Mode::Malformed,
                                               DirectoryService::Mode::Refused};
    for (const DirectoryService::Mode mode : failures) {
        directory->setMode(mode);
        // Taken anew in each round: exactly one more request proves that the previous failure did
        // not answer for this one and that the failing query is not retried.
        const qsizetype before = directoryRequests();
        const std::optional<QVariantMap> answer = Lookup::directoryLookupNumber(*numbering, Bakery);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->contains(QVXPhoneNumberLookupNameKey));
        EXPECT_TRUE(Lookup::directoryLookupCache(*numbering).isEmpty());
        EXPECT_EQ(directoryRequests(), before + 1);
    }
    directory->setMode(DirectoryService::Mode::Normal);
    // The same number is found at once, without moving the clock, because no failure was stored
    // for it.
    EXPECT_TRUE(Lookup::directoryLookupNumber(*numbering, Bakery)->contains(QVXPhoneNumberLookupNameKey));
}

TEST_F(PhoneNumberLookupTest, DirectoryUnreachableIsNotAMiss)
{
    // Replaces the address set up by the fixture with port 1, where no answer is expected, so the
    // query fails before any reply arrives.
    NetworkTargets::setDirectoryUrl(QStringLiteral("XML"), QStringLiteral("http://%1:1/index.php/")
                                                               .arg(network.networkAddress().toString()));
    const std::optional<QVariantMap> answer = Lookup::directoryLookupNumber(*numbering, Bakery);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->contains(QVXPhoneNumberLookupNameKey));
    EXPECT_TRUE(Lookup::directoryLookupCache(*numbering).isEmpty());
}

TEST_F(PhoneNumberLookupTest, PagesOfOtherCountries)
{
    const std::optional<QVariantMap> person = Lookup::directoryLookupNumber(*numbering, QStringLiteral("+43 1 5551234"));
    ASSERT_TRUE(person);
    EXPECT_EQ(person->value(QVXPhoneNumberLookupNameKey).toString(), QStringLiteral("Gasthaus Grün & Co"));
    EXPECT_EQ(person->value(QVXPhoneNumberLookupStreetKey).toString(), QStringLiteral("Ringstraße 5"));
    EXPECT_EQ(person->value(QVXPhoneNumberLookupPostalCodeKey).toString(), QStringLiteral("1010"));
    EXPECT_EQ(person->value(QVXPhoneNumberLookupCityKey).toString(), QStringLiteral("Wien"));
    EXPECT_TRUE(person->value(QVXPhoneNumberLookupIsDirectoryLookupKey).toBool());
    ASSERT_FALSE(directory->receivedRequests().isEmpty());
    // This service wants the number in parts: +43 1 5551234 is sent as area 1 and number 5551234,
    // without the country code.
    EXPECT_EQ(directory->receivedRequests().last().rawQuery, QByteArray("area=1&number=5551234"));

    // The second pattern set: a company page.
    const std::optional<QVariantMap> company
        = Lookup::directoryLookupNumber(*numbering, QStringLiteral("0043 316 987654"));
    // The 0043 spelling is read like +43, so it reaches the same country's service.
    ASSERT_TRUE(company);
    EXPECT_EQ(company->value(QVXPhoneNumberLookupNameKey).toString(), QStringLiteral("Holzbau Steirer GmbH"));
    EXPECT_EQ(company->value(QVXPhoneNumberLookupCityKey).toString(), QStringLiteral("Graz"));
    // A field the page does not supply is left out of the result, not stored as an empty string.
    EXPECT_FALSE(company->contains(QVXPhoneNumberLookupStreetKey));

    // No entry: a page without a match is a miss, remembered like any answer.
    EXPECT_FALSE(Lookup::directoryLookupNumber(*numbering, QStringLiteral("+43 1 9999999"))
                     ->contains(QVXPhoneNumberLookupNameKey));
    // The person, the company and the miss each have an entry.
    EXPECT_EQ(Lookup::directoryLookupCache(*numbering).size(), 3);

    // A country without services asks no one.
    const qsizetype before = directoryRequests();
    const std::optional<QVariantMap> american = Lookup::directoryLookupNumber(*numbering, QStringLiteral("+1 212 5550100"));
    ASSERT_TRUE(american);
    EXPECT_FALSE(american->contains(QVXPhoneNumberLookupNameKey));
    EXPECT_EQ(directoryRequests(), before);
}

// Suppression yields an ordinary miss, and that miss is cached. Switching the directory back on
// therefore shows no effect for this number until a day has passed.
TEST_F(PhoneNumberLookupTest, SuppressedDirectoryStaysAMissUntilItExpires)
{
    UserDefaults::standard()->setValue(QVXPhoneNumberLookupSuppressDirectoryLookupKey, true);
    EXPECT_FALSE(Lookup::directoryLookupNumber(*numbering, Bakery)->contains(QVXPhoneNumberLookupNameKey));
    EXPECT_EQ(directoryRequests(), 0);
    UserDefaults::standard()->setValue(QVXPhoneNumberLookupSuppressDirectoryLookupKey, false);
    EXPECT_FALSE(Lookup::directoryLookupNumber(*numbering, Bakery)->contains(QVXPhoneNumberLookupNameKey));
    clock->advance(86400s);
    EXPECT_TRUE(Lookup::directoryLookupNumber(*numbering, Bakery)->contains(QVXPhoneNumberLookupNameKey));
    // The single request belongs to the last lookup, so the second one was answered by the stored
    // miss.
    EXPECT_EQ(directoryRequests(), 1);
}

TEST_F(PhoneNumberLookupTest, QueuedLookupsReachTheirDelegateOnTheQueue)
{
    // With several threads, a lookup waiting for the directory leaves others free to run.
    EXPECT_EQ(Lookup::lookupQueue().maxThreadCount(), 8);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto context = std::make_shared<QString>(QStringLiteral("call 7"));

    // A slow directory holds up only its own lookup.
    directory->setDelay(500ms);
    Lookup::startLookupForNumber(numbering, Bakery, delegate, context);
    // The half-second delay of the directory lets this address book lookup finish first, which the
    // check of the last call relies on.
    Lookup::startLookupForNumber(numbering, AnnaWork, delegate, nullptr, QVXPhoneNumberLookupAddressBookOnly,
                                 QVXPhoneNumberLookupPriorityHigh);
    Lookup::startLookupForNumber(numbering, QString(), delegate, nullptr); // nothing to look up
    // Not empty, but without digits: this one is reported with an empty result, whereas the empty
    // number above causes no call. Four starts therefore give three calls.
    Lookup::startLookupForNumber(numbering, QStringLiteral("-"), delegate, nullptr);
    // Drops the test's own reference, leaving the queued lookup to hold the context.
    context.reset();

    ASSERT_TRUE(delegate->waitForCalls(3));
    const QList<RecordingDelegate::Call> calls = delegate->calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.last().result->value(QVXPhoneNumberLookupNameKey).toString(),
              QStringLiteral("Bäckerei Müller & Söhne"));
    // The lookup kept the context alive after the caller had let go of it.
    EXPECT_EQ(*std::static_pointer_cast<QString>(calls.last().context), QStringLiteral("call 7"));
    int undecomposable = 0;
    for (const RecordingDelegate::Call &call : calls) {
        // Delivery happens on a worker, so a delegate has to do its own locking and must not touch
        // widgets directly.
        EXPECT_NE(call.thread, QCoreApplication::instance()->thread());
        if (!call.result)
            ++undecomposable;
    }
    EXPECT_EQ(undecomposable, 1);
    // Once the queue is idle no further call can come, so the count now also rules out a late
    // fourth one.
    Lookup::lookupQueue().waitForDone();
    EXPECT_EQ(delegate->calls().size(), 3);
}
