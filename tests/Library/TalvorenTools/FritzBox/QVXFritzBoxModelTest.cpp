/*
 * Checks the box model without the analysis that normally fills it: the tests set what an analysis
 * would learn and look at what the model shows, announces, saves and forgets. Two rules run
 * through them. While an analysis is due, type and version are hidden, so many tests clear that
 * flag before reading them; and a change of host clears what was learnt unless it is the same box.
 * Time comes from a clock the tests move themselves, and deliveries to the main thread wait until
 * a test processes its events.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// These lists serve both as what is set and as what is expected back, so the comparisons below
// cover whole entries and not just their number.
const QVariantList lines{QVariantMap{{QVXFritzBoxFonMSNValueKey, QStringLiteral("987654")},
                                     {QVXFritzBoxFonMSNTypeKey, QVXFritzBoxFonMSNTypeISDN}}};
const QVariantList ports{QVariantMap{{QVXFritzBoxDialFonPortKey, QStringLiteral("1")},
                                     {QVXFritzBoxFonPortNameKey, QStringLiteral("Küche")}}};
const QVariantList answeringMachines{QVariantMap{{QVXFritzBoxTAMNameKey, QStringLiteral("Anrufbeantworter")},
                                                 {QVXFritzBoxTAMIDKey, QStringLiteral("0")},
                                                 {QVXFritzBoxTAMActiveKey, true}}};

// Records what reaches the delegate, and on which thread.
class RecordingDelegate final : public QVXFritzBoxDelegate
{
public:
    void closePasswordPanels(QVXFritzBox &) override { ++closedPanels; }
    // Both lists grow under one lock, so entry i of threads is the thread that posted entry i of
    // posted.
    void postDistributedNotification(const QString &name, const QVariantMap &userInfo) override
    {
        std::lock_guard lock(mutex);
        posted.append({name, userInfo});
        threads.append(std::this_thread::get_id());
    }

    std::mutex mutex;
    QList<QPair<QString, QVariantMap>> posted;
    QList<std::thread::id> threads;
    int closedPanels = 0;
};

// An analysis that notes each run.
class CountingAnalysis final : public QVXFritzBoxAnalysis
{
public:
    // Clears the due flag itself, since a later analyzeBox() of the model is held back only by
    // that flag. The model is called before the lock is taken, so the mutex covers nothing but the
    // fields below.
    bool analyzeBox(QVXFritzBox &box) override
    {
        box.setAnalysisDue(false);
        std::lock_guard lock(mutex);
        ++runs;
        full = box.analyzeFull();
        thread = std::this_thread::get_id();
        ran.notify_all();
        return true;
    }

    // Counts all runs since the analysis was made, not further ones, so a run that ended before
    // the call is not missed. The limit of 10 seconds is real time, not the test clock's; when it
    // passes, the result is false and the test fails instead of hanging.
    bool waitForRuns(int count)
    {
        std::unique_lock lock(mutex);
        return ran.wait_for(lock, 10s, [&] { return runs >= count; });
    }

    std::mutex mutex;
    std::condition_variable ran;
    int runs = 0;
    bool full = false;
    std::thread::id thread;
};

class QVXFritzBoxModelTest : public FritzBoxTest
{
protected:
    // Made anew for each test while the fixture is constructed, so anything a model reads on
    // creation has to be in place earlier or needs a model of its own.
    std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
};

TEST_F(QVXFritzBoxModelTest, FreshModelKnowsNothingOfTheBoxYet)
{
    EXPECT_EQ(model->boxHTTPHostName(), QString());
    EXPECT_EQ(model->boxHTTPPort(), NetworkTargets::port(NetworkTargets::Port::Http));
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeUnknown);
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeUnknown);
    EXPECT_EQ(model->SID(), QVXFritzBoxLogin::noSession);
    EXPECT_EQ(model->lastAccess(), QVXFritzBox::distantPast());
    EXPECT_TRUE(model->challenge().isNull());
    EXPECT_EQ(model->encoding(), TextCodec::UTF8);
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(model->callsListFilename(), QStringLiteral("FRITZ!Box_Anrufliste.csv"));
    EXPECT_TRUE(model->shouldLoadFromDisk());
    EXPECT_FALSE(model->analyzationReady());
    EXPECT_TRUE(model->isAnalysisDue());
    EXPECT_TRUE(model->availableMSN().isEmpty());
    EXPECT_FALSE(model->availablePhonebooks().has_value());
    EXPECT_FALSE(model->loginValid());
    // Without a host there is nothing to analyse, so no timer.
    EXPECT_FALSE(m_clock->nextFireIn().has_value());
    EXPECT_TRUE(model->description().endsWith(QStringLiteral(": :%1>").arg(model->boxHTTPPort())));
}

TEST_F(QVXFritzBoxModelTest, NumberingFollowsTheCountrySetting)
{
    TemporaryEnvironment environment;
    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXTelephoneCountry, QStringLiteral("AT")).ok());
    // The fixture's model was created before the country was set, so the setting is tried on a new
    // one.
    const auto austrian = QVXFritzBox::create();
    ASSERT_NE(austrian->telephoneNumbering(), nullptr);
    EXPECT_EQ(austrian->telephoneNumbering()->twoLetterCountryCode(), QStringLiteral("AT"));
    EXPECT_EQ(austrian->telephoneNumbering()->telephoneCountryCode(), QStringLiteral("43"));
}

TEST_F(QVXFritzBoxModelTest, IdentityIsHiddenWhileAnAnalysisIsDue)
{
    model->setBoxType(54);
    model->setMajorVersion(4);
    model->setMinorVersion(86);
    model->setModVersion(QStringLiteral("-12345"));
    model->setBoxTypeString(QStringLiteral("FRITZ!Box Fon WLAN 7270"));
    EXPECT_EQ(model->boxType(), 0);
    EXPECT_EQ(model->majorVersion(), 0);
    EXPECT_TRUE(model->modVersion().isNull());
    EXPECT_TRUE(model->boxTypeString().isNull());
    // The combined version is not hidden: major times 1000 plus minor, 4 * 1000 + 86 = 4086, can
    // be read even while an analysis is due.
    EXPECT_EQ(model->firmwareVersion(), 4086);
    EXPECT_EQ(model->firmwareDescription(),
              (QVariantMap{{QStringLiteral("majorVersion"), 4}, {QStringLiteral("minorVersion"), 86}}));

    model->setTr064Serial(QStringLiteral("00040E123456"));
    // The snapshot follows the same rule: the serial only.
    const QVXFritzBoxIdentity due = model->identity();
    EXPECT_EQ(due.boxType, 0);
    EXPECT_TRUE(due.boxTypeString.isNull());
    EXPECT_EQ(due.tr064Serial, QStringLiteral("00040E123456"));

    // The setters kept their values all along. Clearing the flag shows them without setting
    // anything again.
    model->setAnalysisDue(false);
    EXPECT_EQ(model->boxType(), 54);
    EXPECT_EQ(model->minorVersion(), 86);
    EXPECT_EQ(model->modVersion(), QStringLiteral("-12345"));
    const QVXFritzBoxIdentity known = model->identity();
    EXPECT_EQ(known.boxType, 54);
    EXPECT_EQ(known.majorVersion, 4);
    EXPECT_EQ(known.minorVersion, 86);
    EXPECT_EQ(known.modVersion, QStringLiteral("-12345"));
    EXPECT_EQ(known.boxTypeString, QStringLiteral("FRITZ!Box Fon WLAN 7270"));
}

TEST_F(QVXFritzBoxModelTest, MenuPageFollowsTheFirmwareRuleAsItStands)
{
    // While an analysis is due, type and version would read as 0 whatever the cases set. With the
    // flag cleared, 54.3.41 is the one case below both limits; 54.3.42 fails on the minor version,
    // 29.4.10 on the major, and 0.3.10 has no known type.
    model->setAnalysisDue(false);
    struct Case
    {
        int type, major, minor;
        int page;
    };
    // Index 1 only when box type is known and both major < 4 and minor < 42.
    for (const Case &each : {Case{0, 3, 10, 0}, Case{29, 4, 10, 0}, Case{54, 3, 41, 1}, Case{54, 3, 42, 0},
                             Case{29, 3, 94, 0}, Case{29, 5, 10, 0}}) {
        model->setBoxType(each.type);
        model->setMajorVersion(each.major);
        model->setMinorVersion(each.minor);
        EXPECT_EQ(model->mainMenuPath(), QVXFritzBoxRequestTemplates::mainMenuPages().at(each.page))
            << each.type << "." << each.major << "." << each.minor;
    }
}

TEST_F(QVXFritzBoxModelTest, HostChangeSchedulesAnAnalysisInTwoSecondsThenEvery900)
{
    const auto analysis = std::make_shared<CountingAnalysis>();
    // Set before the host, because the host starts the timer and the first run needs an analysis
    // to call.
    model->setAnalysis(analysis);
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    EXPECT_EQ(model->boxMainHostName(), QStringLiteral("fritz.box"));
    EXPECT_EQ(m_clock->nextFireIn(), 2s);

    m_clock->advance(2s);
    // Moving the clock only sets the run off; it happens on another thread, so the test has to
    // wait before it reads what was noted.
    ASSERT_TRUE(analysis->waitForRuns(1));
    EXPECT_TRUE(analysis->full);
    EXPECT_NE(analysis->thread, std::this_thread::get_id());
    EXPECT_EQ(m_clock->nextFireIn(), 900s);

    // The same host again changes nothing; a wake moves the run to 15 s.
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    EXPECT_EQ(m_clock->nextFireIn(), 900s);
    NotificationCenter::defaultCenter().post(QVXWorkspaceDidWakeNotification);
    // Waking cuts the remaining 900 seconds down to 15 and does not wait for the old time.
    EXPECT_EQ(m_clock->nextFireIn(), 15s);
    model->setUpdateInterval(120s);
    // A new interval replaces the pending time at once, even when that is later than the 15
    // seconds left.
    EXPECT_EQ(m_clock->nextFireIn(), 120s);

    // A run that is not due does nothing.
    model->analyzeBox();
    // The last run cleared the due flag, so the direct call found nothing to do and the count
    // stays at 1.
    EXPECT_EQ(analysis->runs, 1);
    // The timer's run takes place although the flag was cleared, unlike the direct call above.
    m_clock->advance(120s);
    ASSERT_TRUE(analysis->waitForRuns(2));

    // Without a host the timer goes; once invalidated it never comes back.
    model->setBoxHTTPHostName(QString());
    EXPECT_FALSE(m_clock->nextFireIn().has_value());
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    // The timer comes back with the short delay of a new host, not with the 120 seconds of the
    // update interval.
    EXPECT_EQ(m_clock->nextFireIn(), 2s);
    model->invalidate();
    EXPECT_FALSE(m_clock->nextFireIn().has_value());
    model->setBoxHTTPHostName(QStringLiteral("192.0.2.1"));
    // Invalidation is final: the new host brings no timer, whereas the same step worked before.
    EXPECT_FALSE(m_clock->nextFireIn().has_value());
    EXPECT_TRUE(model->isInvalidated());
}

TEST_F(QVXFritzBoxModelTest, TimerIsMadeOnTheMainThreadWithoutWaitingForIt)
{
    // A thread that holds the session lock sets the host while the main thread
    // waits for that lock: nothing may wait for the main thread meanwhile.
    std::promise<void> locked;
    std::promise<void> release;
    // The worker takes the lock, reports it, sets the host and keeps the lock until released. If
    // setting the host waited for the main thread, that thread would be stuck in boxPassword() on
    // the same lock, and neither could go on.
    std::thread worker([&] {
        QMutexLocker session(&QVXFritzBox::sessionLock());
        locked.set_value();
        model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
        release.get_future().wait();
    });
    locked.get_future().wait();
    // Holds whether or not the worker has set the host by now, because the main thread has not
    // processed any events yet.
    EXPECT_FALSE(m_clock->nextFireIn().has_value()); // handed to the main thread, not made yet
    // Has to come before boxPassword(), which blocks until the worker lets go of the session lock.
    release.set_value();
    (void)model->boxPassword(); // waits for the session lock
    // After the join the host has surely been set and the request for the timer is queued, so one
    // round of events is enough to make it.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clock->nextFireIn(), 2s);
}

TEST_F(QVXFritzBoxModelTest, SameBoxByAnotherNameKeepsWhatWasLearnt)
{
    // Gives the name the address that is used as the second host below. Equal addresses are what
    // make the two names one box.
    NetworkTargets::addHost(QStringLiteral("fritz.box"), QHostAddress(QStringLiteral("127.0.0.2")));
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    model->setTr064Serial(QStringLiteral("00040E123456"));
    model->setAvailableMSN(lines);
    model->setBoxType(54);

    model->setBoxHTTPHostName(QStringLiteral("127.0.0.2"));
    // The first name stays the main one, although the host in use is now the address.
    EXPECT_EQ(model->boxMainHostName(), QStringLiteral("fritz.box"));
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeTR064);
    EXPECT_EQ(model->tr064Serial(), QStringLiteral("00040E123456"));
    EXPECT_EQ(model->availableMSN(), lines);
    // With the flag still set the type would read as 0 in any case. Clearing it shows that 54 is
    // really gone and not just hidden.
    model->setAnalysisDue(false);
    EXPECT_EQ(model->boxType(), 0); // type and firmware are read again
}

TEST_F(QVXFritzBoxModelTest, AnotherBoxStartsFromNothing)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    model->setDelegate(delegate);
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    model->setTr064Serial(QStringLiteral("00040E123456"));
    model->setTr064Port(49000);
    model->setAvailableMSN(lines);
    model->setAvailablePhonePorts(ports);
    model->setAvailableTAM(answeringMachines);
    model->setAvailablePhonebooks(QVariantList{QVariantMap{{QStringLiteral("PhonebookID"), QStringLiteral("0")}}});
    model->setTr064Phonebook({{QStringLiteral("0"), QVariantList{QVariantMap{}}}});
    model->insertObjectInPhoneBookAtIndex(QVariantMap{{QStringLiteral("name"), QStringLiteral("Anna")}}, 0);
    model->setUsePSTN(true);
    model->setStorageAccessEnabled(true);
    model->setHasStoragePassword(true);
    model->setNewPhoneBookFormat(true);
    model->setLoginType(QVXFritzBoxLoginTypeChallenge);
    model->setSID(QStringLiteral("0123456789abcdef"));
    model->setLastAccess(m_clock->now());
    model->setEnteredBoxPassword(QStringLiteral("typed for the old box"));
    model->setBoxLanguageCode(QStringLiteral("en"));
    model->setDontUseStorage(true);
    // Looked at before the change so that the resets below have something to undo; a model that
    // never took the values would pass them too.
    EXPECT_EQ(model->session().sid, QStringLiteral("0123456789abcdef"));
    EXPECT_TRUE(model->capabilities().usePSTN);

    // Delivers what the first host and the setters have queued, so closedBefore holds only earlier
    // calls and the one more expected at the end belongs to the new host.
    QCoreApplication::processEvents();
    const int closedBefore = delegate->closedPanels;
    QList<QString> serials;
    // Connected without a receiver, so the function runs directly on the emitting thread and the
    // list is filled by the time the host has been set.
    QObject::connect(model.get(), &QVXFritzBox::tr064SerialChanged, [&](const QString &serial) { serials.append(serial); });
    int phoneBookLists = 0;
    QObject::connect(model.get(), &QVXFritzBox::availablePhonebooksChanged, [&] { ++phoneBookLists; });
    model->setBoxHTTPHostName(QStringLiteral("other.box"));

    // Exactly one announcement, carrying the empty serial: observers hear that the old box is gone
    // and not just that something changed.
    EXPECT_EQ(serials, QList<QString>{QString()});
    EXPECT_EQ(phoneBookLists, 1);
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeUnknown);
    EXPECT_EQ(model->tr064Port(), 0);
    EXPECT_TRUE(model->availableMSN().isEmpty());
    EXPECT_TRUE(model->availablePhonePorts().isEmpty());
    EXPECT_TRUE(model->availableTAM().isEmpty());
    EXPECT_FALSE(model->availablePhonebooks().has_value());
    EXPECT_TRUE(model->tr064Phonebook().isEmpty());
    EXPECT_EQ(model->countOfPhoneBook(), 0);
    EXPECT_FALSE(model->usePSTN());
    EXPECT_FALSE(model->storageAccessEnabled());
    EXPECT_FALSE(model->hasStoragePassword());
    EXPECT_FALSE(model->isNewPhoneBookFormat());
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeUnknown);
    EXPECT_FALSE(model->loginValid());
    // A password typed for the old box must not be offered to another one.
    EXPECT_FALSE(model->enteredBoxPassword().has_value());
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("de"));
    const QVXFritzBoxCapabilities capabilities = model->capabilities();
    EXPECT_FALSE(capabilities.usePSTN || capabilities.storageAccessEnabled || capabilities.hasStoragePassword);
    EXPECT_TRUE(capabilities.dontUseStorage) << "the user's setting, not the box's";
    const QVXFritzBoxSessionState session = model->session();
    // The snapshot is checked besides the single getters, since it has to follow the same reset.
    EXPECT_EQ(session.sid, QVXFritzBoxLogin::noSession);
    EXPECT_TRUE(session.challenge.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->closedPanels, closedBefore + 1);
}

TEST_F(QVXFritzBoxModelTest, ADifferentPhoneBookListIsAnnounced)
{
    int changes = 0;
    QObject::connect(model.get(), &QVXFritzBox::availablePhonebooksChanged, [&] { ++changes; });
    const QVariantList books{QVariantMap{{QStringLiteral("PhonebookID"), QStringLiteral("0")}}};
    model->setAvailablePhonebooks(books);
    model->setAvailablePhonebooks(books);
    EXPECT_EQ(changes, 1) << "the same list again is no change";
    // A fresh model has no list at all, so the first set counts 1, the repeated one nothing, the
    // change to an empty list 2, and the change back to none 3.
    model->setAvailablePhonebooks(QVariantList{});
    model->setAvailablePhonebooks(std::nullopt);
    EXPECT_EQ(changes, 3) << "an empty list is not the same as none read yet";
}

TEST_F(QVXFritzBoxModelTest, LinesAndPortsAreAnnouncedToOtherProgramsFromTheSettingThread)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    model->setDelegate(delegate);
    QObject receiver;
    QList<QVariantList> seenOnMain;
    // The receiver lives on the main thread, so Qt queues a signal emitted on another thread until
    // the main thread processes its events.
    QObject::connect(model.get(), &QVXFritzBox::availableMSNChanged, &receiver,
                     [&](const QVariantList &value) { seenOnMain.append(value); });

    std::thread::id setter;
    // Joined at once, so setter and the delegate's lists are complete and can be read here without
    // a lock.
    std::thread([&] {
        setter = std::this_thread::get_id();
        model->setAvailableMSN(lines);
        model->setAvailablePhonePorts(ports);
    }).join();
    ASSERT_EQ(delegate->posted.size(), 2);
    EXPECT_EQ(delegate->posted.at(0).first, QVXFritzBoxMSNFoundNotification);
    EXPECT_EQ(delegate->posted.at(0).second, (QVariantMap{{QStringLiteral("MSNArray"), lines}}));
    EXPECT_EQ(delegate->posted.at(1).first, QVXFritzBoxPortsFoundNotification);
    EXPECT_EQ(delegate->posted.at(1).second, (QVariantMap{{QStringLiteral("portsArray"), ports}}));
    // The delegate is called directly by the setters, so it has to cope with being called on any
    // thread that sets these values.
    EXPECT_EQ(delegate->threads, (QList<std::thread::id>{setter, setter}));
    // Observers on the main thread hear of it through their own event loop.
    EXPECT_TRUE(seenOnMain.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seenOnMain, QList<QVariantList>{lines});

    // The very list again is no news; an equal list made anew is.
    model->setAvailableMSN(model->availableMSN());
    EXPECT_EQ(delegate->posted.size(), 2);
    // Equal to lines in content but with storage of its own, so a comparison by value would call
    // it no change. Here it counts as news and brings the third posting.
    QVariantList copy;
    copy.append(lines.first());
    model->setAvailableMSN(copy);
    EXPECT_EQ(delegate->posted.size(), 3);
}

TEST_F(QVXFritzBoxModelTest, FirmwareNotificationCarriesWhatIsKnownInOrder)
{
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    model->setAnalysisDue(false);
    QList<Notification> received;
    std::thread::id postedOn;
    const Subscription subscription = NotificationCenter::defaultCenter().addObserver(
        QVXFritzBoxFirmwareFoundNotification, model.get(), [&](const Notification &notification) {
            received.append(notification);
            postedOn = std::this_thread::get_id();
        });

    model->postFirmwareFound(); // no type string: the host alone
    model->setBoxTypeString(QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    model->setBoxType(84);
    model->setMajorVersion(4);
    model->setMinorVersion(86);
    std::thread::id poster;
    // The observer writes to received without a lock, so the poster has to be joined before the
    // test reads the list.
    std::thread([&] {
        poster = std::this_thread::get_id();
        model->postFirmwareFound();
    }).join();

    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(0).userInfo, (QVariantMap{{QStringLiteral("boxHTTPHostName"), QStringLiteral("fritz.box")}}));
    EXPECT_EQ(received.at(1).sender, model.get());
    EXPECT_EQ(received.at(1).userInfo, (QVariantMap{{QStringLiteral("boxHTTPHostName"), QStringLiteral("fritz.box")},
                                                    {QStringLiteral("boxTypeString"), QStringLiteral("FRITZ!Box Fon WLAN 7390")},
                                                    {QStringLiteral("boxType"), 84},
                                                    {QStringLiteral("majorVersion"), 4},
                                                    {QStringLiteral("minorVersion"), 86}}));
    // The observer ran on the thread that posted, not on the main thread and not through an event
    // loop.
    EXPECT_EQ(postedOn, poster);
}

TEST_F(QVXFritzBoxModelTest, StorageFeaturesNeedTheStorageAndTheUsersConsent)
{
    QList<bool> fax;
    QObject::connect(model.get(), &QVXFritzBox::supportsFaxChanged, [&](bool supports) { fax.append(supports); });
    model->setStorageAccessEnabled(true);
    // Access to the storage is not enough by itself; it has to be analysed as well, as the next
    // step shows.
    EXPECT_FALSE(model->supportsFax());
    model->setStorageAnalyzed(true);
    EXPECT_TRUE(model->supportsFax());
    // Answering machine support needs all that fax does and also at least one machine in the list.
    EXPECT_FALSE(model->supportsTam());
    model->setAvailableTAM(answeringMachines);
    EXPECT_TRUE(model->supportsTam());
    model->setDontUseStorage(true);
    EXPECT_FALSE(model->supportsFax());
    EXPECT_FALSE(model->supportsTam());
    // Two announcements for all the steps above: true when the second condition is met, false when
    // the user's consent goes. Steps that leave the answer as it was announce nothing.
    EXPECT_EQ(fax, (QList<bool>{true, false}));
}

TEST_F(QVXFritzBoxModelTest, OnlyPlainValuesBecomeFolderNamesOrCommandText)
{
    for (const char *serial : {"00040E123456", "A-b_9", ""}) {
        model->setTr064Serial(QString::fromLatin1(serial));
        EXPECT_EQ(model->tr064Serial(), QString::fromLatin1(serial));
    }
    for (const char *serial : {"../boxes", "a/b", ".", "a b", "ümlaut"}) {
        // A good serial is set first to show that a bad one clears it. If it were only ignored,
        // "kept" would still be there and the model would use the folder of another box.
        model->setTr064Serial(QStringLiteral("kept"));
        model->setTr064Serial(QString::fromUtf8(serial));
        EXPECT_EQ(model->tr064Serial(), QString()) << serial;
    }
    // Each character is allowed here; the length of 65 alone gets it turned down.
    model->setTr064Serial(QString(65, u'a'));
    EXPECT_EQ(model->tr064Serial(), QString());

    // A bad language code is ignored and the earlier one stays, unlike a bad serial, which clears
    // the old value. Capitals are not accepted either.
    model->setBoxLanguageCode(QStringLiteral("de&sid=1"));
    model->setBoxLanguageCode(QStringLiteral("DE"));
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("de"));
    // Neither name may take hold: one leads out of its folder, the other contains "$". The default
    // from the fresh model remains, and a plain name is taken afterwards.
    model->setCallsListFilename(QStringLiteral("../../etc/passwd"));
    model->setCallsListFilename(QStringLiteral("x$login$"));
    EXPECT_EQ(model->callsListFilename(), QStringLiteral("FRITZ!Box_Anrufliste.csv"));
    model->setCallsListFilename(QStringLiteral("FRITZ!Box_Calllist.csv"));
    EXPECT_EQ(model->callsListFilename(), QStringLiteral("FRITZ!Box_Calllist.csv"));
    model->setSID(QStringLiteral("0123&sid=456789"));
    EXPECT_EQ(model->SID(), QVXFritzBoxLogin::noSession);
}

TEST_F(QVXFritzBoxModelTest, BoxInfoRoundTripsThroughTheSerialsFolder)
{
    TemporaryEnvironment environment;
    model->setTr064Serial(QStringLiteral("00040E123456"));
    model->setAnalysisDue(false);
    model->setBoxLanguageCode(QStringLiteral("en"));
    model->setBoxType(84);
    model->setMajorVersion(4);
    model->setMinorVersion(86);
    model->setBoxTypeString(QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    model->setEncoding(TextCodec::ISOLatin1);
    model->setCallsListFilename(QStringLiteral("FRITZ!Box_Calllist.csv"));
    model->setAvailableMSN(lines);
    model->setAvailablePhonePorts(ports);
    model->setAvailableTAM(answeringMachines);
    model->setUsePSTN(true);
    model->setHasStoragePassword(true);
    model->setStorageAnalyzed(true);
    model->setStorageAccessEnabled(true);
    model->setNewPhoneBookFormat(true);
    model->setLoginType(QVXFritzBoxLoginTypeChallenge);
    const QVariantList phoneBooks{QVariantMap{{QStringLiteral("PhonebookID"), QStringLiteral("0")},
                                              {QStringLiteral("NewPhonebookName"), QStringLiteral("Telefonbuch")}}};
    model->setAvailablePhonebooks(phoneBooks);
    ASSERT_TRUE(model->saveBoxInfo().ok());

    // The serial names the folder, which is why only plain serials are accepted.
    const QString path = Paths::applicationSupportFolder() + QStringLiteral("/00040E123456/boxInfo.plist");
    ASSERT_TRUE(QFileInfo::exists(path));
    // The mask picks out the read rights of group and others, and none of them may be left.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    const Result<QVariant> written = PropertyList::readFile(path);
    ASSERT_TRUE(written.ok());
    EXPECT_FALSE(written->toMap().contains(QStringLiteral("modVersion"))); // no value, no key
    // Stored as a plain number, the value of QVXFritzBoxLoginTypeChallenge. It is in the file, but
    // the loading model below stays at the unknown type.
    EXPECT_EQ(written->toMap().value(QStringLiteral("loginType")), qint64(3));

    const auto loaded = QVXFritzBox::create();
    // Has to be set before loading, because it decides which folder the file is read from.
    loaded->setTr064Serial(QStringLiteral("00040E123456"));
    ASSERT_TRUE(loaded->loadBoxInfo());
    // Needed before the type is compared, or it would read as 0 although it was loaded.
    loaded->setAnalysisDue(false);
    EXPECT_EQ(loaded->boxLanguageCode(), QStringLiteral("en"));
    EXPECT_EQ(loaded->boxType(), 84);
    EXPECT_EQ(loaded->firmwareVersion(), 4086);
    EXPECT_EQ(loaded->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(loaded->encoding(), TextCodec::ISOLatin1);
    EXPECT_EQ(loaded->callsListFilename(), QStringLiteral("FRITZ!Box_Calllist.csv"));
    EXPECT_EQ(loaded->availableMSN(), lines);
    EXPECT_EQ(loaded->availablePhonePorts(), ports);
    EXPECT_EQ(loaded->availableTAM(), answeringMachines);
    EXPECT_TRUE(loaded->usePSTN());
    EXPECT_FALSE(loaded->usePOTS());
    // Not a stored value of its own: it is true only if storage access, the finished storage
    // analysis and the answering machines all came back.
    EXPECT_TRUE(loaded->supportsTam());
    EXPECT_TRUE(loaded->isNewPhoneBookFormat());
    EXPECT_EQ(loaded->availablePhonebooks(), phoneBooks);
    EXPECT_EQ(loaded->loginType(), QVXFritzBoxLoginTypeUnknown); // written, never read back

    // A box without a serial keeps its file in the base folder; none there yet.
    const auto unnamed = QVXFritzBox::create();
    EXPECT_FALSE(unnamed->loadBoxInfo());
    ASSERT_TRUE(unnamed->saveBoxInfo().ok());
    EXPECT_TRUE(QFileInfo::exists(Paths::applicationSupportFolder() + QStringLiteral("/boxInfo.plist")));
}

TEST_F(QVXFritzBoxModelTest, DamagedBoxInfoGivesDefaultsForWhatIsWrong)
{
    TemporaryEnvironment environment;
    // An empty serial stands for the base folder, where the fixture's model, which has no serial,
    // looks for its file.
    const QString folder = *QVXFritzBox::applicationSupportFolderForSerial(QString());
    // Each entry is wrong in its own way: a character that is not allowed, text instead of a
    // number, an unknown encoding, a list with a stray number in it, and text instead of a truth
    // value.
    ASSERT_TRUE(PropertyList::writeFile(folder + QStringLiteral("/boxInfo.plist"),
                                        QVariantMap{{QStringLiteral("boxLanguageCode"), QStringLiteral("x&y")},
                                                    {QStringLiteral("boxType"), QStringLiteral("54")},
                                                    {QStringLiteral("encoding"), qint64(999999)},
                                                    {QStringLiteral("availableMSN"), QVariantList{1, lines.first()}},
                                                    {QStringLiteral("usePSTN"), QStringLiteral("YES")}})
                    .ok());
    // Wrong entries do not make the load fail; they are passed over one by one.
    ASSERT_TRUE(model->loadBoxInfo());
    model->setAnalysisDue(false);
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("de"));
    // The text "54" is not converted to a number, so the type stays 0.
    EXPECT_EQ(model->boxType(), 0);
    EXPECT_EQ(model->encoding(), TextCodec::UTF8);
    // Only the bad element is dropped: the 1 goes, the entry after it stays, and the result equals
    // lines.
    EXPECT_EQ(model->availableMSN(), lines);
    EXPECT_FALSE(model->usePSTN());

    // Here the outermost value is a list, not a dictionary, so nothing can be looked up and the
    // load itself fails.
    ASSERT_TRUE(PropertyList::writeFile(folder + QStringLiteral("/boxInfo.plist"), QVariantList{}).ok());
    EXPECT_FALSE(model->loadBoxInfo());
}

TEST_F(QVXFritzBoxModelTest, TypedPasswordComesFirstAndSurvivesAFailedStore)
{
    // Passwords are kept under the host's name, so the host has to be set before one is stored.
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    ASSERT_TRUE(model->setBoxPassword(QStringLiteral("stored")).ok());
    EXPECT_EQ(model->boxPassword(), QStringLiteral("stored"));
    model->setEnteredBoxPassword(QStringLiteral("typed"));
    EXPECT_EQ(model->boxPassword(), QStringLiteral("typed"));

    // The keyring refuses: what was typed stays in use, and the caller hears of it.
    m_passwords->setFailWrites(true);
    EXPECT_FALSE(model->acceptEnteredBoxPassword().ok());
    EXPECT_EQ(model->enteredBoxPassword(), QStringLiteral("typed"));
    EXPECT_EQ(model->boxPassword(), QStringLiteral("typed"));
    // Storing another password fails as well and leaves the typed one in place, so a failed write
    // changes nothing the model uses.
    EXPECT_FALSE(model->setBoxPassword(QStringLiteral("other")).ok());
    EXPECT_EQ(model->boxPassword(), QStringLiteral("typed"));

    // Not to be stored: held in memory for this run.
    m_passwords->setFailWrites(false);
    // From here on accepting succeeds without writing. The entered value is cleared, the model
    // goes on answering "typed" from memory, and the store still holds "stored".
    model->setStoreBoxPasswordInKeychain(false);
    ASSERT_TRUE(model->acceptEnteredBoxPassword().ok());
    EXPECT_FALSE(model->enteredBoxPassword().has_value());
    EXPECT_EQ(model->boxPassword(), QStringLiteral("typed"));
    EXPECT_EQ(*m_passwords->password(QVXFritzBoxPasswordStore::Item::BoxPassword, QStringLiteral("fritz.box")),
              QStringLiteral("stored"));

    // Storing forgets what is held, so the store speaks again.
    ASSERT_TRUE(model->setBoxPassword(QStringLiteral("new")).ok());
    // If the held "typed" were kept, it would come before the store and hide the password just
    // saved.
    EXPECT_EQ(model->boxPassword(), QStringLiteral("new"));
}

TEST_F(QVXFritzBoxModelTest, FtpLoginNeedsAStoragePasswordTheBoxAsksFor)
{
    model->setBoxHTTPHostName(QStringLiteral("fritz.box"));
    EXPECT_EQ(model->ftpLogin(), QString());
    ASSERT_TRUE(model->setStoragePassword(QStringLiteral("usb-geheim")).ok());
    EXPECT_EQ(model->ftpLogin(), QString()); // the box has none to ask for
    model->setHasStoragePassword(true);
    EXPECT_EQ(model->ftpLogin(), QStringLiteral("ftpuser:usb-geheim"));
    ASSERT_TRUE(model->setStoragePassword(QString()).ok());
    // The box still asks for a password, but none is stored any more. The login is then empty as a
    // whole and not "ftpuser:" with nothing behind it.
    EXPECT_EQ(model->ftpLogin(), QString());

    // A program without a password store knows no password and stores none.
    QVXFritzBoxPasswordStore::install(nullptr);
    // Reading without a store gives an empty password, while writing reports an error, so the
    // caller learns that nothing was kept.
    EXPECT_EQ(model->boxPassword(), QString());
    EXPECT_TRUE(model->setBoxPassword(QStringLiteral("x")).error().is(QVXFritzBoxErrorDomain,
                                                                        QVXFritzBoxErrorNoPasswordStore));
}

} // namespace
