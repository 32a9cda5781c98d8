// The probe's type analysis on a throw-away box model.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxApplicationTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/fakebox/tr064/SsdpResponder.h"
#include "tests/fakebox/tr064/TR064Service.h"

namespace {

// A run that logs in, finds a model name and announces the firmware, as an
// analysis does; notes what it saw of the model.
class IdentifyingRun final : public QVXFritzBoxAnalysis
{
public:
    // The flags are read first, before the login and the setters below can change the model, so
    // they show the state in which the analysis handed it over.
    bool analyzeBox(QVXFritzBox &box) override
    {
        full = box.analyzeFull();
        fromDisk = box.shouldLoadFromDisk();
        timerDropped = box.isInvalidated();
        panelsAllowed = box.allowUI();
        host = box.boxHTTPHostName();
        loggedIn = box.login().ok();
        box.setAnalysisDue(false);
        box.setBoxTypeString(modelName);
        // The test that counts firmware notifications relies on this call: without it, a count of
        // zero would prove nothing.
        box.postFirmwareFound();
        // An empty model name counts as a failed analysis, which the caller turns into no type at
        // all.
        return !modelName.isEmpty();
    }

    QString modelName = QStringLiteral("FRITZ!Box Fon WLAN 7170");
    // The starting values of the flags are the opposite of what the test expects. If analyzeBox
    // were not run, the checks would fail and not pass by accident.
    bool full = true;
    bool fromDisk = true;
    bool timerDropped = false;
    bool panelsAllowed = true;
    bool loggedIn = false;
    QString host;
};

class QVXFritzBoxTypeAnalysisTest : public FritzBoxTest
{
protected:
    // A box of that fixture whose password the user has stored, and the SSDP responder.
    FakeBox *boxWithStoredPassword(const QString &fixture, const QString &password)
    {
        (void)modelFor(fixture);
        // EXPECT is used because ASSERT needs a function that returns void. A failure here is
        // reported, but the helper carries on.
        EXPECT_TRUE(m_network.startNetworkServices().ok());
        // The password is filed under the box's main name, which is derived from its address, and
        // not under the bare address.
        const QString mainName = QVXFritzBoxHost::mainNameForAddress(m_box->address().toString());
        EXPECT_TRUE(m_passwords->setPassword(QVXFritzBoxPasswordStore::Item::BoxPassword, mainName, password).ok());
        return m_box;
    }

    static std::optional<QString> typeOf(QVXFritzBoxTypeAnalysis &analysis, const FakeBox &box)
    {
        // Host and port are handed over as variables because the analysis may write to them. Port
        // 0 leaves the port open, and what is written back is dropped here.
        QString host = box.address().toString();
        int port = 0;
        return analysis.boxTypeStringForHostName(host, port);
    }

    // Usable only after the network services have been started, which boxWithStoredPassword does.
    int ssdpSearches() const { return m_network.networkService<SsdpResponder>()->searchesReceived(); }

    static constexpr SsdpDiscovery::Timing quickDiscovery{std::chrono::milliseconds(300), 1};
};

TEST_F(QVXFritzBoxTypeAnalysisTest, ThrowAwayModelFindsTheTypeAndTellsNobody)
{
    (void)modelFor(QStringLiteral("session-open"));
    int firmwareNotifications = 0;
    const Subscription observer = NotificationCenter::defaultCenter().addObserver(
        QVXFritzBoxFirmwareFoundNotification, nullptr, [&](const Notification &) { ++firmwareNotifications; });

    // The run is shared with the analysis, so its notes can still be read after the model it saw
    // is gone.
    const auto run = std::make_shared<IdentifyingRun>();
    QVXFritzBoxThrowAwayTypeAnalysis analysis(run);
    QString host = m_box->address().toString();
    int port = 0;
    EXPECT_EQ(analysis.boxTypeStringForHostName(host, port), QStringLiteral("FRITZ!Box Fon WLAN 7170"));

    EXPECT_EQ(run->host, m_box->address().toString());
    EXPECT_TRUE(run->loggedIn);
    EXPECT_FALSE(run->full);
    EXPECT_FALSE(run->fromDisk);
    EXPECT_TRUE(run->timerDropped);
    EXPECT_FALSE(run->panelsAllowed);
    EXPECT_EQ(firmwareNotifications, 0);
    EXPECT_EQ(host, m_box->address().toString());
    // The port went in as 0 and comes back as the box's real HTTP port.
    EXPECT_EQ(port, m_box->port(NetworkTargets::Port::Http));

    // The model is gone by now, and it said nothing to the box on the way out.
    const qsizetype requests = webcm().requests().size();
    m_clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(webcm().requests().size(), requests);
    // The session opened by the run is still there, which shows that the model sent no logout when
    // it went.
    EXPECT_EQ(webcm().sessions().activeSessions().size(), 1);
}

TEST_F(QVXFritzBoxTypeAnalysisTest, BoxWithoutModelNameHasNoType)
{
    (void)modelFor(QStringLiteral("session-open"));
    const auto run = std::make_shared<IdentifyingRun>();
    // With an empty name analyzeBox returns false, although the login before it succeeds.
    run->modelName.clear();
    QVXFritzBoxThrowAwayTypeAnalysis analysis(run);
    QString host = m_box->address().toString();
    int port = m_box->port(NetworkTargets::Port::Http);
    // The result is an empty optional and not an empty string, so callers can tell that there is
    // no type.
    EXPECT_EQ(analysis.boxTypeStringForHostName(host, port), std::nullopt);
}

TEST_F(QVXFritzBoxTypeAnalysisTest, ApplicationAnalysisNamesAWebInterfaceBox)
{
    const std::unique_ptr<QVXFritzBoxTypeAnalysis> analysis = makeApplicationTypeAnalysis(quickDiscovery);

    const FakeBox *webOnly = boxWithStoredPassword(QStringLiteral("web-7170"), QStringLiteral("sieben-eins-siebzig"));
    EXPECT_EQ(typeOf(*analysis, *webOnly), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    // The web interface gave the name, yet at least one search reached the responder, so discovery
    // was tried for this box too.
    EXPECT_GT(ssdpSearches(), 0);
}

TEST_F(QVXFritzBoxTypeAnalysisTest, ApplicationAnalysisAsksATR064BoxThroughTR064)
{
    const std::unique_ptr<QVXFritzBoxTypeAnalysis> analysis = makeApplicationTypeAnalysis(quickDiscovery);
    const FakeBox *box = boxWithStoredPassword(QStringLiteral("tr064"), QStringLiteral("tr064-geheim"));
    EXPECT_EQ(typeOf(*analysis, *box), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    // The type alone would not show which way it was found; the recorded calls prove that the
    // TR-064 service was used.
    EXPECT_FALSE(box->service<TR064Service>()->calls().isEmpty());
}

TEST_F(QVXFritzBoxTypeAnalysisTest, ProbeNamesTheBoxAndTheApplicationHearsNothingOfIt)
{
    // This model stays alive beside the probe and points to the same box, so anything the probe
    // leaked into it would be seen at the end.
    const auto applicationBox = modelFor(QStringLiteral("session-open"));
    ASSERT_TRUE(m_network.startNetworkServices().ok());
    int firmwareNotifications = 0;
    const Subscription observer = NotificationCenter::defaultCenter().addObserver(
        QVXFritzBoxFirmwareFoundNotification, nullptr, [&](const Notification &) { ++firmwareNotifications; });
    // The probe listens in real time.
    Clock::install(nullptr);

    const std::unique_ptr<QVXFritzBoxTypeAnalysis> analysis = makeApplicationTypeAnalysis(quickDiscovery);
    const Result<QVariantList> found =
        QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(applicationBox->boxHTTPHostName(), *analysis);
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().toString());
    // Stops the test on an empty list, which first() below could not cope with.
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first().toMap().value(QVXFritzBoxTypeKey).toString(), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    EXPECT_EQ(firmwareNotifications, 0);
    // The type went into the probe's result alone; the application's own model still has none.
    EXPECT_EQ(applicationBox->boxTypeString(), QString());
}

} // namespace
