/*
 * Runs the phone book against a simulated box, from loading to writing back. Tests of the classic
 * page go through classicBox(), where single entries are changed and deleted at the box's
 * positions; tests of TR-064 go through tr064Box(), where whole books are exported and uploaded.
 * Both end in makePhoneBook(), which counts the notifications that loadAndWait() and settle() wait
 * for. Results are checked on both sides, in the model and in the simulated box's store. Page
 * loads can be held back, so that a read and a change overlap in a known order.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/PhoneBookTestSupport.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/XhtmlPhoneBookPageLoader.h"

#include <QTest>

#include <atomic>
#include <future>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;
using Outcome = FirmwareCfgRequest::Outcome;

// An upper limit in milliseconds: the waits end as soon as their condition holds, so a high value
// costs time only when a test fails.
constexpr int waitMs = 20000;

// Shares a model, its phone book and the counters fed by its notifications. The counters rise over
// the whole test, so helpers and tests compare them with a value taken beforehand instead of
// expecting fixed numbers.
class QVXFritzBoxPhoneBookTest : public FritzBoxTest
{
protected:
    void TearDown() override
    {
        // The phone book goes first, while its observers and the installed clock and password
        // store still exist. The counters are reset because some tests call TearDown() and SetUp()
        // themselves to begin another round with the same fixture object.
        m_phoneBook.reset();
        m_subscriptions.clear();
        m_failures.clear();
        m_didLoad = 0;
        m_didChange = 0;
        FritzBoxTest::TearDown();
    }

    // A box analysed through its web pages, its classic page read by the XHTML loader.
    void classicBox(const QString &fixture, const QString &password)
    {
        m_model = modelFor(fixture);
        ASSERT_TRUE(m_model);
        storeBoxPassword(m_model, password);
        // Country and area code decide how typed numbers are brought into the box's form: with DE
        // and 30, "+49 30 2222999" is written as 0302222999.
        m_model->telephoneNumbering()->setTwoLetterCountryCode(QStringLiteral("DE"));
        m_model->telephoneNumbering()->setTelephoneAreaCode(QStringLiteral("30"));
        m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        m_model->setStorageAnalyzed(true);
        makePhoneBook();
        // Page loads pass through this object. After holdNext() the next one is held until
        // release(), and waiting() tells how many are being held.
        m_hold = std::make_shared<PageLoadHold>();
        m_phoneBook->setPageLoaderFactory(m_hold->factory());
    }

    // A box analysed through TR-064 with the phone books of the fixture.
    void tr064Box(const QString &secondName = QStringLiteral("Geschäftlich"))
    {
        m_model = modelFor(QStringLiteral("phonebook-tr064"));
        ASSERT_TRUE(m_model);
        storeBoxPassword(m_model, QStringLiteral("geheim"));
        m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
        // The third book has an empty name and must be left out when loading: tests find the books
        // 0 and 1 only.
        m_model->setAvailablePhonebooks(QVariantList{
            QVariantMap{{QVXContactPhonebookID, QStringLiteral("0")}, {QVXContactPhonebookIDValue, 0},
                        {QVXContactPhonebookName, QStringLiteral("Telefonbuch")}},
            QVariantMap{{QVXContactPhonebookID, QStringLiteral("1")}, {QVXContactPhonebookIDValue, 1},
                        {QVXContactPhonebookName, secondName}},
            QVariantMap{{QVXContactPhonebookID, QStringLiteral("2")}, {QVXContactPhonebookIDValue, 2},
                        {QVXContactPhonebookName, QString()}}});
        makePhoneBook();
    }

    void makePhoneBook()
    {
        m_phoneBook = QVXFritzBoxPhoneBook::create(m_model);
        // Knows a single number, Anna Alt's home number, and answers each other one with a result
        // that is marked as no match. That way tests see both outcomes of a lookup.
        m_phoneBook->setAddressBookLookup([](const QString &number) -> std::optional<QVariantMap> {
            if (number != QLatin1String("0301111111"))
                return QVariantMap{{QVXPhoneNumberLookupIsAddressBookLookupKey, false}};
            return QVariantMap{{QVXPhoneNumberLookupIsAddressBookLookupKey, true},
                               {QVXPhoneNumberLookupNameKey, QStringLiteral("Anna im Adressbuch")}};
        });
        // The observers are tied to this model, so notifications sent for another model do not
        // count. The subscriptions have to be kept, as they are what TearDown() drops to end the
        // observing.
        NotificationCenter &center = NotificationCenter::defaultCenter();
        m_subscriptions.push_back(center.addObserver(QVXFritzBoxPhoneBookDidLoadNotification, m_model.get(),
                                                     [this](const Notification &) { ++m_didLoad; }));
        m_subscriptions.push_back(center.addObserver(QVXFritzBoxPhoneBookDidChangeNotification, m_model.get(),
                                                     [this](const Notification &) { ++m_didChange; }));
        m_subscriptions.push_back(center.addObserver(QVXFritzBoxPhoneBookChangeFailedNotification, m_model.get(),
                                                     [this](const Notification &notification) {
                                                         m_failures.append(notification.userInfo);
                                                     }));
    }

    // Loads the phone book (from the main thread, which hands the work over) and
    // waits until it was read.
    void loadAndWait()
    {
        // The count is read before the load starts. Read afterwards, it might already include this
        // load's notification, and the wait would run into its limit.
        const int before = m_didLoad;
        m_phoneBook->loadPhoneBook();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_didLoad > before; }, waitMs));
    }

    // As the editor saves: on a thread of its own, which the upload blocks.
    VoidResult save(int phonebookIdValue)
    {
        // The main thread must keep processing events while the upload runs, so the future is only
        // polled with a zero timeout inside qWaitFor. Calling get() straight away would block the
        // event loop.
        std::future<VoidResult> saved =
            std::async(std::launch::async, [this, phonebookIdValue] { return m_phoneBook->savePhoneBook(phonebookIdValue); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, waitMs));
        return saved.get();
    }

    // Waits until the queued changes are done and the phone book was read again.
    void settle(int loadsBefore)
    {
        // Three conditions, because an empty queue alone is not the end: the read that follows the
        // last change has to arrive, and no further page load may be running. The caller must take
        // loadsBefore before it makes the change, or a fast reload would already be included and
        // the wait would time out.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_phoneBook->pendingOperations() == 0 && m_didLoad > loadsBefore && !m_phoneBook->isClassicLoadRunning(); },
            waitMs));
    }

    PhoneBookStore &store() const { return *m_box->service<WebInterfaceService>()->phoneBooks(); }

    QStringList boxNames() const { return classicNamesOf(store()); }

    QVariantMap entryNamed(const QString &name) const
    {
        // Returns the first match, which matters for the two entries named "Doppelt". If there is
        // none, the failure is recorded and an empty map returned, so the test continues.
        for (const QVariant &each : m_model->phoneBook()) {
            if (each.toMap().value(QVXPhoneBookNameKey).toString() == name)
                return each.toMap();
        }
        ADD_FAILURE() << "no entry " << name.toStdString();
        return {};
    }

    QStringList positions() const
    {
        QStringList result;
        // Gives "name=position" texts sorted by plain string order, so expectations do not depend
        // on the model's order. Names with umlauts at the start come last: "Ärztehaus=4" follows
        // "Zentrale=3".
        for (const QVariant &each : m_model->phoneBook())
            result.append(each.toMap().value(QVXPhoneBookNameKey).toString() + u'=' +
                          each.toMap().value(QVXPhoneBookFritzIDKey).toString());
        result.sort();
        return result;
    }

    std::shared_ptr<QVXFritzBox> m_model;
    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    std::shared_ptr<PageLoadHold> m_hold;
    std::vector<Subscription> m_subscriptions;
    // Atomic because the notifications may arrive on another thread than the one that waits on the
    // counts.
    std::atomic<int> m_didLoad{0};
    std::atomic<int> m_didChange{0};
    QList<QVariantMap> m_failures;
};

TEST_F(QVXFritzBoxPhoneBookTest, ReadsTheThreeNumberPageWithTheBoxsPositionsAndLooksNumbersUp)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();
    EXPECT_TRUE(m_model->isNewPhoneBookFormat());
    EXPECT_FALSE(m_phoneBook->isClassicLoadRunning());
    // The model has to show the entries in the box's own order, where Zoe comes first because she
    // is marked important.
    EXPECT_EQ(namesOf(m_model->phoneBook()), boxNames());
    EXPECT_EQ(boxNames(), (QStringList{QStringLiteral("Zoe Zander"), QStringLiteral("Anna Alt"), QStringLiteral("Bernd Bäcker"),
                                       QStringLiteral("Doppelt"), QStringLiteral("Doppelt"), QStringLiteral("Küche intern"),
                                       QStringLiteral("Müller, Jürgen")}));
    // Sorted by text, so Zoe is last in this list although her position is 0. The two entries
    // named "Doppelt" must have different positions, 3 and 4.
    EXPECT_EQ(positions(), (QStringList{QStringLiteral("Anna Alt=1"), QStringLiteral("Bernd Bäcker=2"), QStringLiteral("Doppelt=3"),
                                        QStringLiteral("Doppelt=4"), QStringLiteral("Küche intern=5"),
                                        QStringLiteral("Müller, Jürgen=6"), QStringLiteral("Zoe Zander=0")}));

    const QVariantMap zoe = entryNamed(QStringLiteral("Zoe Zander"));
    EXPECT_TRUE(isImportant(zoe));
    EXPECT_TRUE(hasLabels(zoe));
    EXPECT_EQ(slot(zoe, QVXPhoneBookLabelHome),
              (QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0301112222")},
                           {QVXPhoneBookSpeedDialKey, QStringLiteral("**701")},
                           {QVXPhoneBookVanityKey, QStringLiteral("**8ZOE")}}));
    const QVariantMap anna = entryNamed(QStringLiteral("Anna Alt"));
    EXPECT_EQ(numbersBySlot(anna), (QVariantMap{{QVXPhoneBookLabelHome, QStringLiteral("0301111111")},
                                                {QVXPhoneBookLabelWork, QStringLiteral("0302222222")},
                                                {QVXPhoneBookLabelMobile, QStringLiteral("01701234567")}}));
    EXPECT_EQ(slotText(entryNamed(QStringLiteral("Küche intern")), QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey),
              QStringLiteral("**610"));

    // The address-book results arrive afterwards, on the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_didChange > 0; }, waitMs));
    // Fetched again on purpose: entryNamed() returns a copy, and the one taken above does not see
    // results that arrive later.
    const QVariantMap looked = entryNamed(QStringLiteral("Anna Alt"));
    EXPECT_TRUE(looked.value(QVXPhoneBookDidLookupKey).toBool());
    EXPECT_EQ(slot(looked, QVXPhoneBookLabelHome).value(QVXPhoneBookABLookupKey).toMap().value(QVXPhoneNumberLookupNameKey).toString(),
              QStringLiteral("Anna im Adressbuch"));
    // A number the address book does not know gets no lookup key in its slot. The entry is still
    // marked as looked up, as Zoe shows, so it can be told from one whose lookup is outstanding.
    EXPECT_FALSE(slot(looked, QVXPhoneBookLabelWork).contains(QVXPhoneBookABLookupKey));
    EXPECT_TRUE(entryNamed(QStringLiteral("Zoe Zander")).value(QVXPhoneBookDidLookupKey).toBool());
}

TEST_F(QVXFritzBoxPhoneBookTest, ReadsTheOneNumberPageOfOldFirmware)
{
    classicBox(QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"));
    loadAndWait();
    EXPECT_FALSE(m_model->isNewPhoneBookFormat());
    // Meier leads as the important entry. Ärztehaus comes after Zentrale because the older format
    // sorts umlauts behind z.
    EXPECT_EQ(namesOf(m_model->phoneBook()),
              (QStringList{QStringLiteral("Meier"), QStringLiteral("Anton"), QStringLiteral("Zentrale"), QStringLiteral("Ärztehaus")}));
    const QVariantMap meier = entryNamed(QStringLiteral("Meier"));
    EXPECT_TRUE(isImportant(meier));
    EXPECT_FALSE(hasLabels(meier));
    // The map is compared as a whole, so a code the page leaves blank must not appear as an empty
    // key.
    EXPECT_EQ(slot(meier, QVXPhoneBookLabelSingleNumber),
              (QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0301234567")}, {QVXPhoneBookSpeedDialKey, QStringLiteral("**705")}}));
    EXPECT_EQ(slotText(entryNamed(QStringLiteral("Anton")), QVXPhoneBookLabelSingleNumber, QVXPhoneBookVanityKey), QStringLiteral("**8ANTON"));
}

TEST_F(QVXFritzBoxPhoneBookTest, TheLabelsOfAnEnglishPageFillTheirOwnSlots)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // Set after the model exists and before the load, since it decides the language of the page's
    // labels. The slots must come out the same as from the German page.
    m_model->setBoxLanguageCode(QStringLiteral("en"));
    loadAndWait();
    EXPECT_EQ(numbersBySlot(entryNamed(QStringLiteral("Anna Alt"))),
              (QVariantMap{{QVXPhoneBookLabelHome, QStringLiteral("0301111111")},
                           {QVXPhoneBookLabelWork, QStringLiteral("0302222222")},
                           {QVXPhoneBookLabelMobile, QStringLiteral("01701234567")}}));
    // Bernd has a work number and nothing else. numbersBySlot() leaves empty slots out, so a
    // number filed under the wrong label would show here.
    EXPECT_EQ(numbersBySlot(entryNamed(QStringLiteral("Bernd Bäcker"))),
              (QVariantMap{{QVXPhoneBookLabelWork, QStringLiteral("0403333333")}}));
}

TEST_F(QVXFritzBoxPhoneBookTest, ChangesAddsAndDeletesReachTheBoxAtTheBoxsPositions)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();

    // A changed number of an existing entry: written where the box keeps it.
    QVariantMap anna = entryNamed(QStringLiteral("Anna Alt"));
    const quint64 annaId = uid(anna);
    // Replaces the whole work slot, with the number typed in international form.
    anna.insert(QVXPhoneBookLabelWork, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("+49 30 2222999")}});
    // Validation works on the entry itself and may rewrite it, so it has to come before the change
    // is handed over.
    ASSERT_TRUE(m_phoneBook->validateEntry(anna).ok());
    int loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(anna).ok());
    settle(loads);
    // Anna stands second in the box's list, behind Zoe, which is position 1.
    EXPECT_EQ(store().changes().last().position, 1);
    // The number arrives in national form, 0302222999, and the work number is the first one the
    // box stores for her.
    EXPECT_EQ(store().classicEntries().at(1).numbers.at(0).number, QStringLiteral("0302222999"));
    EXPECT_EQ(uid(entryNamed(QStringLiteral("Anna Alt"))), annaId) << "the editor keeps its entry";

    // A new entry goes to the end of the box's list, then takes its sorted place.
    QVariantMap aaron = m_phoneBook->newEntry();
    aaron.insert(QVXPhoneBookNameKey, QStringLiteral("Aaron Alpha"));
    aaron.insert(QVXPhoneBookLabelMobile, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0160 1234567")},
                                                      {QVXPhoneBookSpeedDialKey, QStringLiteral("1")}});
    // The typed speed dial "1" stands for **701. As 01, 02 and 03 are in use, validation moves it
    // on to the next free one, **704.
    ASSERT_TRUE(m_phoneBook->validateEntry(aaron).ok());
    EXPECT_EQ(slotText(aaron, QVXPhoneBookLabelMobile, QVXPhoneBookSpeedDialKey), QStringLiteral("**704")) << "01 to 03 are taken";
    loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(aaron).ok());
    // The entry is in this list from the call on until the box has taken it. The check after
    // settle() shows that it is removed again.
    EXPECT_EQ(m_model->phoneBookItemsNotYetCreatedInBox().size(), 1);
    settle(loads);
    // The box holds seven entries at the positions 0 to 6, so a new one is written at 7, the first
    // position behind them.
    EXPECT_EQ(store().changes().last().position, 7);
    EXPECT_EQ(boxNames().mid(0, 3), (QStringList{QStringLiteral("Zoe Zander"), QStringLiteral("Aaron Alpha"), QStringLiteral("Anna Alt")}));
    EXPECT_TRUE(m_model->phoneBookItemsNotYetCreatedInBox().isEmpty());
    // After the write the box sorts its list. Aaron moves from 7 to 1, behind the important Zoe,
    // and pushes Anna from 1 to 2; the client learns this from the read that follows.
    EXPECT_EQ(entryNamed(QStringLiteral("Aaron Alpha")).value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("1"));
    // The entry read back from the box is recognised as the one typed here and keeps its identity.
    EXPECT_EQ(uid(entryNamed(QStringLiteral("Aaron Alpha"))), uid(aaron));
    EXPECT_EQ(entryNamed(QStringLiteral("Anna Alt")).value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("2"));

    // A delete: Bernd is now at 3.
    loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->deletePhoneBookEntry(entryNamed(QStringLiteral("Bernd Bäcker"))).ok());
    // The entry disappears from the model as soon as the delete is accepted, before the box has
    // carried it out.
    EXPECT_FALSE(namesOf(m_model->phoneBook()).contains(QStringLiteral("Bernd Bäcker")));
    settle(loads);
    EXPECT_EQ(store().changes().last().kind, FakePhoneBookChange::Kind::Delete);
    EXPECT_EQ(store().changes().last().position, 3);
    EXPECT_FALSE(boxNames().contains(QStringLiteral("Bernd Bäcker")));
    // Seven at the start, plus Aaron, minus Bernd.
    EXPECT_EQ(namesOf(m_model->phoneBook()).size(), 7);
    EXPECT_TRUE(m_model->phoneBookItemsNotYetDeletedInBox().isEmpty());
    // The first "Doppelt" began at 3, moved to 4 when Aaron was added, and is back at 3 with Bernd
    // gone.
    EXPECT_EQ(entryNamed(QStringLiteral("Doppelt")).value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("3"));
    EXPECT_TRUE(m_failures.isEmpty());
    for (const FakePhoneBookChange &change : store().changes())
        EXPECT_TRUE(change.accepted) << qPrintable(change.reason);
}

TEST_F(QVXFritzBoxPhoneBookTest, TwoChangesInQuickSuccessionAreWrittenInOrderAndReadBackOnce)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();
    // The loader's count is not reset for this test, so only the difference to this value is used.
    const int pagesBefore = XhtmlPhoneBookPageLoader::loadsStarted();
    const int loads = m_didLoad;
    QVariantMap zoe = entryNamed(QStringLiteral("Zoe Zander"));
    zoe.insert(QVXPhoneBookNameKey, QStringLiteral("Zoe Zander-Zorn"));
    QVariantMap kitchen = entryNamed(QStringLiteral("Küche intern"));
    kitchen.insert(QVXPhoneBookImportantKey, true);
    ASSERT_TRUE(m_phoneBook->validateEntry(zoe).ok());
    ASSERT_TRUE(m_phoneBook->validateEntry(kitchen).ok());
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(zoe).ok());
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(kitchen).ok());
    settle(loads);
    // Gives a superfluous second reload time to show up; settle() alone would return before it.
    QTest::qWait(200);
    EXPECT_EQ(m_didLoad, loads + 1);
    // One page read before each change, one after both.
    EXPECT_EQ(XhtmlPhoneBookPageLoader::loadsStarted() - pagesBefore, 3);
    const QList<FakePhoneBookChange> changes = store().changes();
    ASSERT_EQ(changes.size(), 2);
    // Both positions are those of the original list. Renaming Zoe does not move her from 0, as she
    // is still the only important entry, so the kitchen is still at 5 when its turn comes.
    EXPECT_EQ(changes.at(0).position, 0);
    EXPECT_EQ(changes.at(1).position, 5);
    // The kitchen entry is important now, and by name it sorts before Zoe, which puts it at 0.
    EXPECT_EQ(boxNames().mid(0, 2), (QStringList{QStringLiteral("Küche intern"), QStringLiteral("Zoe Zander-Zorn")}));
    EXPECT_EQ(positions().filter(QStringLiteral("Küche")), QStringList{QStringLiteral("Küche intern=0")});
}

TEST_F(QVXFritzBoxPhoneBookTest, PositionsAreReadFromTheBoxBeforeEachRequest)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();
    // Someone adds an entry at the box that sorts before Anna; the client does not know.
    ASSERT_TRUE(store()
                    .writeEntry(7, {QStringLiteral("Aardvark"), false,
                                    {{QStringLiteral("work"), QStringLiteral("0309990000"), {}, {}},
                                     {QStringLiteral("home"), {}, {}, {}},
                                     {QStringLiteral("mobile"), {}, {}, {}}},
                                    QStringLiteral("0")})
                    .ok());
    // The client has not read the box since, so it still believes that Anna is at 1. On the box,
    // Aardvark now has that place and Anna has moved to 2.
    QVariantMap anna = entryNamed(QStringLiteral("Anna Alt"));
    EXPECT_EQ(anna.value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("1"));
    anna.insert(QVXPhoneBookImportantKey, true);
    ASSERT_TRUE(m_phoneBook->validateEntry(anna).ok());
    const int loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(anna).ok());
    settle(loads);
    // Writing at the remembered position 1 would have overwritten Aardvark. The page read before
    // the request gives the current position, 2.
    EXPECT_EQ(store().changes().last().position, 2);
    const QList<FakePhoneBookEntry> entries = store().classicEntries();
    ASSERT_EQ(entries.size(), 8);
    // Being important now, Anna sorts before Zoe, and Aardvark follows at index 2 as the first of
    // the others. His number is checked to show that his entry was not touched.
    EXPECT_EQ(entries.at(0).name, QStringLiteral("Anna Alt"));
    EXPECT_TRUE(entries.at(0).important);
    EXPECT_EQ(entries.at(2).name, QStringLiteral("Aardvark"));
    EXPECT_EQ(entries.at(2).numbers.at(0).number, QStringLiteral("0309990000"));
    EXPECT_TRUE(namesOf(m_model->phoneBook()).contains(QStringLiteral("Aardvark")));
}

TEST_F(QVXFritzBoxPhoneBookTest, ChangesTheBoxRefusesAreReportedAndNothingOfTheUsersIsDropped)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();
    // From here on the box answers changes with a refusal until this is switched off again below.
    store().setRefusingChanges(true);

    QVariantMap fresh = m_phoneBook->newEntry();
    fresh.insert(QVXPhoneBookNameKey, QStringLiteral("Neu"));
    fresh.insert(QVXPhoneBookLabelHome, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0305550000")}});
    ASSERT_TRUE(m_phoneBook->validateEntry(fresh).ok());
    int loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(fresh).ok());
    settle(loads);
    ASSERT_EQ(m_failures.size(), 1);
    // The failure names the entry by its identity, as text, so that whoever shows the message can
    // find it. The operation and the reason come with it.
    EXPECT_EQ(m_failures.at(0).value(QVXPhoneBookEntryUIDKey).toString(), QString::number(uid(fresh)));
    EXPECT_EQ(m_failures.at(0).value(QVXFritzBoxPhoneBookCommandCodeKey).toInt(), int(QVXFritzPhoneBookOperationWrite));
    EXPECT_EQ(m_failures.at(0).value(QVXFritzBoxPhoneBookErrorCodeKey).toInt(), int(QVXFritzBoxPhoneBookErrorRefused));
    // After the reload the entry is still there, not in the box, to be saved again.
    const QVariantMap kept = entryNamed(QStringLiteral("Neu"));
    // The refused entry carries the marker for not being in the box, which is what lets it be
    // saved again as a new one. It no longer counts as waiting, so the list of pending creations
    // is empty.
    EXPECT_EQ(kept.value(QVXPhoneBookFritzIDKey).toString(), QVXPhoneBookNewFritzID);
    EXPECT_TRUE(m_model->phoneBookItemsNotYetCreatedInBox().isEmpty());
    EXPECT_FALSE(boxNames().contains(QStringLiteral("Neu")));

    // A delete the box refused: the entry is still in the box, and the reload shows it again.
    loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->deletePhoneBookEntry(entryNamed(QStringLiteral("Zoe Zander"))).ok());
    settle(loads);
    ASSERT_EQ(m_failures.size(), 2);
    EXPECT_EQ(m_failures.at(1).value(QVXFritzBoxPhoneBookCommandCodeKey).toInt(), int(QVXFritzPhoneBookOperationDelete));
    EXPECT_TRUE(m_model->phoneBookItemsNotYetDeletedInBox().isEmpty());
    // She had left the model when the delete was accepted. As the box kept her, the reload brings
    // her back with her old position 0.
    EXPECT_EQ(entryNamed(QStringLiteral("Zoe Zander")).value(QVXPhoneBookFritzIDKey).toString(), QStringLiteral("0"));

    // Once the box takes changes again, the next write puts the refused entry at the end, not over another one.
    store().setRefusingChanges(false);
    loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(entryNamed(QStringLiteral("Neu"))).ok());
    settle(loads);
    // The box still holds its seven original entries, so the end of the list is 7. With a wrong
    // position, the write would have replaced an existing contact and the size below would stay at
    // 7.
    EXPECT_EQ(store().changes().last().position, 7);
    EXPECT_EQ(boxNames().size(), 8);
}

// The entries of the box whose names are `name`.
QList<FakePhoneBookEntry> boxEntriesNamed(const PhoneBookStore &store, const QString &name)
{
    QList<FakePhoneBookEntry> found;
    for (const FakePhoneBookEntry &entry : store.classicEntries()) {
        if (entry.name == name)
            found.append(entry);
    }
    return found;
}

TEST_F(QVXFritzBoxPhoneBookTest, AChangeSurvivesAReadOfTheBoxInBetweenAndReachesTheBoxOnce)
{
    struct Case
    {
        const char *what;
        // The steps of a case are called in a fixed order: change while the page is held,
        // meanwhile after another full read, after once the change went through. An ASSERT inside
        // such a function ends only that function, not the test.
        std::function<void()> change;
        // The model while the change waits, after a read of the box in between.
        std::function<void()> meanwhile;
        // The box and the model once it went through.
        std::function<void()> after;
        FakePhoneBookChange::Kind kind;
    };
    // The functions capture the fixture and look up the store and the model when they are called,
    // so they work on the box of the current round although they are created once, before the
    // loop.
    const Case cases[] = {
        {"a delete",
         [this] {
             ASSERT_TRUE(m_phoneBook->deletePhoneBookEntry(entryNamed(QStringLiteral("Bernd Bäcker"))).ok());
         },
         [this] { EXPECT_FALSE(namesOf(m_model->phoneBook()).contains(QStringLiteral("Bernd Bäcker"))); },
         [this] {
             EXPECT_TRUE(boxEntriesNamed(store(), QStringLiteral("Bernd Bäcker")).isEmpty());
             EXPECT_FALSE(namesOf(m_model->phoneBook()).contains(QStringLiteral("Bernd Bäcker")));
         },
         FakePhoneBookChange::Kind::Delete},
        {"a rename",
         [this] {
             QVariantMap zoe = entryNamed(QStringLiteral("Zoe Zander"));
             zoe.insert(QVXPhoneBookNameKey, QStringLiteral("Zoe Zander-Zorn"));
             ASSERT_TRUE(m_phoneBook->validateEntry(zoe).ok());
             ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(zoe).ok());
         },
         [this] {
             // The read in between still delivered "Zoe Zander" from the box. It has to be matched
             // with the renamed entry, or the list would show her under both names.
             EXPECT_EQ(namesOf(m_model->phoneBook()).count(QStringLiteral("Zoe Zander-Zorn")), 1);
             EXPECT_FALSE(namesOf(m_model->phoneBook()).contains(QStringLiteral("Zoe Zander")));
         },
         [this] {
             EXPECT_EQ(boxEntriesNamed(store(), QStringLiteral("Zoe Zander-Zorn")).size(), 1);
             EXPECT_TRUE(boxEntriesNamed(store(), QStringLiteral("Zoe Zander")).isEmpty());
             EXPECT_EQ(namesOf(m_model->phoneBook()).count(QStringLiteral("Zoe Zander-Zorn")), 1);
             EXPECT_FALSE(namesOf(m_model->phoneBook()).contains(QStringLiteral("Zoe Zander")));
         },
         FakePhoneBookChange::Kind::Write},
        {"an edit",
         [this] {
             QVariantMap anna = entryNamed(QStringLiteral("Anna Alt"));
             anna.insert(QVXPhoneBookLabelWork, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0302222999")}});
             ASSERT_TRUE(m_phoneBook->validateEntry(anna).ok());
             ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(anna).ok());
         },
         [this] {
             EXPECT_EQ(slotText(entryNamed(QStringLiteral("Anna Alt")), QVXPhoneBookLabelWork, QVXPhoneBookPhoneNumberKey),
                       QStringLiteral("0302222999"));
         },
         [this] {
             QStringList numbers;
             // The box's order of the numbers is not assumed: type and number are joined into one
             // text and searched for. value(0) gives a default entry if the name is missing, so
             // the check fails without an out-of-range access.
             for (const FakePhoneNumber &number : boxEntriesNamed(store(), QStringLiteral("Anna Alt")).value(0).numbers)
                 numbers.append(number.type + u' ' + number.number);
             EXPECT_TRUE(numbers.contains(QStringLiteral("work 0302222999"))) << qPrintable(numbers.join(u','));
             EXPECT_EQ(slotText(entryNamed(QStringLiteral("Anna Alt")), QVXPhoneBookLabelWork, QVXPhoneBookPhoneNumberKey),
                       QStringLiteral("0302222999"));
         },
         FakePhoneBookChange::Kind::Write},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
        loadAndWait();
        // The change reads the box's page for the positions; that read waits.
        m_hold->holdNext();
        each.change();
        // Without this wait the order would be left to chance. The change's own read must be the
        // one that is held, so the load in the next line passes it and brings the box's old state
        // into the model.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_hold->waiting() == 1; }, waitMs));
        loadAndWait();
        each.meanwhile();
        // Taken after the read in between, so that settle() waits for the read that follows the
        // change and is not satisfied by the earlier one.
        const int loads = m_didLoad;
        m_hold->release();
        settle(loads);
        const QList<FakePhoneBookChange> changes = store().changes();
        // A single request must have reached the box: the read in between may neither drop the
        // change nor cause it to be sent twice.
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.first().kind, each.kind);
        EXPECT_TRUE(changes.first().accepted) << qPrintable(changes.first().reason);
        each.after();
        // Equal sizes rule out both an entry shown twice and one left behind in the model.
        EXPECT_EQ(m_model->phoneBook().size(), int(store().classicEntries().size()));
        EXPECT_TRUE(m_failures.isEmpty());
        // Each round needs a fresh start. The next classicBox() adds a new simulated box, so
        // store() then refers to one without recorded changes. The framework's own TearDown()
        // afterwards pairs with the last SetUp().
        TearDown();
        SetUp();
    }
}

TEST_F(QVXFritzBoxPhoneBookTest, APageReadBeforeAChangeIsReadAgainAfterIt)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();
    // A read of the box that shows it before the change, and arrives after it.
    m_hold->holdNext();
    m_phoneBook->loadPhoneBook();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_hold->waiting() == 1; }, waitMs));
    QVariantMap anna = entryNamed(QStringLiteral("Anna Alt"));
    anna.insert(QVXPhoneBookImportantKey, true);
    ASSERT_TRUE(m_phoneBook->validateEntry(anna).ok());
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(anna).ok());
    // Only the queue is awaited, as the first read is still held. settle() is of use after the
    // release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_phoneBook->pendingOperations() == 0; }, waitMs));
    ASSERT_TRUE(boxEntriesNamed(store(), QStringLiteral("Anna Alt")).value(0).important);

    // Read before the release. The held page shows Anna as not important; if the model took it as
    // the final state, her edit would vanish from the list although the box has it.
    const int loads = m_didLoad;
    m_hold->release();
    settle(loads);
    EXPECT_TRUE(isImportant(entryNamed(QStringLiteral("Anna Alt"))));
    // The repeated read is just a read: it must not send the change again.
    EXPECT_EQ(store().changes().size(), 1);
}

TEST_F(QVXFritzBoxPhoneBookTest, AnEntryTheBoxChangedIsNeverWrittenAtTheEnd)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    loadAndWait();
    QVariantMap doppelt;
    // Two entries have this name, so the one meant is found by its home number.
    for (const QVariant &each : m_model->phoneBook()) {
        if (slotText(each.toMap(), QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey) == QLatin1String("0306666666"))
            doppelt = each.toMap();
    }
    ASSERT_FALSE(doppelt.isEmpty());
    // On the box, this one of the two entries named alike gets another number.
    ASSERT_TRUE(store()
                    .writeEntry(doppelt.value(QVXPhoneBookFritzIDKey).toInt(),
                                {QStringLiteral("Doppelt"), false,
                                 {{QStringLiteral("home"), QStringLiteral("0306666000"), {}, {}},
                                  {QStringLiteral("work"), {}, {}, {}},
                                  {QStringLiteral("mobile"), {}, {}, {}}},
                                 QStringLiteral("1")})
                    .ok());
    // The user changes only the importance. The entry therefore still carries the old number
    // 0306666666, which no entry on the box has any more.
    doppelt.insert(QVXPhoneBookImportantKey, true);
    ASSERT_TRUE(m_phoneBook->validateEntry(doppelt).ok());
    const int loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(doppelt).ok());
    settle(loads);

    // The name fits two entries and the number neither, so the client cannot tell which one is
    // meant. It must report this instead of guessing or adding a third entry.
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures.first().value(QVXFritzBoxPhoneBookErrorCodeKey).toInt(), int(QVXFritzBoxPhoneBookErrorChangedOnBox));
    EXPECT_TRUE(m_failures.first().value(QVXFritzBoxPhoneBookErrorDescriptionKey).toString().contains(QLatin1String("changed on the box")));
    // Entries written directly into the store, as above, are not listed in changes(). An empty
    // list therefore means that the client sent nothing.
    EXPECT_TRUE(store().changes().isEmpty()) << "nothing written";
    EXPECT_EQ(store().classicEntries().size(), 7);
    // The user's version stays, now an entry of its own; saved again, it is made anew.
    QVariantMap kept = entryNamed(QStringLiteral("Doppelt"));
    // The name lookup may have found either of the entries alike; the identity picks the user's
    // version.
    for (const QVariant &each : m_model->phoneBook()) {
        if (uid(each.toMap()) == uid(doppelt))
            kept = each.toMap();
    }
    EXPECT_EQ(uid(kept), uid(doppelt));
    EXPECT_TRUE(isImportant(kept));
    // With its link to the box gone, the entry is treated as new. The box keeps its own two
    // entries of that name.
    EXPECT_EQ(kept.value(QVXPhoneBookFritzIDKey).toString(), QVXPhoneBookNewFritzID);
    EXPECT_EQ(boxEntriesNamed(store(), QStringLiteral("Doppelt")).size(), 2);
}

TEST_F(QVXFritzBoxPhoneBookTest, AChangeWhoseEntryLeftTheBoxMeanwhileFails)
{
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "delete" : "write");
        classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
        loadAndWait();
        QVariantMap bernd = entryNamed(QStringLiteral("Bernd Bäcker"));
        // Holds the read that the change makes for the current position, which leaves time for the
        // entry to vanish on the box first.
        m_hold->holdNext();
        if (deleting) {
            ASSERT_TRUE(m_phoneBook->deletePhoneBookEntry(bernd).ok());
        } else {
            bernd.insert(QVXPhoneBookImportantKey, true);
            ASSERT_TRUE(m_phoneBook->validateEntry(bernd).ok());
            ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(bernd).ok());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_hold->waiting() == 1; }, waitMs));
        // Someone deletes it at the box, and the phone book is read meanwhile.
        ASSERT_TRUE(store().deleteEntry(bernd.value(QVXPhoneBookFritzIDKey).toInt()).ok());
        // After this read the client knows that Bernd is gone, while his change is still in the
        // queue.
        loadAndWait();
        const int loads = m_didLoad;
        m_hold->release();
        settle(loads);
        ASSERT_EQ(m_failures.size(), 1);
        // A delete must fail here as well as a write. Even though the entry is gone as wanted, the
        // client's request could no longer be carried out on it.
        EXPECT_EQ(m_failures.first().value(QVXFritzBoxPhoneBookErrorCodeKey).toInt(), int(QVXFritzBoxPhoneBookErrorChangedOnBox));
        EXPECT_TRUE(store().changes().isEmpty());
        // Only Bernd is missing, 7 - 1 = 6. A delete sent to his old position 2 would have removed
        // the entry that moved up into it.
        EXPECT_EQ(store().classicEntries().size(), 6);
        TearDown();
        SetUp();
    }
}

TEST_F(QVXFritzBoxPhoneBookTest, APageOfABoxForgottenMeanwhileReachesNothing)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    m_hold->holdNext();
    m_phoneBook->loadPhoneBook();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_hold->waiting() == 1; }, waitMs));
    const Result<FakeBox *> other = m_network.addFixtureBox(QStringLiteral("phonebook-old"));
    ASSERT_TRUE(other.ok());
    m_network.applyToNetworkTargets();
    // Pointing the model at another box makes it forget the first one and moves its generation on.
    // The page being held belongs to the earlier generation.
    m_model->setBoxHTTPHostName((*other)->address().toString());
    ASSERT_NE(m_model->generation(), 0u);
    m_hold->release();
    // Nothing is expected to happen, so there is no condition to wait for; the fixed pause gives a
    // page that was wrongly accepted time to arrive.
    QTest::qWait(300);
    EXPECT_TRUE(m_model->phoneBook().isEmpty());
    EXPECT_EQ(m_didLoad, 0);
}

TEST_F(QVXFritzBoxPhoneBookTest, TheOneNumberFormatWritesImportanceAsBangAndSpeedDialsWithoutPrefix)
{
    classicBox(QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"));
    loadAndWait();
    QVariantMap meier = entryNamed(QStringLiteral("Meier"));
    meier.insert(QVXPhoneBookLabelSingleNumber, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0301234599")},
                                                            {QVXPhoneBookSpeedDialKey, QStringLiteral("**705")}});
    ASSERT_TRUE(m_phoneBook->validateEntry(meier).ok());
    int loads = m_didLoad;
    // Drops the requests made while loading, so the search below sees only what the change causes.
    webcm().clearRequests();
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(meier).ok());
    settle(loads);
    std::optional<WebcmRequest> write;
    for (const WebcmRequest &request : webcm().requests()) {
        // The field name contains the position: HotDialEntry0 is Meier, the first entry. If
        // several requests carry it, the last one is kept.
        if (request.value(QStringLiteral("telcfg:settings/HotDialEntry0/Name")))
            write = request;
    }
    ASSERT_TRUE(write);
    // This format has no field for importance, so it is written as a "!" before the name. The
    // speed dial **705 is sent as 05, without its prefix.
    EXPECT_EQ(write->value(QStringLiteral("telcfg:settings/HotDialEntry0/Name")), QStringLiteral("!Meier"));
    EXPECT_EQ(write->value(QStringLiteral("telcfg:settings/HotDialEntry0/Code")), QStringLiteral("05"));
    EXPECT_EQ(write->value(QStringLiteral("telcfg:settings/HotDialEntry0/Number")), QStringLiteral("0301234599"));
    EXPECT_TRUE(isImportant(entryNamed(QStringLiteral("Meier"))));

    // A name typed with "!" does not come back as an important entry.
    QVariantMap bang = m_phoneBook->newEntry();
    EXPECT_FALSE(hasLabels(bang));
    // Sent as typed, the name would be read back as "Bang" with the important mark. The "!" has to
    // be removed before the write, as the box's plain "Bang" below confirms.
    bang.insert(QVXPhoneBookNameKey, QStringLiteral("!Bang"));
    bang.insert(QVXPhoneBookLabelSingleNumber, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0307770000")}});
    ASSERT_TRUE(m_phoneBook->validateEntry(bang).ok());
    // No speed dial was typed. In this format validation fills one in, here **700.
    EXPECT_EQ(slotText(bang, QVXPhoneBookLabelSingleNumber, QVXPhoneBookSpeedDialKey), QStringLiteral("**700"));
    loads = m_didLoad;
    ASSERT_TRUE(m_phoneBook->changePhoneBookEntry(bang).ok());
    settle(loads);
    EXPECT_FALSE(isImportant(entryNamed(QStringLiteral("Bang"))));
    // Behind the important Meier the names sort as Anton, Bang, Zentrale, Ärztehaus, which makes
    // Bang the third entry.
    EXPECT_EQ(boxNames().at(2), QStringLiteral("Bang"));
    EXPECT_EQ(positions(), (QStringList{QStringLiteral("Anton=1"), QStringLiteral("Bang=2"), QStringLiteral("Meier=0"),
                                        QStringLiteral("Zentrale=3"), QStringLiteral("Ärztehaus=4")}));
    EXPECT_TRUE(m_failures.isEmpty());
}

TEST_F(QVXFritzBoxPhoneBookTest, AnEntryOfTheOtherFormatOrOfATR064BoxIsRefused)
{
    classicBox(QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"));
    loadAndWait();
    // Built with the free function, because the phone book's own newEntry() would follow the
    // format of the box and give an entry with one number.
    QVariantMap threeNumbers = newEntry(true);
    threeNumbers.insert(QVXPhoneBookNameKey, QStringLiteral("Drei"));
    const VoidResult wrong = m_phoneBook->changePhoneBookEntry(threeNumbers);
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorWrongFormat));
    // The refusal comes before anything is queued, so no request and no later failure notification
    // can follow.
    EXPECT_EQ(m_phoneBook->pendingOperations(), 0);

    // The same model is switched to the other kind of box while its entries stay. Such a box takes
    // whole books through savePhoneBook(), so changing or deleting single entries is refused.
    m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    const VoidResult whole = m_phoneBook->deletePhoneBookEntry(entryNamed(QStringLiteral("Anton")));
    ASSERT_FALSE(whole.ok());
    EXPECT_TRUE(whole.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorNotClassic));
}

TEST_F(QVXFritzBoxPhoneBookTest, AFailedPageLoadFreesTheWayForTheNextOne)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    std::atomic<bool> failing{true};
    // The factory reads the flag each time it is asked for a loader, so the next load can succeed
    // without installing another factory.
    m_phoneBook->setPageLoaderFactory([&failing]() -> std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> {
        if (failing)
            return std::make_unique<FailingPhoneBookPageLoader>();
        return std::make_unique<XhtmlPhoneBookPageLoader>();
    });
    Log::Capture log;
    m_phoneBook->loadPhoneBook();
    // The log line marks the end of the failed load; loadAndWait() would wait for entries to be
    // read, which does not happen here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("phone-book page failed")); }, waitMs));
    // The flag must be cleared on failure too. Left set, it would keep later loads from starting.
    EXPECT_FALSE(m_phoneBook->isClassicLoadRunning());
    EXPECT_TRUE(m_model->phoneBook().isEmpty());

    failing = false;
    loadAndWait();
    EXPECT_EQ(m_model->phoneBook().size(), 7);
}

// Notes the request each load was given, then loads as the XHTML loader does.
class RecordingPhoneBookPageLoader final : public QVXFritzBoxPhoneBookPageLoader
{
public:
    // Keeps a reference to the caller's list, which has to outlive the loader.
    explicit RecordingPhoneBookPageLoader(QList<QUrl> &urls) : m_urls(urls) {}

    bool loadPage(const URLRequest &request, Completion completion) override
    {
        // Recorded before the request is passed on, so a load that fails to start is noted as
        // well.
        m_urls.append(request.url);
        return m_loader.loadPage(request, std::move(completion));
    }

private:
    QList<QUrl> &m_urls;
    XhtmlPhoneBookPageLoader m_loader;
};

TEST_F(QVXFritzBoxPhoneBookTest, LoadingAsksTheBoxOffTheMainThread)
{
    // Known by its standard name, with a challenge login still to make.
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // Changing the host name makes the model forget what it knew of the box. Password, kind of
    // analysis and the storage mark are therefore set once more.
    m_model->setBoxHTTPHostName(NetworkTargets::standardBoxHostName());
    storeBoxPassword(m_model, QStringLiteral("geheim"));
    m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
    m_model->setStorageAnalyzed(true);
    QList<QUrl> loaded;
    m_phoneBook->setPageLoaderFactory([&loaded] { return std::make_unique<RecordingPhoneBookPageLoader>(loaded); });
    Log::Capture log;
    loadAndWait();

    EXPECT_EQ(m_model->phoneBook().size(), 7);
    // The main thread only loaded the page: the login and the name lookup were done before.
    ASSERT_EQ(loaded.size(), 1);
    // The request names the box's address, not the standard host name given above: the name was
    // resolved before the page loader got the request.
    EXPECT_EQ(loaded.first().host(), m_box->address().toString());
    EXPECT_FALSE(log.contains(QStringLiteral("Running on wrong thread")));

    // Replaces model and phone book within the same test, to check the other way of loading with a
    // second capture of the log.
    tr064Box();
    Log::Capture tr064Log;
    loadAndWait();
    EXPECT_EQ(m_model->tr064Phonebook().size(), 2);
    EXPECT_FALSE(tr064Log.contains(QStringLiteral("Running on wrong thread")));
}

TEST_F(QVXFritzBoxPhoneBookTest, TR064PhoneBooksAreExportedThroughFirmwarecfg)
{
    tr064Box();
    Log::Capture log;
    loadAndWait();
    // One notification for the whole load, although two books were fetched.
    EXPECT_EQ(m_didLoad, 1);
    const QMap<QString, QVariantList> books = m_model->tr064Phonebook();
    EXPECT_EQ(books.keys(), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    // The names stay in the order of the exported document and are not sorted. Umlauts,
    // typographic quotes, the euro sign and an emoji have to come through intact.
    EXPECT_EQ(namesOf(books.value(QStringLiteral("0"))),
              (QStringList{QStringLiteral("Jürgen Müller"), QStringLiteral("Café „Zur Post“ €"), QStringLiteral("Zahnarzt")}));
    EXPECT_EQ(namesOf(books.value(QStringLiteral("1"))), (QStringList{QStringLiteral("Lieferant"), QStringLiteral("Kunde 🙂")}));
    for (const QVariantList &entries : books) {
        for (const QVariant &entry : entries)
            EXPECT_NE(uid(entry.toMap()), 0u);
    }

    const QList<FirmwareCfgRequest> requests = store().firmwareCfgRequests();
    ASSERT_EQ(requests.size(), 2);
    // The books are requested one after the other in the order of their ids, each with the session
    // id of the model's login.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(requests.at(i).outcome, Outcome::Exported);
        EXPECT_EQ(requests.at(i).boundary, QByteArray("----Parlovo_Suite"));
        EXPECT_EQ(requests.at(i).fields.value(QStringLiteral("sid")), m_model->SID());
        EXPECT_EQ(requests.at(i).fields.value(QStringLiteral("PhonebookId")), QString::number(i));
        EXPECT_TRUE(requests.at(i).fields.contains(QStringLiteral("PhonebookExport")));
    }
    EXPECT_EQ(requests.at(1).fields.value(QStringLiteral("PhonebookExportName")), QStringLiteral("Geschäftlich"));
    // Sizes are logged, contacts never.
    EXPECT_TRUE(log.contains(QStringLiteral("3 entries")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("Müller")) || line.contains(QStringLiteral("0301234567"))) << qPrintable(line);
}

TEST_F(QVXFritzBoxPhoneBookTest, ATruncatedExportKeepsTheStoredBookAndIsNeverUploaded)
{
    tr064Box();
    loadAndWait();
    ASSERT_EQ(m_model->tr064Phonebook().value(QStringLiteral("0")).size(), 3);
    // Exports are cut short from here on, so the next answer ends in the middle of the document.
    store().setExportCut(300);
    loadAndWait();
    EXPECT_EQ(m_didLoad, 2);
    // The three entries come from the first load. A shortened answer must not replace a complete
    // book.
    EXPECT_EQ(m_model->tr064Phonebook().value(QStringLiteral("0")).size(), 3);

    // The book still looks complete in the model, but its last read was not. Uploading replaces
    // the whole book on the box, so saving is refused until it has been read in full.
    const VoidResult saved = save(0);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorNotLoaded));
    for (const FirmwareCfgRequest &request : store().firmwareCfgRequests())
        EXPECT_NE(request.outcome, Outcome::Imported);
}

TEST_F(QVXFritzBoxPhoneBookTest, SavingUploadsTheWholeBookAndReadsThatBookAgain)
{
    // A name that would break the file name's quotes.
    tr064Box(QStringLiteral("Büro \"Nord\""));
    loadAndWait();
    // The books are returned as a copy. An edit reaches the phone book only when the changed map
    // is set on the model again.
    QMap<QString, QVariantList> books = m_model->tr064Phonebook();
    QVariantMap added = m_phoneBook->newEntry();
    added.insert(QVXPhoneBookNameKey, QStringLiteral("Neuer Kontakt"));
    added.insert(QVXPhoneBookLabelHome, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0305551234")}});
    ASSERT_TRUE(m_phoneBook->validateEntry(added).ok());
    books[QStringLiteral("1")].append(added);
    m_model->setTr064Phonebook(books);

    const VoidResult saved = save(1);
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error().toString());
    EXPECT_EQ(store().contactNames(QStringLiteral("1")),
              (QStringList{QStringLiteral("Lieferant"), QStringLiteral("Kunde 🙂"), QStringLiteral("Neuer Kontakt")}));
    const QList<FirmwareCfgRequest> requests = store().firmwareCfgRequests();
    // Two exports from loading both books, then the import, then one export. Only the saved book
    // is read again.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.at(2).outcome, Outcome::Imported);
    // The simulated box lists what an import removed from the book it held. Adding a contact must
    // remove nothing.
    EXPECT_TRUE(requests.at(2).lost.isEmpty()) << qPrintable(requests.at(2).lost.join(u'\n'));
    EXPECT_EQ(requests.at(2).fields.value(QStringLiteral("PhonebookId")), QStringLiteral("1"));
    // The quotes in the book's name have to be escaped for the upload, or the file name would end
    // at the first of them. The box must receive the full name.
    EXPECT_EQ(requests.at(2).fields.value(QStringLiteral("PhonebookImportFile.filename")), QStringLiteral("Büro \"Nord\""));
    EXPECT_EQ(requests.at(3).outcome, Outcome::Exported);
    EXPECT_EQ(requests.at(3).fields.value(QStringLiteral("PhonebookId")), QStringLiteral("1"));
    EXPECT_EQ(namesOf(m_model->tr064Phonebook().value(QStringLiteral("1"))).last(), QStringLiteral("Neuer Kontakt"));
    EXPECT_EQ(m_didLoad, 2);
}

TEST_F(QVXFritzBoxPhoneBookTest, SavingKeepsEverythingTheBoxHeldAndChangesOnlyTheEdit)
{
    tr064Box();
    loadAndWait();
    // The box's document as it was before the edit, kept for the comparison below.
    const QByteArray before = *store().document(QStringLiteral("0"));
    QMap<QString, QVariantList> books = m_model->tr064Phonebook();
    // The first contact has two mobile numbers, but an entry has only one mobile slot. The second
    // number is thus invisible here and has to survive the save all the same.
    QVariantMap juergen = books.value(QStringLiteral("0")).first().toMap();
    // The first mobile number of two: the second, with its speed dial, stays as it is.
    QVariantMap mobile = slot(juergen, QVXPhoneBookLabelMobile);
    EXPECT_EQ(mobile.value(QVXPhoneBookPhoneNumberKey), QStringLiteral("01712345678"));
    mobile.insert(QVXPhoneBookPhoneNumberKey, QStringLiteral("01715555555"));
    juergen.insert(QVXPhoneBookLabelMobile, mobile);
    ASSERT_TRUE(m_phoneBook->validateEntry(juergen).ok());
    books[QStringLiteral("0")].replace(0, juergen);
    m_model->setTr064Phonebook(books);

    const VoidResult saved = save(0);
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error().toString());
    const FirmwareCfgRequest import = store().firmwareCfgRequests().at(2);
    ASSERT_EQ(import.outcome, Outcome::Imported);
    // The replaced number is the one thing missing from the new document.
    EXPECT_EQ(import.lost, QStringList{QStringLiteral("number mobile 01712345678 of 1")});
    // The expected document is the old one with that number exchanged. Comparing it with the box's
    // document in both directions shows that nothing else was lost and that nothing was added
    // either.
    QByteArray expected = before;
    expected.replace("01712345678", "01715555555");
    EXPECT_EQ(PhoneBookStore::losses(expected, *store().document(QStringLiteral("0"))), QStringList());
    EXPECT_EQ(PhoneBookStore::losses(*store().document(QStringLiteral("0")), expected), QStringList());
    // Details the slots do not show, such as the second mobile number's speed dial 08, are also
    // looked for directly in the stored text.
    for (const char *kept : {"0307654322", "**610", "quickdial=\"08\"", "j.mueller@firma.example", "features", "quickdial=\"**701\""})
        EXPECT_TRUE(store().document(QStringLiteral("0"))->contains(kept)) << kept;
    EXPECT_EQ(slotText(m_model->tr064Phonebook().value(QStringLiteral("0")).first().toMap(), QVXPhoneBookLabelMobile,
                       QVXPhoneBookPhoneNumberKey),
              QStringLiteral("01715555555"));
}

TEST_F(QVXFritzBoxPhoneBookTest, AnEditInOneBookSurvivesSavingAnother)
{
    tr064Box();
    loadAndWait();
    QMap<QString, QVariantList> books = m_model->tr064Phonebook();
    QVariantMap edited = books.value(QStringLiteral("0")).at(2).toMap();
    edited.insert(QVXPhoneBookNameKey, QStringLiteral("Zahnärztin"));
    books[QStringLiteral("0")].replace(2, edited);
    // The edit of book 0 exists only in the model; it has not been sent to the box.
    m_model->setTr064Phonebook(books);

    ASSERT_TRUE(save(1).ok());
    // Saving book 1 reads that book again. If book 0 were read along with it, the unsaved
    // "Zahnärztin" would be replaced by the box's "Zahnarzt".
    EXPECT_EQ(namesOf(m_model->tr064Phonebook().value(QStringLiteral("0"))).at(2), QStringLiteral("Zahnärztin"));
    EXPECT_EQ(store().contactNames(QStringLiteral("0")).at(2), QStringLiteral("Zahnarzt")) << "book 0 was not written";
}

TEST_F(QVXFritzBoxPhoneBookTest, AFailedUploadIsReportedAndTheUsersEntriesStay)
{
    tr064Box();
    loadAndWait();
    QMap<QString, QVariantList> books = m_model->tr064Phonebook();
    books[QStringLiteral("0")].removeFirst();
    m_model->setTr064Phonebook(books);
    store().setRefusingImports(true);

    const VoidResult saved = save(0);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorRefused));
    // The user's deletion stays in the model with two entries, while the box still has three.
    // Nothing is undone, so the save can be tried again.
    EXPECT_EQ(m_model->tr064Phonebook().value(QStringLiteral("0")).size(), 2);
    EXPECT_EQ(store().contactNames(QStringLiteral("0")).size(), 3);
    // Two exports from loading and the refused import make three. A reload here would bring the
    // deleted contact back and lose the user's edit.
    EXPECT_EQ(store().firmwareCfgRequests().size(), 3) << "no reload after the failure";
    EXPECT_EQ(m_didLoad, 1);

    // An id value the box does not list: nothing is sent.
    const VoidResult unknown = save(7);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorUnknownPhonebook));
    EXPECT_EQ(store().firmwareCfgRequests().size(), 3);
}

TEST_F(QVXFritzBoxPhoneBookTest, AnEntryTheDocumentCannotCarryIsNamedByItsPositionOnly)
{
    tr064Box();
    loadAndWait();
    QMap<QString, QVariantList> books = m_model->tr064Phonebook();
    QVariantMap broken = m_phoneBook->newEntry();
    broken.insert(QVXPhoneBookNameKey, QStringLiteral("Geheimer Kontakt"));
    // U+0001 cannot be written in an XML 1.0 document, so this number makes the whole book
    // impossible to write.
    broken.insert(QVXPhoneBookLabelHome, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("030\x01")}});
    books[QStringLiteral("0")].append(broken);
    m_model->setTr064Phonebook(books);

    Log::Capture log;
    const VoidResult saved = save(0);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorNotWritable));
    // The book had three contacts and the broken one was appended, so it is the fourth, counted
    // from 1. The log gives this position in place of the name, which is private.
    EXPECT_TRUE(log.contains(QStringLiteral("The entry 4 of 4")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("Geheimer"))) << qPrintable(line);
    // The save must stop before the upload: a book without the broken entry would replace the
    // box's copy and lose a contact silently.
    for (const FirmwareCfgRequest &request : store().firmwareCfgRequests())
        EXPECT_NE(request.outcome, Outcome::Imported);
}

TEST_F(QVXFritzBoxPhoneBookTest, SpeedDialsAndVanitiesAreUniqueAcrossAllTR064PhoneBooks)
{
    tr064Box();
    loadAndWait();
    EXPECT_TRUE(m_phoneBook->usesNewFormat());
    QVariantMap entry = m_phoneBook->newEntry();
    EXPECT_TRUE(hasLabels(entry));
    entry.insert(QVXPhoneBookNameKey, QStringLiteral("Neu"));
    // Asks for a speed dial that is already taken in another book.
    entry.insert(QVXPhoneBookLabelWork, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0305551234")},
                                                    {QVXPhoneBookSpeedDialKey, QStringLiteral("01")}});
    ASSERT_TRUE(m_phoneBook->validateEntry(entry).ok());
    // 01 and 02 are taken in phone book 0, 05 in phone book 1.
    EXPECT_EQ(slotText(entry, QVXPhoneBookLabelWork, QVXPhoneBookSpeedDialKey), QStringLiteral("**703"));
    // The search starts behind the given speed dial. After 04 comes 05, which is taken, so the
    // answer is 06, even though 04 itself is free.
    EXPECT_EQ(m_phoneBook->nextAvailableSpeedDial(QStringLiteral("**704")), QStringLiteral("**706"));

    // 08 belongs to Jürgen's second mobile number, which no slot shows: it stays on the box, so no
    // other number may take it, his own first mobile number included.
    EXPECT_EQ(m_phoneBook->nextAvailableSpeedDial(QStringLiteral("**707")), QStringLiteral("**709"));
    QVariantMap juergen = m_model->tr064Phonebook().value(QStringLiteral("0")).first().toMap();
    // A new entry and the very contact who owns 08 ask for it in turn. Neither is stored in the
    // model afterwards, so both are given **709.
    for (QVariantMap *taking : {&entry, &juergen}) {
        QVariantMap mobile = slot(*taking, QVXPhoneBookLabelMobile);
        // The new entry has no mobile number yet, so it gets one for the speed dial to belong to.
        if (mobile.value(QVXPhoneBookPhoneNumberKey).toString().isEmpty())
            mobile.insert(QVXPhoneBookPhoneNumberKey, QStringLiteral("01605551234"));
        mobile.insert(QVXPhoneBookSpeedDialKey, QStringLiteral("**708"));
        taking->insert(QVXPhoneBookLabelMobile, mobile);
        ASSERT_TRUE(m_phoneBook->validateEntry(*taking).ok());
        EXPECT_EQ(slotText(*taking, QVXPhoneBookLabelMobile, QVXPhoneBookSpeedDialKey), QStringLiteral("**709"))
            << qPrintable(taking->value(QVXPhoneBookNameKey).toString());
    }

    // The vanity "juergen" is in use already. Unlike a taken speed dial, which is moved on to a
    // free one, a taken vanity is an error.
    entry.insert(QVXPhoneBookLabelWork, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0305551234")},
                                                    {QVXPhoneBookSpeedDialKey, QStringLiteral("09")},
                                                    {QVXPhoneBookVanityKey, QStringLiteral("juergen")}});
    const VoidResult clash = m_phoneBook->validateEntry(entry);
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.error().code(), QVXFritzPhoneBookVanityExists);
    // The key path names slot and field, so an editor can point at the input that has to be
    // corrected.
    EXPECT_EQ(clash.error().userInfoValue(QVXPBValidationKeyPathKey).toString(), QStringLiteral("work.vanity"));
}

} // namespace
