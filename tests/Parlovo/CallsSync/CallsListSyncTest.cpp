// The box's calls list kept in the store, against the simulated box.
#include "tests/Parlovo/CallsSync/CallsSyncTestSupport.h"

#include "tests/fakebox/callmonitor/CallMonitorService.h"

#include "Parlovo/CallManager/QVXCallManagerKeys.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/CallsSync/QVXRecentCallsFromStore.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"

#include <QSemaphore>

using namespace std::chrono_literals;

namespace {

// Runs the calls synchronisation against a simulated box and checks what ends up in the store. The
// list comes in as CSV through the web interface or as XML through TR-064, and some tests merge
// records directly or raise call monitor events instead. Whatever the route, a call is known by
// its unique id, which decides whether it is new, gets a lookup or is already there. A test calls
// makeSync first, since the rest works on m_sync and its store. Refreshes run beside the test, so
// it has to wait for them before it reads the entries.
const QString erikaId = QStringLiteral("1;11.03.14 10:15;0301234567;Küche;987654;1:05");
// The id is made of type, date, remote number, extension, own number and duration as the list has
// them. The name is not part of it.
const QString juergenId = QStringLiteral("1;12.03.14 14:03;01712345678;Mobilteil 1;987654;0:05");
// The counts in the tests build on this number of calls in the box's CSV list, so it has to change
// together with that list.
constexpr int fixtureCsvCalls = 8;

// A list is accepted only with these seven columns; the malformed lists below are built around
// this line.
const QByteArray columnLine = "Typ;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer;Dauer";

TEST_F(CallsSyncTest, TheWebInterfaceListIsStoredAsTheBoxWroteIt)
{
    makeSync();
    useWebInterface();
    const QMap<QString, QVariantMap> calls = storedCalls();
    ASSERT_EQ(calls.size(), fixtureCsvCalls) << calls.keys().join(u'|').toStdString();
    // The box ends its lines with CR LF; none of it is left in the fields.
    for (const QString &id : calls.keys())
        EXPECT_FALSE(id.contains(u'\r')) << id.toStdString();

    const QVariantMap erika = calls.value(erikaId);
    EXPECT_EQ(erika.value(ListEntryKey::name).toString(), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(erika.value(ListEntryKey::duration).toLongLong(), 3900);
    EXPECT_EQ(erika.value(ListEntryKey::type).toString(), QStringLiteral("1"));
    EXPECT_EQ(erika.value(ListEntryKey::date).toDateTime(), QDateTime(QDate(2014, 3, 11), QTime(10, 15)));
    EXPECT_EQ(erika.value(ListEntryKey::extension).toString(), QStringLiteral("Küche"));
    EXPECT_EQ(erika.value(ListEntryKey::localPhoneNumber).toString(), QStringLiteral("987654"));
    // An entry fresh from the box's list is neither resolved nor unread.
    EXPECT_EQ(erika.value(ListEntryKey::isResolved).toBool(), false);
    EXPECT_EQ(erika.value(ListEntryKey::unread).toBool(), false);
    // The comparison is with a stored 0: an entry without a duration would give an invalid
    // QVariant and fail here.
    EXPECT_EQ(calls.value(QStringLiteral("2;11.03.14 09:30;08912345;Küche;987654;0:00")).value(ListEntryKey::duration),
              QVariant(qint64(0)));
    EXPECT_EQ(calls.value(juergenId).value(ListEntryKey::name).toString(), QStringLiteral("Jürgen Müller"));

    // One lookup per new entry's number, and the entries saved in the box's file.
    EXPECT_EQ(m_lookups.size(), fixtureCsvCalls);
    // A second context opened on the same file sees what was written to disk, not what the
    // synchronisation merely holds in memory.
    StoreContext reader;
    ASSERT_TRUE(reader.switchToFile(context().filePath()).ok());
    EXPECT_EQ(reader.rows(StoreEntity::CallsListEntry)->size(), fixtureCsvCalls);
}

TEST_F(CallsSyncTest, TheSameListAgainAddsNoEntryAndNoLookup)
{
    makeSync();
    useWebInterface();
    ASSERT_EQ(storedCalls().size(), fixtureCsvCalls);
    // The lookups are counted before the second refresh, since the first one has already started
    // some. An entry whose id is known must not start another.
    const qsizetype lookups = m_lookups.size();
    refreshCalls();
    EXPECT_EQ(storedCalls().size(), fixtureCsvCalls);
    EXPECT_EQ(m_lookups.size(), lookups);
}

TEST_F(CallsSyncTest, ACallThroughTheWebInterfaceAndThroughTR064IsStoredOnce)
{
    makeSync();
    useWebInterface();
    // The second route reads the same box after the first has filled the store, so a call on both
    // lists is stored once only if CSV and XML lead to the same id text.
    useTR064();
    refreshCalls();
    const QMap<QString, QVariantMap> calls = storedCalls();
    // The document adds its three other calls.
    EXPECT_EQ(calls.size(), fixtureCsvCalls + 3);
    EXPECT_TRUE(calls.contains(juergenId));
    // The semicolon in the name does no harm to the id, as the name is left out of it.
    const QVariantMap semicolon = calls.value(QStringLiteral("1;12.03.14 09:10;0304445566;Küche;Internet: 40999888;0:12"));
    EXPECT_EQ(semicolon.value(ListEntryKey::name).toString(), QStringLiteral("Müller; Söhne"));
    EXPECT_EQ(semicolon.value(ListEntryKey::duration).toLongLong(), 720);
}

TEST_F(CallsSyncTest, MalformedLinesAreLoggedWholeAndSkipped)
{
    // The added count catches entries that neither id list names, such as a line with a field too
    // many that was stored after all. An empty logged text means that the log is not checked.
    struct Case
    {
        const char *what;
        QByteArray content;
        QStringList stored;    // unique ids that must be there afterwards
        QStringList missing;   // unique ids that must not
        int added;             // entries the list adds
        QString logged;        // a line the refresh logs
    };
    // The separator comes from the sep= line, and without one it is the semicolon, so the comma in
    // "Anna, Berta" splits nothing. Ids are joined with semicolons even for a comma list. The
    // column names are looked for in the second line, which is why the page is reported with its
    // body line. A bad line costs that line alone, but a wrong column line costs the whole list,
    // even where the rows have as many fields as it names.
    const QList<Case> cases{
        {"sep=, with commas",
         "sep=,\r\nTyp,Datum,Name,Rufnummer,Nebenstelle,Eigene Rufnummer,Dauer\r\n1,01.02.24 10:00,Anna,0301,Fon 1,987654,0:01\r\n",
         {QStringLiteral("1;01.02.24 10:00;0301;Fon 1;987654;0:01")}, {}, 1, {}},
        {"no sep= line",
         "Anrufliste\r\n" + columnLine + "\r\n1;02.02.24 10:00;Anna, Berta;0302;Fon 1;987654;0:01\r\n",
         {QStringLiteral("1;02.02.24 10:00;0302;Fon 1;987654;0:01")}, {}, 1, {}},
        {"a byte-order mark before UTF-8",
         "\xEF\xBB\xBFsep=;\r\n" + columnLine + "\r\n1;03.02.24 10:00;J\xC3\xBCrgen;0303;Fon 1;987654;0:01\r\n",
         {QStringLiteral("1;03.02.24 10:00;0303;Fon 1;987654;0:01")}, {}, 1, {}},
        {"lines ended by a lone CR",
         "sep=;\r" + columnLine + "\r1;04.02.24 10:00;;0304;Fon 1;987654;0:01\r",
         {QStringLiteral("1;04.02.24 10:00;0304;Fon 1;987654;0:01")}, {}, 1, {}},
        {"a field too many and one too few",
         "sep=;\r\n" + columnLine + "\r\n1;05.02.24 10:00;Anna;0305;Fon 1;987654;0:01;extra\r\n"
         "1;05.02.24 11:00;Berta;0306;Fon 1;987654\r\n1;05.02.24 12:00;Carla;0307;Fon 1;987654;0:01\r\n",
         {QStringLiteral("1;05.02.24 12:00;0307;Fon 1;987654;0:01")}, {}, 1,
         QStringLiteral("ERROR <QVXFritzDataManager> Error wrong element count on 1;05.02.24 11:00;Berta;0306;Fon 1;987654")},
        {"a date out of range",
         "sep=;\r\n" + columnLine + "\r\n1;32.13.24 10:15;Anna;0308;Fon 1;987654;0:01\r\n"
         "1;06.02.24 10:00;Berta;0309;Fon 1;987654;0:01\r\n",
         {QStringLiteral("1;06.02.24 10:00;0309;Fon 1;987654;0:01")},
         {QStringLiteral("1;32.13.24 10:15;0308;Fon 1;987654;0:01")}, 1,
         QStringLiteral("ERROR <QVXFritzDataManager> Error: no CallDate from 32.13.24 10:15")},
        {"a duration without a colon",
         "sep=;\r\n" + columnLine + "\r\n1;07.02.24 10:00;Anna;0310;Fon 1;987654;5\r\n",
         {QStringLiteral("1;07.02.24 10:00;0310;Fon 1;987654;5")}, {}, 1, {}},
        {"a column line of six fields",
         "sep=;\r\nTyp;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer\r\n1;08.02.24 10:00;Anna;0311;Fon 1;987654\r\n",
         {}, {QStringLiteral("1;08.02.24 10:00;0311;Fon 1;987654")}, 0,
         QStringLiteral("ERROR <QVXFritzDataManager> Wrong column names line: Typ;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer")},
        {"a page instead of a list", "<html>\r\n<body>Anmeldung</body>\r\n</html>\r\n", {}, {}, 0,
         QStringLiteral("Wrong column names line: <body>Anmeldung</body>")},
        {"the column line only", "sep=;\r\n" + columnLine + "\r\n", {}, {}, 0, {}},
    };
    makeSync();
    useWebInterface();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // The store keeps the entries of earlier cases, so only the difference counts. The cases
        // use different dates and numbers to keep their ids apart.
        const qsizetype before = storedCalls().size();
        callsFile().setContent(each.content, "text/csv");
        // A new capture for each case keeps a line logged by an earlier one from satisfying this
        // check.
        Log::Capture log;
        refreshCalls();
        const QMap<QString, QVariantMap> calls = storedCalls();
        EXPECT_EQ(calls.size() - before, each.added);
        for (const QString &id : each.stored)
            EXPECT_TRUE(calls.contains(id)) << id.toStdString();
        for (const QString &id : each.missing)
            EXPECT_FALSE(calls.contains(id)) << id.toStdString();
        if (!each.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(each.logged)) << log.lines().join(u'\n').toStdString();
        }
    }
    // The unreadable text 5 gives a duration of 0 but stays as it is in the id, so the same line
    // is recognised at the next refresh.
    EXPECT_EQ(storedCalls().value(QStringLiteral("1;07.02.24 10:00;0310;Fon 1;987654;5")).value(ListEntryKey::duration),
              QVariant(qint64(0)));
    EXPECT_EQ(storedCalls().value(QStringLiteral("1;03.02.24 10:00;0303;Fon 1;987654;0:01")).value(ListEntryKey::name),
              QVariant(QStringLiteral("Jürgen")));
    EXPECT_EQ(storedCalls().value(QStringLiteral("1;02.02.24 10:00;0302;Fon 1;987654;0:01")).value(ListEntryKey::name),
              QVariant(QStringLiteral("Anna, Berta")));
}

TEST_F(CallsSyncTest, AnUnreachableBoxChangesNothing)
{
    makeSync();
    useWebInterface();
    // The list is read once while the box still answers, so that a failed refresh has entries it
    // could wrongly remove.
    const QStringList before = storedCalls().keys();
    m_box->stop();
    Log::Capture log;
    refreshCalls();
    EXPECT_EQ(storedCalls().keys(), before);
    EXPECT_TRUE(log.contains(QStringLiteral("no calls list"))) << log.lines().join(u'\n').toStdString();
    // The failed refresh must also end, not stay marked as running.
    EXPECT_FALSE(m_manager->refreshEntry(QVXFritzDataManager::List::Calls).isRunning());
}

TEST_F(CallsSyncTest, ARefreshThatHasNotBegunWhenTheSynchronisationEndsDoesNothing)
{
    makeSync();
    QSemaphore begin;
    // The hold keeps the refresh waiting at its start until the semaphore is released. It has to
    // be set before the analyze type, whose change starts the refresh.
    m_manager->refreshEntry(QVXFritzDataManager::List::Calls).setHoldForTesting([&] { begin.acquire(); });
    m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_manager->refreshEntry(QVXFritzDataManager::List::Calls).isRunning());
    // The order is the point of the test: the synchronisation goes while the refresh is still
    // held, and only then may the refresh go on. Released earlier, it could fill the store in the
    // ordinary way.
    m_sync.reset();
    begin.release();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(storedCalls().isEmpty());
    EXPECT_FALSE(m_manager->refreshEntry(QVXFritzDataManager::List::Calls).isRunning());
}

TEST_F(CallsSyncTest, DeletedCallsTheBoxStillListsComeBackAndOthersStayDeleted)
{
    makeSync();
    useWebInterface();
    // A call of type 4 is recorded by the application itself, so the box's list does not hold it
    // and cannot bring it back.
    const QString ownId = QStringLiteral("4;12.03.14 16:00:00;0309999;SIP0;40999888;");
    m_sync->mergeCalls({call(ownId, QStringLiteral("0309999"), QDateTime(QDate(2014, 3, 12), QTime(16, 0)))});
    const std::optional<CallsListEntry> erika = entryWithId(erikaId);
    const std::optional<CallsListEntry> own = entryWithId(ownId);
    ASSERT_TRUE(erika && own);

    m_sync->deleteCalls({erika->handle(), own->handle()});
    // The handles are dead at once, before any refresh has run. Erika's call therefore returns as
    // a new entry, and the old handle must not be used for it.
    EXPECT_FALSE(erika->isAlive());
    EXPECT_FALSE(own->isAlive());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(entryWithId(erikaId).has_value());
    EXPECT_FALSE(entryWithId(ownId).has_value());
    // Eight from the box and one of our own, less the two deleted, plus the one the box still
    // lists, makes eight again.
    EXPECT_EQ(storedCalls().size(), fixtureCsvCalls);
}

TEST_F(CallsSyncTest, CallsOfOneNumberShareOneLookupWhoseResultEachGets)
{
    makeSync();
    const QDateTime date(QDate(2024, 2, 1), QTime(10, 0));
    QList<QString> counted;
    // The real starter is wrapped, not replaced: the wrapper notes the number and how many entries
    // share it, then passes the lookup on so that the names really arrive.
    const QVXCallsListSynchronisation::LookupStarter lookUp = QVXCallsListSynchronisation::reverseLookupStarter(
        QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30")));
    m_sync->setLookupStarter([&](StoreContext &store, const QList<EntryHandle> &entries, const QString &number) {
        counted.append(QStringLiteral("%1 x%2").arg(number).arg(entries.size()));
        lookUp(store, entries, number);
    });
    // The same call twice in one list is one entry.
    m_sync->mergeCalls({call(QStringLiteral("a"), QStringLiteral("0309876543"), date),
                        call(QStringLiteral("b"), QStringLiteral("0309876543"), date.addSecs(60)),
                        call(QStringLiteral("b"), QStringLiteral("0309876543"), date.addSecs(60)),
                        call(QStringLiteral("c"), QStringLiteral("0897654321"), date.addSecs(120))});
    // The first number covers entries a and b, so it says x2 although three records carry it.
    EXPECT_EQ(counted, (QList<QString>{QStringLiteral("0309876543 x2"), QStringLiteral("0897654321 x1")}));
    EXPECT_EQ(storedCalls().size(), 3);
    // Each round fetches the entries anew, because the names are set by lookups that end some time
    // after mergeCalls has returned.
    const auto named = [&] {
        return entryWithId(QStringLiteral("a"))->name() == QStringLiteral("Bäckerei Müller & Söhne")
               && entryWithId(QStringLiteral("b"))->name() == QStringLiteral("Bäckerei Müller & Söhne")
               && entryWithId(QStringLiteral("c"))->name() == QStringLiteral("Praxis Dr. Weber");
    };
    EXPECT_TRUE(QTest::qWaitFor(named, 10000));
    // The numbering was made for DE and area code 30, so the leading 0 of 0309876543 gives way to
    // +49.
    EXPECT_EQ(entryWithId(QStringLiteral("b"))->normalizedRemotePhoneNumber(), QStringLiteral("+49309876543"));
}

TEST_F(CallsSyncTest, RecentCallsAreTheNewestDistinctNumbers)
{
    makeSync();
    const QDateTime start(QDate(2024, 2, 1), QTime(10, 0));
    QVariantList records;
    // The minute serves as both id and time, so a higher id is a newer call. The newest one has no
    // number.
    const QList<std::pair<int, const char *>> calls{
        {1, "030111"}, {2, "030222"}, {3, "030111"}, {4, "030222"}, {5, "030111"}, {6, ""},
    };
    for (const auto &[minute, number] : calls)
        records.append(call(QString::number(minute), QString::fromLatin1(number), start.addSecs(60 * minute)));
    m_sync->mergeCalls(records);

    const QList<CallsListEntry> recent = m_sync->recentCalls(10);
    // From the newest on, 6 is passed over for its empty number, 5 and 4 bring the two numbers,
    // and 3, 2 and 1 repeat them.
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(0).uniqueId(), QStringLiteral("5"));
    EXPECT_EQ(recent.at(1).uniqueId(), QStringLiteral("4"));
    EXPECT_EQ(m_sync->recentCalls(1).size(), 1);
    EXPECT_TRUE(m_sync->recentCalls(0).isEmpty());

    // Only the newest five times as many entries are looked at.
    records.clear();
    // Ten newer calls of one number push the older numbers back in the order of time.
    for (int minute = 10; minute < 20; ++minute)
        records.append(call(QString::number(minute), QStringLiteral("030333"), start.addSecs(60 * minute)));
    m_sync->mergeCalls(records);
    // For 2, the ten newest are looked at, minutes 19 to 10, and they share one number. For 3, it
    // is fifteen, which reaches down to minutes 6 to 2 and finds 030111 and 030222 as well.
    EXPECT_EQ(m_sync->recentCalls(2).size(), 1);
    EXPECT_EQ(m_sync->recentCalls(3).size(), 3);
}

TEST_F(CallsSyncTest, TheCallManagerIsOfferedTheRecentCallsOfItsSetting)
{
    makeSync();
    const QDateTime start(QDate(2024, 2, 1), QTime(10, 0));
    m_sync->mergeCalls({call(QStringLiteral("a"), QStringLiteral("030111"), start, QStringLiteral("Anna")),
                        call(QStringLiteral("b"), QStringLiteral("030222"), start.addSecs(60)),
                        call(QStringLiteral("c"), QStringLiteral("030333"), start.addSecs(120))});
    // What the lookups found.
    ASSERT_TRUE(context().setValues(entryWithId(QStringLiteral("a"))->handle(),
                                    {{ListEntryKey::addressbookURI, QStringLiteral("uid-anna")}}));
    ASSERT_TRUE(context().setValues(entryWithId(QStringLiteral("b"))->handle(), {{ListEntryKey::area, QStringLiteral("Berlin")}}));

    // The source is made from the synchronisation but is kept by the call manager too, so it can
    // outlive m_sync, as the end of this test has it.
    const auto source = std::make_shared<QVXRecentCallsFromStore>(*m_sync);
    QVXFritzCallManager callManager(m_model, m_model->telephoneNumbering());
    callManager.setRecentCallsSource(source);
    // The call manager's default: ten.
    const QVariantList all = callManager.recentCalls();
    ASSERT_EQ(all.size(), 3);
    // The whole map is compared, so a call without an address book entry must not carry that key
    // at all, not even with an empty value.
    EXPECT_EQ(all.at(0).toMap(), (QVariantMap{{QVXRecentCallRemotePhoneNumberKey, QStringLiteral("030333")},
                                              {QVXRecentCallNameKey, QString()},
                                              {QVXRecentCallNameIsAreaKey, false},
                                              {QVXRecentCallDateKey, start.addSecs(120)},
                                              {QVXRecentCallTypeKey, 1}}));
    // The area stands in for a missing name, and the flag tells the two apart.
    EXPECT_EQ(all.at(1).toMap().value(QVXRecentCallNameKey).toString(), QStringLiteral("Berlin"));
    EXPECT_TRUE(all.at(1).toMap().value(QVXRecentCallNameIsAreaKey).toBool());
    EXPECT_EQ(all.at(2).toMap().value(QVXRecentCallNameKey).toString(), QStringLiteral("Anna"));
    EXPECT_FALSE(all.at(2).toMap().value(QVXRecentCallNameIsAreaKey).toBool());
    EXPECT_EQ(all.at(2).toMap().value(QVXRecentCallAddressBookURIKey).toString(), QStringLiteral("uid-anna"));

    // The setting is read anew at each request: the same call manager gives two calls now, and a
    // negative count gives none.
    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXCallsListRecentCount, 2).ok());
    EXPECT_EQ(callManager.recentCalls().size(), 2);
    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXCallsListRecentCount, -5).ok());
    EXPECT_TRUE(callManager.recentCalls().isEmpty());

    // Once the synchronisation has ended there is nothing to offer.
    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXCallsListRecentCount, 10).ok());
    m_sync.reset();
    EXPECT_TRUE(callManager.recentCalls().isEmpty());
}

TEST_F(CallsSyncTest, AnEndedCallRefreshesThreeSecondsLater)
{
    struct Case
    {
        int type;
        bool refreshes;
    };
    // The types that end or break off a call start a refresh. Ringing, dialling and connecting do
    // not, as the call is still going on.
    const QList<Case> cases{
        {QVXFritzMonitorConnectionIncomingDisconnectedType, true},
        {QVXFritzMonitorConnectionIncomingFailedType, true},
        {QVXFritzMonitorConnectionOutgoingDisconnectedType, true},
        {QVXFritzMonitorConnectionRingType, false},
        {QVXFritzMonitorConnectionDialType, false},
        {QVXFritzMonitorConnectionIncomingConnectedType, false},
        {QVXFritzMonitorConnectionOutgoingConnectedType, false},
    };
    makeSync();
    // The hold runs with the refresh, away from the test's own thread, so the counter has to be
    // atomic.
    std::atomic<int> refreshes{0};
    m_manager->refreshEntry(QVXFritzDataManager::List::Calls).setHoldForTesting([&] { ++refreshes; });
    // Only the address is used, to give the notification a sender.
    int sender = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.type);
        refreshes = 0;
        NotificationCenter::defaultCenter().post(QVXFritzMonitorConnectionStateChangedNotification, &sender,
                                                 {{QVXFritzMonitorConnectionTypeKey, each.type}});
        // Whatever the notification has queued must run before the clock moves, or the three
        // seconds would be counted from a later time.
        QCoreApplication::processEvents();
        // The clock is moved by hand: at 2999 ms nothing may have begun, and the one millisecond
        // more makes the full three seconds.
        m_clock->advance(2999ms);
        ASSERT_TRUE(settle());
        EXPECT_EQ(refreshes, 0);
        m_clock->advance(1ms);
        ASSERT_TRUE(settle());
        EXPECT_EQ(refreshes, each.refreshes ? 1 : 0);
    }
    EXPECT_TRUE(storedCalls().isEmpty());
}

TEST_F(CallsSyncTest, AMissedOutgoingCallIsRecordedAtOnceAndSurvivesTheSwitchToTheBoxStore)
{
    makeSync();
    // The second port has a calls list name of its own. The entry must carry that one, Mobilteil
    // Küche, and not the port name Küche, because the box's list uses it too.
    m_model->setAvailablePhonePorts(
        {QVariantMap{{QVXFritzBoxFonPortNameKey, QStringLiteral("Fon 1")}, {QVXFritzBoxDeviceKey, QStringLiteral("1")}},
         QVariantMap{{QVXFritzBoxFonPortNameKey, QStringLiteral("Küche")},
                     {QVXFritzBoxFonPortCallsListNameKey, QStringLiteral("Mobilteil Küche")},
                     {QVXFritzBoxDeviceKey, QStringLiteral("11")}}});
    const std::unique_ptr<QVXFritzMonitor> monitor =
        QVXFritzMonitor::fritzMonitorWithHost(m_box->address().toString(), m_model->telephoneNumbering());
    ASSERT_TRUE(monitor);
    monitor->startMonitoring();
    CallMonitorService *callMonitor = m_box->service<CallMonitorService>();
    // Both ends must have the connection before the script is played, or its first events could
    // reach no one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->monitorStatus() == QVXFritzMonitorStatusOpen; }, 5000));
    ASSERT_TRUE(callMonitor->waitForConnections(1));

    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("missed-internet-call.txt")).ok());
    // The event date is the DISCONNECT's, when the call ended.
    const QString missedId = QStringLiteral("4;12.03.14 15:20:31;0897766554;SIP0;40999888;");
    ASSERT_TRUE(QTest::qWaitFor([&] { return entryWithId(missedId).has_value(); }, 5000));
    // Until the box is known by its serial, the entries live in a store in memory.
    EXPECT_TRUE(context().isInMemory());
    const QVariantMap missed = storedCalls().value(missedId);
    EXPECT_EQ(missed.value(ListEntryKey::type).toString(), QStringLiteral("4"));
    EXPECT_EQ(missed.value(ListEntryKey::localPhoneNumber).toString(), QStringLiteral("Internet: 40999888"));
    EXPECT_EQ(missed.value(ListEntryKey::duration).toLongLong(), 0);
    EXPECT_EQ(missed.value(ListEntryKey::extension).toString(), QStringLiteral("Mobilteil Küche"));
    EXPECT_EQ(missed.value(ListEntryKey::remotePhoneNumber).toString(), QStringLiteral("0897766554"));
    EXPECT_EQ(missed.value(ListEntryKey::date).toDateTime(), QDateTime(QDate(2014, 3, 12), QTime(15, 20, 31)));
    monitor->stopMonitoring();

    // The box becomes known: its store takes the call over, and its own entry
    // for the call stands beside it.
    useTR064();
    // The serial tells which box this is, and the store changes from memory to that box's file.
    // What memory holds has to be carried over, or the missed call would be lost.
    m_model->setTr064Serial(QStringLiteral("9CC7A6A0C5D2"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(context().isInMemory());
    const QMap<QString, QVariantMap> calls = storedCalls();
    EXPECT_EQ(calls.value(missedId).value(ListEntryKey::localPhoneNumber).toString(), QStringLiteral("Internet: 40999888"));
    // The box lists the same call as type 3, to the minute and with its own spelling of the
    // number. The two ids differ, so nothing merges the entries.
    EXPECT_EQ(calls.value(QStringLiteral("3;12.03.14 15:20;0897766554;Mobilteil Küche;SIP: 40999888;0:00"))
                  .value(ListEntryKey::type)
                  .toString(),
              QStringLiteral("3"));
    // Four calls from the document and the one carried over.
    EXPECT_EQ(calls.size(), 5);
}

TEST_F(CallsSyncTest, AMissedOutgoingCallOnAnotherLineKeepsItsNumberAndAnUnknownPortNoExtension)
{
    makeSync();
    Log::Capture log;
    // The event is handed over directly, without a monitor, and the entry is there as soon as the
    // call returns.
    m_sync->connectionStateChanged({{QVXFritzMonitorConnectionTypeKey, QVXFritzMonitorConnectionOutgoingFailedType},
                                    {QVXFritzMonitorEventDateKey, QStringLiteral("gestern")},
                                    {QVXFritzMonitorRemoteNumberKey, QStringLiteral("0897766554")},
                                    {QVXFritzMonitorLocalNumberKey, QStringLiteral("987654")},
                                    {QVXFritzMonitorConnectionChannelKey, QStringLiteral("ISDN")},
                                    {QVXFritzMonitorConnectionDeviceKey, QStringLiteral("9")}});
    // The id takes the date text as it came, even where it is no date, so only the entry's date
    // falls back to the clock.
    const QVariantMap missed = storedCalls().value(QStringLiteral("4;gestern;0897766554;ISDN;987654;"));
    // On the SIP0 channel the own number got Internet: before it; on ISDN it stays bare.
    EXPECT_EQ(missed.value(ListEntryKey::localPhoneNumber).toString(), QStringLiteral("987654"));
    // No port is set up for device 9, so the extension is left unset and not stored as an empty
    // text.
    EXPECT_FALSE(missed.value(ListEntryKey::extension).isValid());
    // A date the box wrote otherwise is the time the event came.
    EXPECT_EQ(missed.value(ListEntryKey::date).toDateTime(), m_clock->now());
    EXPECT_TRUE(log.contains(
        QStringLiteral("ERROR <QVXFritzDataManager> Error Wrong date in outgoing call: gestern using current date")));
}

} // namespace
