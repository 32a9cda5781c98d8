// The probe's type analysis on a throw-away box model.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"

namespace {

// A run that logs in, finds a model name and announces the firmware, as an
// analysis does; notes what it saw of the model.
class IdentifyingRun final : public QVXFritzBoxAnalysis
{
public:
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
        box.postFirmwareFound();
        return !modelName.isEmpty();
    }

    QString modelName = QStringLiteral("FRITZ!Box Fon WLAN 7170");
    bool full = true;
    bool fromDisk = true;
    bool timerDropped = false;
    bool panelsAllowed = true;
    bool loggedIn = false;
    QString host;
};

class QVXFritzBoxTypeAnalysisTest : public FritzBoxTest
{
};

TEST_F(QVXFritzBoxTypeAnalysisTest, ThrowAwayModelFindsTheTypeAndTellsNobody)
{
    (void)modelFor(QStringLiteral("session-open"));
    int firmwareNotifications = 0;
    const Subscription observer = NotificationCenter::defaultCenter().addObserver(
        QVXFritzBoxFirmwareFoundNotification, nullptr, [&](const Notification &) { ++firmwareNotifications; });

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
    EXPECT_EQ(port, m_box->port(NetworkTargets::Port::Http));

    // The model is gone by now, and it said nothing to the box on the way out.
    const qsizetype requests = webcm().requests().size();
    m_clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(webcm().requests().size(), requests);
    EXPECT_EQ(webcm().sessions().activeSessions().size(), 1);
}

TEST_F(QVXFritzBoxTypeAnalysisTest, BoxWithoutModelNameHasNoType)
{
    (void)modelFor(QStringLiteral("session-open"));
    const auto run = std::make_shared<IdentifyingRun>();
    run->modelName.clear();
    QVXFritzBoxThrowAwayTypeAnalysis analysis(run);
    QString host = m_box->address().toString();
    int port = m_box->port(NetworkTargets::Port::Http);
    EXPECT_EQ(analysis.boxTypeStringForHostName(host, port), std::nullopt);
}

} // namespace
