// Messages deleted on the box through its answering-machine control, and here.
#include "tests/Parlovo/TamSync/TamSyncTestSupport.h"

#include "Platform/Log.h"
#include "tests/Parlovo/TamSync/TamMetadataRecords.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/capi/TamControl.h"

using namespace std::chrono_literals;

namespace {

using List = QVXFritzDataManager::List;

// The served storage copy keeps meta0, meta1 and the rec folder below this path; served() puts the
// storage's root in front of it.
const QString stickFolder = QStringLiteral("USB-Stick/FRITZ/voicebox");

// 10 characters and 150 x make 160, the full width of a record's file name field, so nothing
// follows the name inside the field.
QString longName()
{
    return QStringLiteral("rec.1.000.") + QString(150, u'x');
}

class TamDeletionTest : public TamSyncTest
{
protected:
    // makeSync() has to come first: the machines offered afterwards start the first refresh, and
    // the synchronisation must be there to take part in it. The two machines bring two messages
    // each, and the tests index into these four, ordered by machine and then by message id.
    void SetUp() override
    {
        TamSyncTest::SetUp();
        makeSync();
        // Short enough for tests, long enough for a loaded machine to clear a call.
        m_sync->setControllerLimits({std::chrono::milliseconds(400), std::chrono::seconds(5)});
        offerMachines({{0, QStringLiteral("Anrufbeantworter")}, {1, QStringLiteral("Büro")}});
        settle();
        ASSERT_EQ(entries().size(), 4);
    }

    CapiPeerService &peer() const { return *m_box->service<CapiPeerService>(); }

    // Starts from default settings each time, so an earlier change to any other setting is dropped
    // along with the old answer.
    void setAnswer(TamControlSettings::Answer answer)
    {
        TamControlSettings settings;
        settings.answer = answer;
        peer().setTamControl(settings);
    }

    // The entries are turned into handles, which is what deleteMessages() takes. The deletion runs
    // on after that call returns; only after settle() can box, store and files be compared.
    void deleteAndSettle(const QList<TamListEntry> &chosen)
    {
        QList<EntryHandle> handles;
        for (const TamListEntry &entry : chosen)
            handles.append(entry.handle());
        m_sync->deleteMessages(handles);
        settle();
    }

    QStringList uniqueIds() const
    {
        QStringList ids;
        for (const TamListEntry &entry : entries())
            ids.append(entry.uniqueId());
        return ids;
    }

    // Keeps the order in which the box carried the deletions out, so a test can check the sequence
    // as well as the choice.
    QList<std::tuple<int, int, QString>> deletesOnTheBox() const
    {
        QList<std::tuple<int, int, QString>> done;
        for (const TamDelete &each : peer().tamDeletes())
            done.append({each.number, each.machine, each.file});
        return done;
    }
};

using DeletionTest = TamDeletionTest;
INSTANTIATE_TEST_SUITE_P(AnsweringMachines, DeletionTest, ::testing::Values("answering-machines"));

// The number a deletion names counts over both machines and can have moved since the store last
// read the box. So a fresh reading has to come first, and the numbers must be worked out from
// that, not from the four entries known here.
TEST_P(DeletionTest, TheChosenMessagesGoFromTheBoxThoughItNumbersAnewAndHasMore)
{
    // A message the store has not read yet, new and older than all: the box numbers it first.
    TamMetadataRecord unread;
    unread.messageId = 9;
    unread.day = 1;
    unread.month = 1;
    unread.fileName = "rec.0.009";
    const QByteArray meta0 = readServed(stickFolder + QStringLiteral("/meta0"));
    // 696 is two records of 348 bytes: the new record goes in behind machine 0's two messages,
    // ahead of whatever else the file holds. It is written little-endian, the order this box uses.
    writeServed(stickFolder + QStringLiteral("/meta0"), meta0.left(696) + unread.bytes(QVXTamMetadata::LittleEndian) + meta0.mid(696));
    writeServed(stickFolder + QStringLiteral("/rec/rec.0.009"), readServed(stickFolder + QStringLiteral("/rec/rec.0.000")));

    const QList<TamListEntry> before = entries();
    const TamListEntry first = before[0];     // machine 0, message 0: now number 2
    const TamListEntry evil = before[3];      // machine 1, message 1 "a&b#c": now number 5
    // The paths are taken now because wavOf() asks the entry for its file name, and the entry is
    // gone after the deletion.
    const QString firstWav = wavOf(first);
    const QString evilWav = wavOf(evil);
    const int refreshes = m_counter.started(List::Messages);
    deleteAndSettle({first, evil});

    // The higher number goes first. Were 2 deleted before 5, the messages behind it would move up
    // and the one meant by 5 would have become 4.
    EXPECT_EQ(deletesOnTheBox(), (QList<std::tuple<int, int, QString>>{{5, 1, QStringLiteral("a&b#c")},
                                                                       {2, 0, QStringLiteral("rec.0.000")}}));
    EXPECT_FALSE(QFile::exists(served(stickFolder + QStringLiteral("/rec/rec.0.000"))));
    EXPECT_FALSE(QFile::exists(served(stickFolder + QStringLiteral("/rec/a&b#c"))));
    for (const QString &kept : {QStringLiteral("rec.0.001"), QStringLiteral("rec.0.009"), longName()})
        EXPECT_TRUE(QFile::exists(served(stickFolder + QStringLiteral("/rec/") + kept))) << kept.toStdString();
    // Here too, with their recordings; the message read meanwhile arrived.
    const QStringList ids = uniqueIds();
    EXPECT_FALSE(ids.contains(QStringLiteral("0-0-2010-06-14 09:30")));
    EXPECT_FALSE(ids.contains(QStringLiteral("1-1-2011-02-04 18:45")));
    EXPECT_TRUE(ids.contains(QStringLiteral("0-9-2010-01-01 09:30")));
    // Four known messages, one read meanwhile, two deleted: 4 + 1 - 2 = 3.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(QFile::exists(firstWav));
    EXPECT_FALSE(QFile::exists(evilWav));
    // Saved, then the messages refreshed.
    EXPECT_FALSE(m_manager->managedObjectContext().hasChanges());
    EXPECT_GT(m_counter.started(List::Messages), refreshes);
}

// The local copy may go only once the box has confirmed. Here the box takes the call but gives no
// answer, so entry and recording must both survive.
TEST_P(DeletionTest, WhatTheBoxDoesNotConfirmStays)
{
    setAnswer(TamControlSettings::None);
    Log::Capture log;
    const TamListEntry first = entries()[0];
    deleteAndSettle({first});

    EXPECT_TRUE(first.isAlive());
    EXPECT_TRUE(QFile::exists(wavOf(first)));
    EXPECT_TRUE(log.contains(QStringLiteral("message 0-0-2010-06-14 09:30 (number 1) not deleted on the box: the box did not confirm it; it stays")));
    // One call shows that the deletion was really tried, and not turned down beforehand or
    // repeated.
    EXPECT_EQ(peer().calls().size(), 1);
}

TEST_P(DeletionTest, MessagesGoneFromTheBoxAreRemovedHereOnly)
{
    const QList<TamListEntry> before = entries();
    // Message 1 of machine 0 the box deleted before the last reading, message 0 of machine 1 after it.
    const QByteArray meta0 = readServed(stickFolder + QStringLiteral("/meta0"));
    // Leaves out bytes 348 to 695, the second record. The refresh then marks message 1 as no
    // longer in the box, yet keeps it here.
    writeServed(stickFolder + QStringLiteral("/meta0"), meta0.left(348) + meta0.mid(696));
    refreshAndSettle();
    ASSERT_TRUE(before[1].notInBox());
    const QByteArray meta1 = readServed(stickFolder + QStringLiteral("/meta1"));
    // No refresh follows this cut, so the store still takes the message to be on the box; only the
    // reading made for the deletion can find it missing.
    writeServed(stickFolder + QStringLiteral("/meta1"), meta1.left(348) + meta1.mid(696));

    deleteAndSettle({before[1], before[2]});
    EXPECT_FALSE(before[1].isAlive());
    EXPECT_FALSE(before[2].isAlive());
    EXPECT_TRUE(peer().calls().isEmpty());
    EXPECT_EQ(entries().size(), 2);
}

// Old numbers could hit another message, so a reading that does not come in time ends the deletion
// with nothing changed on either side.
TEST_P(DeletionTest, WithoutAFreshReadingNothingIsDeletedOnTheBox)
{
    m_sync->setReadingTimeout(1s);
    m_storage->setStalled(true);
    Log::Capture log;
    const TamListEntry first = entries()[0];
    m_sync->deleteMessages({first.handle()});
    // Waits for the log line and not with settle(), which needs an idle storage client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("did not arrive within 1 s")); }, 20000));
    m_storage->setStalled(false);
    EXPECT_TRUE(first.isAlive());
    EXPECT_TRUE(peer().calls().isEmpty());
}

using ManyMessagesTest = TamSyncTest;
INSTANTIATE_TEST_SUITE_P(Basic, ManyMessagesTest, ::testing::Values("basic"));

TEST_P(ManyMessagesTest, NumberAbove255IsRefusedAndTheMessageKept)
{
    QByteArray meta;
    for (int i = 0; i < 300; ++i) {
        TamMetadataRecord record;
        record.messageId = quint32(i);
        record.isNew = false;
        // Hours run through a day before the day moves on: message 299 falls on day 1 + 12 at 11
        // o'clock. Dates thus rise with the ids, and the last message gets number 300.
        record.day = qint8(1 + i / 24 % 28);
        record.hour = qint8(i % 24);
        // All records share one recording, so the box needs no 300 files.
        record.fileName = "rec.0.000";
        meta += record.bytes();
    }
    writeServed(QStringLiteral("Generic-FlashDisk-01/FRITZ/voicebox/meta0"), meta);
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();
    ASSERT_EQ(entries().size(), 300);
    const TamListEntry last = entries()[299];
    Log::Capture log;
    m_sync->deleteMessages({last.handle()});
    settle();

    EXPECT_TRUE(last.isAlive());
    EXPECT_TRUE(log.contains(QStringLiteral("(number 300) not deleted on the box: its number cannot be sent to the box")));
    // The number is refused before a call is made, so the box hears nothing.
    EXPECT_TRUE(m_box->service<CapiPeerService>()->calls().isEmpty());
}

} // namespace
