/*
 * Checks what a phone number lookup writes back into a stored call entry. The first test hands
 * result dictionaries straight to numberLookupFoundResult and compares the stored values. The
 * queued tests start a real lookup, whose result comes back through the main thread's event loop,
 * so they have to let events run. A lookup knows its entry by a handle that includes the store
 * generation, which is why a result arriving after a store switch changes nothing.
 */
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/ListEntryLookup.h"
#include "Parlovo/Store/StoreContext.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/Log.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

TEST(ListEntryLookupTest, MergesWhatTheLookupFound)
{
    StoreContext context;
    struct Case
    {
        const char *name;
        // nullopt means the lookup delivered no dictionary at all, which is logged as an error; a
        // dictionary without a name is an ordinary result.
        std::optional<QVariantMap> result;
        QVariantMap expected;
    };
    const QString number = QStringLiteral("+49301234567");
    // A key the result lacks leaves the stored value alone, so "kept" survives the directory case.
    // The normalized number is the exception and goes when the result brings none. Of several
    // address book records the first is taken, here "uid-1", and a directory hit doesn't mark the
    // entry as resolved.
    const QList<Case> cases{
        {"address book",
         QVariantMap{{QVXPhoneNumberLookupNameKey, QStringLiteral("Anna")},
                     {QVXPhoneNumberLookupIsAddressBookLookupKey, true},
                     {QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey, QStringLiteral("work")},
                     {QVXPhoneNumberLookupABRecordUUIDArrayKey, QStringList{QStringLiteral("uid-1"), QStringLiteral("uid-2")}},
                     {QVXTelephoneNumberingAreaKey, QStringLiteral("Berlin")},
                     {QVXTelephoneNumberingNormalizedPhoneNumberKey, number}},
         {{ListEntryKey::name, QStringLiteral("Anna")},
          {ListEntryKey::addressbookLabel, QStringLiteral("work")},
          {ListEntryKey::addressbookURI, QStringLiteral("uid-1")},
          {ListEntryKey::isResolved, true},
          {ListEntryKey::area, QStringLiteral("Berlin")},
          {ListEntryKey::normalizedRemotePhoneNumber, number}}},
        {"directory",
         QVariantMap{{QVXPhoneNumberLookupNameKey, QStringLiteral("Bäckerei")},
                     {QVXPhoneNumberLookupIsDirectoryLookupKey, true},
                     {QVXTelephoneNumberingNormalizedPhoneNumberKey, number}},
         {{ListEntryKey::name, QStringLiteral("Bäckerei")},
          {ListEntryKey::area, QStringLiteral("kept")},
          {ListEntryKey::isResolved, false},
          {ListEntryKey::normalizedRemotePhoneNumber, number}}},
        {"no name", QVariantMap{{QVXTelephoneNumberingAreaKey, QStringLiteral("Hamburg")}},
         {{ListEntryKey::name, QStringLiteral("from the box")}, {ListEntryKey::area, QStringLiteral("Hamburg")}}},
        {"nothing", std::nullopt, {{ListEntryKey::name, QStringLiteral("from the box")}, {ListEntryKey::area, QStringLiteral("kept")}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each value is filled in beforehand, so that one left alone can be told from one written
        // or removed.
        const CallsListEntry entry = CallsListEntry::insert(
            context, {{ListEntryKey::name, QStringLiteral("from the box")},
                      {ListEntryKey::area, QStringLiteral("kept")},
                      {ListEntryKey::isResolved, false},
                      {ListEntryKey::normalizedRemotePhoneNumber, QStringLiteral("old")}});
        Log::Capture log;
        ASSERT_TRUE(ListEntryLookup::numberLookupFoundResult(context, entry.handle(), testCase.result));
        const QVariantMap values = *context.values(entry.handle());
        for (auto it = testCase.expected.cbegin(); it != testCase.expected.cend(); ++it)
            EXPECT_EQ(values.value(it.key()), it.value()) << it.key().toStdString();
        // The key itself has to be gone; an empty string left under it would fail.
        if (!testCase.expected.contains(ListEntryKey::normalizedRemotePhoneNumber)) {
            EXPECT_FALSE(values.contains(ListEntryKey::normalizedRemotePhoneNumber));
        }
        EXPECT_EQ(log.contains(QStringLiteral("ERROR <ListEntry> numberLookupFoundResult: empty result dictionary")),
                  !testCase.result.has_value());
    }
}

class QueuedLookupTest : public ::testing::Test
{
protected:
    void SetUp() override { QVXTelephoneNumberingLookup::setAddressBook(&m_book); }
    void TearDown() override
    {
        // Lookups still running may use m_book, so the queue is drained before the pointer is
        // cleared and the fixture's members are destroyed.
        QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
        QVXTelephoneNumberingLookup::setAddressBook(nullptr);
    }

    void lookUp(const EntryHandle &entry)
    {
        ListEntryLookup::start(m_context, entry, m_numbering, QStringLiteral("030 1234567"),
                               QVXPhoneNumberLookupAddressBookOnly);
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_cards;
    // Declared after m_cards because it takes that folder's path; destruction runs the other way
    // round, so the folder outlives the book.
    AddressBook m_book{m_cards.path()};
    StoreContext m_context;
    // With country DE and area code 30, "030 1234567" becomes "+49301234567".
    std::shared_ptr<QVXTelephoneNumbering> m_numbering
        = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
};

TEST_F(QueuedLookupTest, TheResultReachesItsEntryOnTheMainThread)
{
    const CallsListEntry entry = CallsListEntry::insert(m_context, {{ListEntryKey::remotePhoneNumber, QStringLiteral("030 1234567")}});
    lookUp(entry.handle());
    // qWaitFor handles events while it waits, which the result needs to arrive. It returns as soon
    // as the number is there and gives up after 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entry.normalizedRemotePhoneNumber().isEmpty(); }, 10000));
    EXPECT_EQ(entry.normalizedRemotePhoneNumber(), QStringLiteral("+49301234567"));
}

TEST_F(QueuedLookupTest, AResultAfterASwitchIsDroppedAndTheSameRowOfTheNewStoreStays)
{
    const QString boxB = m_folder.filePath(QStringLiteral("B.sql"));
    {
        // A context of its own fills box B, and the scope ends it before m_context opens the file.
        StoreContext other;
        ASSERT_TRUE(other.switchToFile(boxB).ok());
        CallsListEntry::insert(other, {{ListEntryKey::name, QStringLiteral("of box B")}});
        ASSERT_TRUE(other.save().ok());
    }
    ASSERT_TRUE(m_context.switchToFile(m_folder.filePath(QStringLiteral("A.sql"))).ok());
    const CallsListEntry old = CallsListEntry::insert(m_context, {{ListEntryKey::remotePhoneNumber, QStringLiteral("030 1234567")}});
    ASSERT_TRUE(m_context.save().ok());
    lookUp(old.handle());
    // The test runs no event loop between starting the lookup and switching, so the result can't
    // be delivered to box A first.
    ASSERT_TRUE(m_context.switchToFile(boxB).ok());
    // Joins the old row number to the new generation. As the row exists in box B, a result matched
    // by row number alone would land on "of box B".
    const CallsListEntry sameRow(&m_context, EntryHandle{StoreEntity::CallsListEntry, old.handle().rowId, m_context.generation()});
    ASSERT_TRUE(sameRow.isAlive());

    QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
    // The drained queue only means that the workers are finished. Running events for a moment lets
    // a waiting result arrive and be dropped; without this the checks below would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(sameRow.name(), QStringLiteral("of box B"));
    EXPECT_TRUE(sameRow.normalizedRemotePhoneNumber().isEmpty());
    EXPECT_FALSE(m_context.hasChanges());
}

} // namespace
