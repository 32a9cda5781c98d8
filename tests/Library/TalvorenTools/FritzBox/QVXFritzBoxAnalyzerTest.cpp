/*
 * Runs analyses against simulated boxes and checks what they leave in the box model, in boxInfo on
 * disk, in the notifications and in the schedule. A test adds its fixture boxes before it starts
 * the network, then makes a model and gives it a password. From there it either lets the next
 * scheduled run happen or triggers one by confirming a typed password, and reads lastResult() for
 * the outcome. The last test calls the analyzer directly instead. The recorders m_delegate and
 * m_pageChain show which side effects a run had.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordEntry.h"
#include "Parlovo/TR064/TR064.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"
#include "tests/fakebox/tr064/TR064Service.h"

#include <QFile>

namespace {

using namespace std::chrono_literals;

// The firmware notifications a box posts.
class FirmwareNotifications
{
public:
    // Observes this one box only, so that notifications of other models do not count. The lock
    // allows the callback to append on another thread than the one that reads the list.
    explicit FirmwareNotifications(const QVXFritzBox *box)
        : m_subscription(NotificationCenter::defaultCenter().addObserver(
              QVXFritzBoxFirmwareFoundNotification, box, [this](const Notification &notification) {
                  QMutexLocker lock(&m_mutex);
                  m_userInfos.append(notification.userInfo);
              }))
    {
    }

    // Returns a copy made under the lock, so the caller can go through it while further
    // notifications come in.
    QList<QVariantMap> userInfos() const
    {
        QMutexLocker lock(&m_mutex);
        return m_userInfos;
    }

private:
    mutable QMutex m_mutex;
    QList<QVariantMap> m_userInfos;
    // Declared last on purpose: members are built in this order and destroyed in reverse, so the
    // mutex and the list the callback uses exist before the subscription and outlast it.
    Subscription m_subscription;
};

class QVXFritzBoxAnalyzerTest : public AnalysisTest
{
protected:
    // An empty serial gives boxInfo.plist directly in the support folder; a serial such as
    // 9CC7A6A0B4A1 puts it in a folder of that name.
    QString boxInfoPath(const QString &serial) const
    {
        return Paths::applicationSupportFolder() + (serial.isEmpty() ? QString() : u'/' + serial) +
               QStringLiteral("/boxInfo.plist");
    }
};

TEST_F(QVXFritzBoxAnalyzerTest, BoxWithTR064IsAnalysedThroughIt)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QStringLiteral("tr064-geheim"));
    // Made before the run, since it records only what is posted after it subscribed.
    const FirmwareNotifications firmware(model.get());

    // Two separate questions: runNextAnalysis() tells that a run took place, lastResult() whether
    // it succeeded. A run that fails still passes the first check.
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeTR064);
    EXPECT_EQ(model->tr064Port(), box->port(NetworkTargets::Port::TR064));
    EXPECT_EQ(model->tr064Serial(), QStringLiteral("9CC7A6A0B4A1"));
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(model->boxType(), 84);
    // The thousands are the major version and the rest the minor one: 5050 is 5 * 1000 + 50, which
    // matches the minor version 50 announced further down.
    EXPECT_EQ(model->firmwareVersion(), 5050);
    EXPECT_EQ(model->modVersion(), QString());
    EXPECT_EQ(model->encoding(), TextCodec::UTF8);
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeChallenge);
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(model->callsListFilename(), QStringLiteral("FRITZ!Box_Anrufliste.csv"));
    EXPECT_TRUE(model->storageAccessEnabled());
    EXPECT_TRUE(model->storageAnalyzed());
    EXPECT_TRUE(model->hasStoragePassword());
    EXPECT_TRUE(model->isNewPhoneBookFormat());
    EXPECT_TRUE(model->analyzationReady());
    EXPECT_TRUE(model->supportsTam());

    // Two answering machines; the eight switched-off slots without a name are no machines.
    const QVariantList machines = model->availableTAM();
    // fieldOf collects one key from every entry in list order, so the same position in two of
    // these lists belongs to the same machine.
    EXPECT_EQ(fieldOf(machines, QVXFritzBoxTAMNameKey), (QStringList{"Anrufbeantworter", "Büro"}));
    EXPECT_EQ(fieldOf(machines, QVXFritzBoxTAMIDKey), (QStringList{"0", "1"}));
    EXPECT_EQ(fieldOf(machines, QVXFritzBoxTAMOnStickKey), (QStringList{"0", "1"}));
    EXPECT_EQ(machines.value(1).toMap().value(QVXFritzBoxTAMIDValueKey).toUInt(), 1u);
    EXPECT_TRUE(machines.value(1).toMap().value(QVXFritzBoxTAMActiveKey).toBool());
    // The phone books are optional in the model. If none were set, the empty list makes the
    // comparison fail instead of reading an absent value.
    EXPECT_EQ(fieldOf(model->availablePhonebooks().value_or(QVariantList()), QVXContactPhonebookName),
              (QStringList{"Telefonbuch", "Geschäftlich"}));

    // The ISDN numbers of TR-064 (indices 0 and 9) and the SIP accounts, behind the two entries of every list.
    const QVariantList lines = model->availableMSN();
    EXPECT_EQ(fieldOf(lines, QVXFritzBoxFonMSNTypeKey), (QStringList{"Default", "Incognito", "ISDN", "ISDN", "SIP", "SIP"}));
    EXPECT_EQ(fieldOf(lines, QVXFritzBoxFonMSNValueKey),
              (QStringList{"", "", "30123456", "30123459", "40999888", "40999889"}));
    // For ISDN the digit before the # is the index plus one, with ten written as 0: index 0 gives
    // *111# and index 9 gives *110#.
    EXPECT_EQ(fieldOf(lines, QVXFritzBoxFonMSNDialPrefixKey), (QStringList{"", "", "*111#", "*110#", "*121#", "*122#"}));
    // Position 2 is the first real number, behind Default and Incognito. The expected name goes
    // through Localized, so the check does not depend on the language the tests run in.
    EXPECT_EQ(fieldOf(lines, QVXFritzBoxFonMSNNameKey).value(2), Localized::format("ISDN MSN %@", {"30123456"}));
    EXPECT_TRUE(model->usePSTN());
    EXPECT_FALSE(model->usePOTS());

    // The fax port and the ISDN fax are left out; the unused DECT slots behind do not lose the handsets.
    const QVariantList ports = model->availablePhonePorts();
    EXPECT_EQ(fieldOf(ports, QVXFritzBoxFonPortNameKey),
              (QStringList{"Wohnzimmer", "ISDN-Telefon", "Mobilteil Küche", "Mobilteil Büro",
                           Localized::string(QVXFritzBoxPortDECTAll)}));
    // Each handset has its own code, and the entry for all handsets comes last with 50. It shares
    // device 4 with the ISDN telephone, so the device alone does not tell ports apart.
    EXPECT_EQ(fieldOf(ports, QVXFritzBoxDialFonPortKey), (QStringList{"1", "51", "*610", "*611", "50"}));
    EXPECT_EQ(fieldOf(ports, QVXFritzBoxDeviceKey), (QStringList{"0", "4", "*610", "*611", "4"}));

    // Lines and ports were announced to other programs from the main thread.
    EXPECT_TRUE(m_delegate->onMainThread);
    QStringList announcements;
    for (const auto &[name, userInfo] : m_delegate->notifications)
        announcements.append(name);
    // Comparing the whole list checks three things at once: lines are announced before ports, each
    // exactly once, and nothing else is announced.
    EXPECT_EQ(announcements, (QStringList{QVXFritzBoxMSNFoundNotification, QVXFritzBoxPortsFoundNotification}));

    const QList<QVariantMap> announced = firmware.userInfos();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].value(QVXFritzBoxTypeStringKey).toString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(announced[0].value(QVXFritzBoxMinorVersionKey).toInt(), 50);

    // boxInfo in the serial's folder holds what was found.
    const Result<QVariant> saved = PropertyList::readFile(boxInfoPath(QStringLiteral("9CC7A6A0B4A1")));
    ASSERT_TRUE(saved.ok());
    const QVariantMap info = saved->toMap();
    EXPECT_EQ(info.value(QStringLiteral("boxTypeString")).toString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(info.value(QStringLiteral("availablePhonePorts")).toList().size(), 5);
    // Six, because the saved list includes Default and Incognito besides the four numbers. The
    // other sizes likewise match the lists checked in the model above.
    EXPECT_EQ(info.value(QStringLiteral("availableMSN")).toList().size(), 6);
    EXPECT_EQ(info.value(QStringLiteral("availableTAM")).toList().size(), 2);
    EXPECT_EQ(info.value(QStringLiteral("availablePhonebooks")).toList().size(), 2);
    EXPECT_TRUE(info.value(QStringLiteral("storageAnalyzed")).toBool());

    // A full success leaves 900 s until the next run. The tests below expect 15 s after a failed
    // run on an unchanged host, and 2 s after a host change.
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(900s));
    // TR-064 supplied the lines and ports, so the web page chain was never started, and the right
    // password meant no panel.
    EXPECT_TRUE(m_pageChain->hosts.isEmpty());
    EXPECT_EQ(m_delegate->boxPanels, 0);
}

TEST_F(QVXFritzBoxAnalyzerTest, TheFirstRunDescribesAKnownBoxFromBoxInfoAndAsksItSoonAfter)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    startNetwork();
    {
        const auto first = modelOf(box);
        storeBoxPassword(first, QStringLiteral("tr064-geheim"));
        ASSERT_TRUE(runNextAnalysis());
        ASSERT_TRUE(lastResult());
        // This model is here only to leave a boxInfo file behind. The next one is a new object, so
        // what it knows without asking the box must come from disk.
        first->invalidate();
    }
    const auto model = modelOf(box);
    const FirmwareNotifications firmware(model.get());
    // The service has already counted the first model's calls, so the checks below compare against
    // this number and not against zero.
    const int callsBefore = int(box->service<TR064Service>()->calls().size());

    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_TRUE(model->analyzationReady());
    EXPECT_EQ(model->availablePhonePorts().size(), 5);
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(firmware.userInfos().size(), 1);
    EXPECT_EQ(box->service<TR064Service>()->calls().size(), callsBefore + 1); // the serial only
    // Data from disk may be out of date, so the run counts as a success but the next one comes
    // after 15 s and not 900 s.
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(15s));

    ASSERT_TRUE(runNextAnalysis());
    EXPECT_TRUE(lastResult());
    // A lower bound is enough to tell a real analysis from the single serial query before it, and
    // it leaves room for changes in the exact number of queries.
    EXPECT_GT(box->service<TR064Service>()->calls().size(), callsBefore + 10);
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(900s));
}

// One box and what its pages should reveal. The cases are filled by position, so a field added or
// moved here must be added or moved in every case below. Strings are UTF-8 literals and are
// converted where they are used.
struct WebBoxCase
{
    // Also names the test case, so two cases must not share a fixture.
    const char *fixture;
    const char *password;
    const char *model;
    int boxType;
    // Major version times 1000 plus minor version: a firmware 29.04.80 belongs to box type 29 and
    // gives 4 * 1000 + 80 = 4080.
    int firmwareVersion;
    TextCodec::StringEncoding encoding;
    int loginType;
    const char *language;
    const char *callsList;
};

class WebBoxTest : public QVXFritzBoxAnalyzerTest, public ::testing::WithParamInterface<WebBoxCase>
{
};

TEST_P(WebBoxTest, BoxWithoutTR064IsIdentifiedFromItsPages)
{
    const WebBoxCase &c = GetParam();
    FakeBox *box = addBox(QString::fromUtf8(c.fixture));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QString::fromUtf8(c.password));
    const FirmwareNotifications firmware(model.get());

    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeWebInterface);
    EXPECT_EQ(model->boxTypeString(), QString::fromUtf8(c.model));
    EXPECT_EQ(model->boxType(), c.boxType);
    EXPECT_EQ(model->firmwareVersion(), c.firmwareVersion);
    EXPECT_EQ(model->encoding(), c.encoding);
    EXPECT_EQ(model->loginType(), c.loginType);
    EXPECT_EQ(model->boxLanguageCode(), QString::fromUtf8(c.language));
    EXPECT_EQ(model->callsListFilename(), QString::fromUtf8(c.callsList));
    EXPECT_TRUE(model->tr064Serial().isEmpty());
    EXPECT_EQ(firmware.userInfos().size(), 1);
    // Lines and ports come from the page chain, started on the main thread.
    EXPECT_EQ(m_pageChain->hosts, QStringList{box->address().toString()});
    EXPECT_TRUE(m_pageChain->onMainThread);
    EXPECT_EQ(m_delegate->reminders, 0);
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(900s));
    // The encoding was asked of the web server on its configured port.
    const QList<HttpRequest> requests = box->service<WebInterfaceService>()->receivedRequests();
    // Must stop the test here, because first() on an empty list is undefined.
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().method, QByteArray("HEAD"));
    EXPECT_EQ(requests.first().path, QStringLiteral("/"));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, WebBoxTest,
    ::testing::Values(
        // An English interface that shows the same page under "de": "de" does not match, "en" does.
        WebBoxCase{"web-7170", "sieben-eins-siebzig", "FRITZ!Box Fon WLAN 7170", 29, 4080, TextCodec::ISOLatin1,
                   QVXFritzBoxLoginTypeChallenge, "en", "FRITZ!Box_Calllist.csv"},
        // Old firmware: the password goes with every command, and only the plain menu page answers.
        WebBoxCase{"session-password", "alt-geheim", "FRITZ!Box Fon", 6, 3041, TextCodec::ISOLatin1,
                   QVXFritzBoxLoginTypePassword, "de", "FRITZ!Box_Anrufliste.csv"}),
    [](const ::testing::TestParamInfo<WebBoxCase> &info) {
        // Test names may not contain hyphens, so "web-7170" becomes "web7170".
        return QString::fromUtf8(info.param.fixture).remove(u'-').toStdString();
    });

TEST_F(QVXFritzBoxAnalyzerTest, BoxWithAStoragePassword)
{
    FakeBox *box = addBox(QStringLiteral("storage-password"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QStringLiteral("7490-geheim"));
    // Capturing starts before the run whose messages are checked below.
    Log::Capture log;

    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box 7490"));
    EXPECT_EQ(model->boxType(), 113);
    EXPECT_EQ(model->firmwareVersion(), 6083);
    // 820 for the storage user: its password is the box's secret.
    EXPECT_TRUE(model->storageAccessEnabled());
    EXPECT_TRUE(model->hasStoragePassword());
    EXPECT_TRUE(model->ftpLogin().isEmpty());
    // "EN" is no language code: the home page tells the language instead.
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("en"));
    EXPECT_EQ(model->callsListFilename(), QStringLiteral("FRITZ!Box_Calllist.csv"));
    EXPECT_TRUE(log.contains(QStringLiteral("box language 'EN' is no language code")));
    // The machine switched off is listed as inactive; the box's fault for slot 2 ends the list.
    const QVariantList machines = model->availableTAM();
    EXPECT_EQ(fieldOf(machines, QVXFritzBoxTAMNameKey), (QStringList{"Answering machine", "Holiday"}));
    // fieldOf returns strings, so the flags are compared as "true" and "false".
    EXPECT_EQ(fieldOf(machines, QVXFritzBoxTAMActiveKey), (QStringList{"true", "false"}));
    int tamCalls = 0;
    for (const SoapMessages::Request &call : box->service<TR064Service>()->calls())
        tamCalls += call.action == QLatin1String("GetInfo") && call.serviceType.contains(QLatin1String("X_AVM-DE_TAM"));
    // Slots 0 and 1 answer with a machine and slot 2 with a fault. A fourth call would mean that
    // the fault did not end the list.
    EXPECT_EQ(tamCalls, 3);
    // Internet numbers only, in the order of their index.
    EXPECT_FALSE(model->usePSTN());
    // The gap between *121# and *123# is intended: the prefix follows the number's own index, not
    // its position in this list.
    EXPECT_EQ(fieldOf(model->availableMSN(), QVXFritzBoxFonMSNDialPrefixKey), (QStringList{"", "", "*121#", "*123#"}));
    // The entry for all handsets is offered even when, as here, there is only one handset.
    EXPECT_EQ(fieldOf(model->availablePhonePorts(), QVXFritzBoxDialFonPortKey), (QStringList{"1", "*610", "50"}));
    EXPECT_TRUE(model->analyzationReady());
}

TEST_F(QVXFritzBoxAnalyzerTest, AHostChangeDecidesTheTypeAgain)
{
    FakeBox *tr064Box = addBox(QStringLiteral("tr064"));
    FakeBox *webBox = addBox(QStringLiteral("web-7170"));
    startNetwork();
    const auto model = modelOf(tr064Box);
    storeBoxPassword(model, QStringLiteral("tr064-geheim"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeTR064);

    model->setBoxHTTPHostName(webBox->address().toString());
    // Setting the host clears the type and the serial at once, before any run, so nothing from the
    // old box is taken for the new one.
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeUnknown);
    EXPECT_TRUE(model->tr064Serial().isEmpty());
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(2s));
    // Stored only after the host change, because passwords are kept by host name: before it, this
    // would have replaced the first box's password.
    storeBoxPassword(model, QStringLiteral("sieben-eins-siebzig"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeWebInterface);
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    EXPECT_EQ(model->encoding(), TextCodec::ISOLatin1);
    EXPECT_EQ(model->boxLanguageCode(), QStringLiteral("en"));

    // No password is stored on the way back. The one saved for this host at the start is still
    // there and must be found again.
    model->setBoxHTTPHostName(tr064Box->address().toString());
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeTR064);
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(model->encoding(), TextCodec::UTF8);
    EXPECT_EQ(model->availableTAM().size(), 2);
}

TEST_F(QVXFritzBoxAnalyzerTest, AnAnalysisStillRunningWhenTheBoxIsReplacedLeavesNothingBehind)
{
    FakeBox *first = addBox(QStringLiteral("tr064"));
    FakeBox *second = addBox(QStringLiteral("storage-password"));
    startNetwork();
    const auto model = modelOf(first);
    storeBoxPassword(model, QStringLiteral("tr064-geheim"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(model->analyzationReady());
    const QString firstInfo = boxInfoPath(QStringLiteral("9CC7A6A0B4A1"));
    // Kept to show at the end that the abandoned run did not rewrite the first box's file.
    const Result<QVariant> savedBefore = PropertyList::readFile(firstInfo);
    ASSERT_TRUE(savedBefore.ok());

    // The next run of the first box waits for its fixed-network query ...
    WebcmInterface &firstWebcm = webcm();
    firstWebcm.holdCommandNaming(QStringLiteral("telcfg:settings/UsePSTN"));
    // The clock is moved by hand because this run cannot finish while its command is held, so the
    // test must not wait for its end here.
    m_clock->advance(*nextRunIn());
    // Waiting until the command is held makes sure that the run is in the middle of its queries
    // when the host changes. Otherwise the change could come before the run had begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstWebcm.isHolding(); }, 30000));

    // ... while the user chooses the other box.
    model->setBoxHTTPHostName(second->address().toString());
    EXPECT_FALSE(model->analyzationReady());
    EXPECT_TRUE(model->availableMSN().isEmpty());
    Log::Capture log;
    firstWebcm.releaseHeldCommand();
    // The number counts all runs since the start: the first analysis and the one just released.
    ASSERT_TRUE(m_analysis->waitForRuns(2));
    EXPECT_FALSE(lastResult());
    EXPECT_TRUE(log.contains(QStringLiteral("the box was replaced during its analysis")));

    // Nothing of the first box reached the model, boxInfo or the other programs.
    EXPECT_FALSE(model->analyzationReady());
    EXPECT_TRUE(model->tr064Serial().isEmpty());
    EXPECT_TRUE(model->boxTypeString().isEmpty());
    EXPECT_TRUE(model->availableMSN().isEmpty());
    EXPECT_TRUE(model->availablePhonePorts().isEmpty());
    EXPECT_TRUE(model->availableTAM().isEmpty());
    // The serial is already cleared, so a late write by the old run could also end up in the
    // folder used without a serial. Both places are checked.
    EXPECT_FALSE(QFile::exists(boxInfoPath(QString())));
    EXPECT_EQ(PropertyList::readFile(firstInfo)->toMap(), savedBefore->toMap());
    // The session the first box's run held is not ended on the second box.
    for (const WebcmRequest &request : second->service<WebInterfaceService>()->webcm()->requests())
        EXPECT_NE(request.outcome, WebcmRequest::Outcome::LoggedOut);
    // The new box's analysis comes as scheduled for a new host.
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(2s));

    storeBoxPassword(model, QStringLiteral("7490-geheim"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_TRUE(model->analyzationReady());
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box 7490"));
    EXPECT_EQ(fieldOf(model->availableMSN(), QVXFritzBoxFonMSNDialPrefixKey), (QStringList{"", "", "*121#", "*123#"}));
    const Result<QVariant> secondInfo = PropertyList::readFile(boxInfoPath(QStringLiteral("C80E14A1B2C3")));
    ASSERT_TRUE(secondInfo.ok());
    // Default and Incognito plus the two internet numbers make four.
    EXPECT_EQ(secondInfo->toMap().value(QStringLiteral("availableMSN")).toList().size(), 4);
}

TEST_F(QVXFritzBoxAnalyzerTest, ATR064BoxWhoseAnswerWasLostIsAnalysedThroughTR064Later)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QStringLiteral("tr064-geheim"));
    // With no answer to the search, the box looks like one without TR-064, although its service is
    // running.
    ssdp().setSilent(true);
    ASSERT_TRUE(runNextAnalysis());
    EXPECT_FALSE(lastResult()); // its web pages alone do not tell its firmware
    // The type is set even though the run failed. It must not be final, or the next run would not
    // look for TR-064 again.
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeWebInterface);
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(15s));

    ssdp().setSilent(false);
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->analyzeType(), QVXFritzBoxAnalyzeTypeTR064);
    EXPECT_EQ(model->tr064Serial(), QStringLiteral("9CC7A6A0B4A1"));
    EXPECT_EQ(model->availablePhonePorts().size(), 5);
}

TEST_F(QVXFritzBoxAnalyzerTest, AnUnreachableBoxIsAskedAgainEveryFifteenSeconds)
{
    FakeBox *box = addBox(QStringLiteral("web-7170"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QStringLiteral("sieben-eins-siebzig"));
    // Stopped only after the model was made, which takes its host from the running box.
    box->stop();
    Log::Capture log;

    // Two rounds show that the delay stays at 15 s and does not grow with repeated failures.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(runNextAnalysis());
        EXPECT_FALSE(lastResult());
        EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(15s));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("No valid encoding found for box: ") + box->address().toString()));
    EXPECT_FALSE(model->analyzationReady());

    ASSERT_TRUE(box->start().ok());
    ASSERT_TRUE(runNextAnalysis());
    EXPECT_TRUE(lastResult());
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(900s));
}

TEST_F(QVXFritzBoxAnalyzerTest, RejectedCredentialsAskForThePasswordAndTheTypedOneIsKeptOnceItWorks)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    startNetwork();
    const auto model = modelOf(box);
    model->setAllowUI(true);
    storeBoxPassword(model, QStringLiteral("falsch"));

    ASSERT_TRUE(runNextAnalysis());
    EXPECT_FALSE(lastResult());
    EXPECT_EQ(m_delegate->boxPanels, 1);
    EXPECT_EQ(model->tr064(), nullptr);
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(15s));

    // A wrong typed password is not kept and the box asks again.
    QVXFritzBoxPasswordEntry::confirmBoxPassword(*model, QStringLiteral("auch-falsch"), true);
    // Confirming a password starts a run by itself, so the clock is not advanced. The count
    // includes the scheduled run before it.
    ASSERT_TRUE(m_analysis->waitForRuns(2));
    EXPECT_EQ(m_delegate->boxPanels, 2);
    // The stored password is back in use, which shows that the rejected entry was dropped and did
    // not overwrite it.
    EXPECT_EQ(model->boxPassword(), QStringLiteral("falsch"));

    QVXFritzBoxPasswordEntry::confirmBoxPassword(*model, QStringLiteral("tr064-geheim"), true);
    ASSERT_TRUE(m_analysis->waitForRuns(3));
    EXPECT_TRUE(lastResult());
    // Once the login works, the typed password moves from the model to the store: the entered
    // value is gone and the store holds it under the box's host name.
    EXPECT_FALSE(model->enteredBoxPassword().has_value());
    EXPECT_EQ(m_passwords->password(QVXFritzBoxPasswordStore::Item::BoxPassword, model->boxMainHostName()).value(),
              QStringLiteral("tr064-geheim"));
    // Another run follows 2 s after the confirmation.
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(2s));
}

TEST_F(QVXFritzBoxAnalyzerTest, ABoxWithoutPasswordKeepsNoTypedPasswordAndRemindsTheUser)
{
    FakeBox *box = addBox(QStringLiteral("session-open"));
    startNetwork();
    const auto model = modelOf(box);
    model->setAllowUI(true);
    QVXFritzBoxPasswordEntry::confirmBoxPassword(*model, QStringLiteral("getippt"), false);
    ASSERT_TRUE(m_analysis->waitForRuns(1));
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeOpen);
    // The run succeeded, but an open box never tested the password. It is therefore neither held
    // as entered nor stored, unlike the accepted one in the test before.
    EXPECT_FALSE(model->enteredBoxPassword().has_value());
    EXPECT_TRUE(model->boxPassword().isEmpty());
    // Its firmware 29.04.80 wants a password; the page names no charset.
    EXPECT_EQ(m_delegate->reminders, 1);
    EXPECT_EQ(model->encoding(), TextCodec::ISOLatin1);
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
}

TEST_F(QVXFritzBoxAnalyzerTest, TheProbesAnalysisStopsAtTheFirmware)
{
    FakeBox *tr064Box = addBox(QStringLiteral("tr064"));
    FakeBox *webBox = addBox(QStringLiteral("web-7170"));
    startNetwork();
    // Built directly and called on this thread, so no schedule, clock or stored result of the
    // other tests is involved.
    QVXFritzBoxAnalyzer analyzer({SsdpDiscovery::Timing{std::chrono::milliseconds(300), 2}, m_pageChain});
    const QList<QPair<FakeBox *, QString>> boxes{{tr064Box, QStringLiteral("tr064-geheim")},
                                                 {webBox, QStringLiteral("sieben-eins-siebzig")}};
    for (const auto &[box, password] : boxes) {
        // A throw-away model as the remote-CAPI probe makes it, analysed on this thread.
        const std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
        model->setBoxHTTPHostName(box->address().toString());
        model->invalidate();
        // Keeps a boxInfo file from standing in for the answers of the box.
        model->setShouldLoadFromDisk(false);
        storeBoxPassword(model, password);
        EXPECT_TRUE(analyzer.analyzeBox(*model));
        EXPECT_FALSE(model->boxTypeString().isEmpty());
        EXPECT_GT(model->firmwareVersion(), 0);
        // These stay empty although the same boxes yield them in a full analysis, which shows that
        // the run ended after the firmware.
        EXPECT_TRUE(model->availableTAM().isEmpty());
        EXPECT_TRUE(model->availablePhonePorts().isEmpty());
        EXPECT_FALSE(model->analyzationReady());
    }
    // Checked after both boxes, as the web box would otherwise have started the chain.
    EXPECT_TRUE(m_pageChain->hosts.isEmpty());
    EXPECT_FALSE(QFile::exists(boxInfoPath(QStringLiteral("9CC7A6A0B4A1"))));
}

} // namespace
