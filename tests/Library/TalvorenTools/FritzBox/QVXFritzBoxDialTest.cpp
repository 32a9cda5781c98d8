// Click-to-dial, hang-up, the service codes, and the two checks of box detection.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxChecks.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDial.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxServiceCodes.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;
using Kind = ClickToDialEvent::Kind;

// Both keys carry the same text, so a port list built from these entries reads the same whichever
// of the two keys is looked up.
QVariantMap port(const QString &fonPort)
{
    return {{QVXFritzBoxDialFonPortKey, fonPort}, {QVXFritzBoxDeviceKey, fonPort}};
}

class QVXFritzBoxDialTest : public FritzBoxTest
{
protected:
    // Only sets things up: the password is stored but nothing is sent, and
    // WithoutAPortNothingIsSent and MissingPasswordIsAskedForOnlyWhenTheBoxWantsOne rely on the
    // box's request list still being empty afterwards.
    std::shared_ptr<QVXFritzBox> dialModel()
    {
        auto model = modelFor(QStringLiteral("webcalls"));
        storeBoxPassword(model, QStringLiteral("geheim"));
        return model;
    }

    // Follows both pointers without a check, so m_box has to offer a WebInterfaceService by the
    // time a test calls this.
    ClickToDial &clickToDial() const { return *m_box->service<WebInterfaceService>()->clickToDial(); }
};

TEST_F(QVXFritzBoxDialTest, BoxDialsOnEveryKindOfPort)
{
    struct Case
    {
        const char *what;
        QString port;
        QString number;
    };
    // The numbers carry "#", "*" and "+", and the box has to record them unchanged. A "+" sent
    // unescaped in a form would arrive as a space, so "+4930123456#" would no longer equal the
    // recorded number.
    const QList<Case> cases{
        {"an analogue telephone", QStringLiteral("1"), QStringLiteral("0301234567#")},
        {"an ISDN device", QStringLiteral("51"), QStringLiteral("*111#0897654321#")},
        {"all ISDN and DECT devices", QStringLiteral("50"), QStringLiteral("+4930123456#")},
        {"a DECT handset", QStringLiteral("*611"), QStringLiteral("*31#0301234567#")},
    };
    const auto model = dialModel();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // The four cases share one box. Without clearing, the second round would find the dial and
        // hang-up of the first plus its own dial, three events where one is expected.
        clickToDial().clearEvents();
        const VoidResult dialled = QVXFritzBoxDial::issueCall(*model, each.number, each.port);
        ASSERT_TRUE(dialled.ok()) << qPrintable(dialled.error().toString());
        const QList<ClickToDialEvent> events = clickToDial().events();
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.first().kind, Kind::Dial);
        EXPECT_EQ(events.first().number, each.number);
        EXPECT_EQ(events.first().port, each.port);
        EXPECT_TRUE(events.first().carriedOut()) << qPrintable(events.first().refusal);

        // The hang-up is given the port alone, not the number, and adds a second event behind the
        // dial, which is why last() is compared here.
        ASSERT_TRUE(QVXFritzBoxDial::cancelCallOnPhonePort(*model, each.port).ok());
        ASSERT_EQ(clickToDial().events().size(), 2);
        EXPECT_EQ(clickToDial().events().last().kind, Kind::HangUp);
        EXPECT_EQ(clickToDial().events().last().port, each.port);
    }
}

TEST_F(QVXFritzBoxDialTest, WithoutAPortNothingIsSent)
{
    const auto model = dialModel();
    const VoidResult dialled = QVXFritzBoxDial::issueCall(*model, QStringLiteral("0301234567#"), QString());
    ASSERT_FALSE(dialled.ok());
    EXPECT_TRUE(dialled.error().is(QVXFritzBoxDialErrorDomain, QVXFritzBoxDialErrorNoPort));
    EXPECT_FALSE(QVXFritzBoxDial::cancelCallOnPhonePort(*model, QString()).ok());
    // Login requests would be listed here too, so an empty list shows that both the dial and the
    // hang-up were refused before the model turned to the box at all.
    EXPECT_TRUE(m_box->service<WebInterfaceService>()->receivedRequests().isEmpty());
}

TEST_F(QVXFritzBoxDialTest, DialIsReportedOnlyWhenTheBoxTookIt)
{
    const auto model = dialModel();
    // Logs in first so that the model holds a session which the reboot below can make stale.
    ASSERT_TRUE(model->login().ok());

    // The box has forgotten the session: one new login, and the dial goes through.
    webcm().reboot();
    ASSERT_TRUE(QVXFritzBoxDial::issueCall(*model, QStringLiteral("0301234567#"), QStringLiteral("1")).ok());
    // One event, not two: the attempt with the stale session must not count as a dial, or
    // repeating it after the new login would call twice.
    EXPECT_EQ(clickToDial().events().size(), 1);

    // The box wants another password now: its login page twice, nothing dialled.
    webcm().reboot();
    // Only the box's side changes; the model still has "geheim" stored, so the new login it tries
    // is turned down.
    webcm().sessions().setPassword(QStringLiteral("neu"));
    const VoidResult refused = QVXFritzBoxDial::issueCall(*model, QStringLiteral("0301234567#"), QStringLiteral("1"));
    ASSERT_FALSE(refused.ok());
    // Still the one event of the earlier dial, so the refused call left nothing behind.
    EXPECT_EQ(clickToDial().events().size(), 1);

    // A box that is gone.
    m_box->stop();
    const VoidResult unreachable = QVXFritzBoxDial::issueCall(*model, QStringLiteral("0301234567#"), QStringLiteral("1"));
    EXPECT_FALSE(unreachable.ok());
}

TEST_F(QVXFritzBoxDialTest, OldFirmwareGetsThePasswordBeforeTheDialCommand)
{
    const auto model = modelFor(QStringLiteral("session-password"));
    storeBoxPassword(model, QStringLiteral("alt-geheim"));
    // Firmware 06.03.41: the menu page without a language folder.
    model->setAnalysisDue(false);
    // Major 3 is below 4 and minor 41 below 42, which together with a known box type selects the
    // second menu page. The analysis must not be due, because until then type and version read as
    // 0.
    model->setBoxType(6);
    model->setMajorVersion(3);
    model->setMinorVersion(41);
    model->setEncoding(TextCodec::ISOLatin1);
    ASSERT_TRUE(QVXFritzBoxDial::issueCall(*model, QStringLiteral("0301234567#"), QStringLiteral("2")).ok());
    const QList<WebcmRequest> requests = webcm().requests();
    // Requests from before the dial may be in the list, so only the last two are looked at. The
    // size is asserted first because size() - 2 would otherwise be a negative index.
    ASSERT_GE(requests.size(), 2);
    EXPECT_TRUE(requests.at(requests.size() - 2).value(QStringLiteral("login:command/password")).has_value());
    EXPECT_EQ(requests.last().value(QStringLiteral("telcfg:command/Dial")), QStringLiteral("0301234567#"));
    EXPECT_EQ(requests.last().outcome, WebcmRequest::Outcome::Page);
    ASSERT_EQ(clickToDial().events().size(), 1);
    EXPECT_TRUE(clickToDial().events().first().carriedOut());
}

TEST_F(QVXFritzBoxDialTest, ServiceCodesGoToTheFirstPortAndHangUpASecondLater)
{
    const auto model = dialModel();
    // With no ports known yet, the codes go to port "1".
    EXPECT_EQ(QVXFritzBoxDial::configPort(*model), QStringLiteral("1"));
    // The order of the list decides: "2" stands before "51", so "2" is taken and becomes the port
    // expected of all the codes below.
    model->setAvailablePhonePorts({port(QStringLiteral("2")), port(QStringLiteral("51"))});
    EXPECT_EQ(QVXFritzBoxDial::configPort(*model), QStringLiteral("2"));

    // Switching on as box detection does: each service off, then on.
    ASSERT_TRUE(QVXFritzBoxServiceCodes::enableMonitor(*model, false).ok());
    ASSERT_TRUE(QVXFritzBoxServiceCodes::enableMonitor(*model, true).ok());
    ASSERT_TRUE(QVXFritzBoxServiceCodes::enableCAPI(*model, false).ok());
    ASSERT_TRUE(QVXFritzBoxServiceCodes::enableCAPI(*model, true).ok());

    const QList<ClickToDialEvent> events = clickToDial().events();
    // In the order of the four calls above: monitor off, monitor on, CAPI off, CAPI on.
    const QStringList codes{QStringLiteral("#96*4*"), QStringLiteral("#96*5*"), QStringLiteral("#96*2*"),
                            QStringLiteral("#96*3*")};
    // Each code leaves a dial and then a hang-up, so four codes make eight events. Code i sits at
    // 2 * i and 2 * i + 1; the third code, "#96*2*", is at 4 and 5.
    ASSERT_EQ(events.size(), 2 * codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes.at(i).toStdString());
        const ClickToDialEvent &dial = events.at(2 * i);
        const ClickToDialEvent &hangUp = events.at(2 * i + 1);
        EXPECT_EQ(dial.kind, Kind::Dial);
        EXPECT_EQ(dial.number, codes.at(i));
        EXPECT_EQ(dial.port, QStringLiteral("2"));
        EXPECT_TRUE(dial.carriedOut()) << qPrintable(dial.refusal);
        EXPECT_EQ(hangUp.kind, Kind::HangUp);
        EXPECT_EQ(hangUp.port, QStringLiteral("2"));
        EXPECT_EQ(dial.at.msecsTo(hangUp.at), 1000);
    }
    // The pauses are asked of the test's clock, so their number can be checked as well: one for
    // each code, between its dial and its hang-up, and none between one code and the next.
    EXPECT_EQ(m_clock->sleeps(), (QList<std::chrono::milliseconds>{1000ms, 1000ms, 1000ms, 1000ms}));
}

TEST_F(QVXFritzBoxDialTest, BoxThatIsThereAnswersEvenWhenItWantsAPassword)
{
    const auto open = modelFor(QStringLiteral("session-open"));
    EXPECT_TRUE(QVXFritzBoxChecks::boxAnswering(*open));

    // No password is stored for this model. Answering means that the box can be reached, not that
    // a login would succeed.
    const auto locked = modelFor(QStringLiteral("session-challenge"));
    EXPECT_TRUE(QVXFritzBoxChecks::boxAnswering(*locked));

    m_box->stop();
    // A model made anew has no session or earlier answer to lean on, so the result can only come
    // from trying the stopped box's address.
    const auto gone = QVXFritzBox::create();
    gone->setBoxHTTPHostName(m_box->address().toString());
    EXPECT_FALSE(QVXFritzBoxChecks::boxAnswering(*gone));
}

TEST_F(QVXFritzBoxDialTest, MissingPasswordIsAskedForOnlyWhenTheBoxWantsOne)
{
    // A stored password: the box is not even asked.
    const auto stored = dialModel();
    EXPECT_FALSE(QVXFritzBoxChecks::isPasswordMissing(*stored));
    EXPECT_TRUE(m_box->service<WebInterfaceService>()->receivedRequests().isEmpty());

    struct Case
    {
        const char *fixture;
        bool missing;
    };
    const QList<Case> cases{{"session-challenge", true}, {"session-password", true}, {"session-open", false}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.fixture);
        // A new counter for each fixture, so a panel asked for in one round is not counted in the
        // next.
        const auto panels = std::make_shared<PasswordPanelCounter>();
        const auto model = modelFor(QString::fromLatin1(each.fixture));
        model->setDelegate(panels);
        model->setAllowUI(true);
        EXPECT_EQ(QVXFritzBoxChecks::isPasswordMissing(*model), each.missing);
        // The request for a panel reaches the delegate through the event loop. Counting before the
        // events are processed could miss it.
        QCoreApplication::processEvents();
        EXPECT_EQ(panels->panels, each.missing ? 1 : 0);
    }
}

} // namespace
