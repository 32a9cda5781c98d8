// The simulated box's click-to-dial, calls-list file and CAPI-probe answer are
// as strict as the box.
#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/capi/CapiProbeResponder.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/web/WebInterfaceService.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// Gives each test a box built from the "webcalls" fixture and talks to it over real HTTP. Tests
// reach the box's objects through web() and webcm() to set up state and to read back what a
// command did.
class WebCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result<FakeBox *> box = m_network.addFixtureBox(QStringLiteral("webcalls"));
        // A fatal check, because *box below needs a value.
        ASSERT_TRUE(box.ok()) << qPrintable(box.error().toString());
        m_box = *box;
        m_network.applyToNetworkTargets();
        // Old firmware without a password: every command is let in.
        webcm().sessions().setKind(WebLoginKind::Password);
        webcm().sessions().setPassword(QString());
    }

    void TearDown() override
    {
        // NetworkTargets is static state shared by the whole test program, so what SetUp() applied
        // is taken back before another test runs.
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // Both accessors dereference without a check: the fixture's box must have a web interface
    // whose start() got as far as creating webcm.
    WebInterfaceService &web() const { return *m_box->service<WebInterfaceService>(); }
    WebcmInterface &webcm() const { return *web().webcm(); }

    // Hands back the last response instead of the request's result, so that a test can assert on
    // refusals such as 404 and 500.
    URLResponse command(const QString &query) const
    {
        QUrl url(QStringLiteral("http://%1:%2/cgi-bin/webcm").arg(m_box->address().toString()).arg(m_box->port(NetworkTargets::Port::Http)));
        // The query is taken as already encoded, so a test spells out its own escapes, such as
        // "%23" for "#".
        url.setQuery(query, QUrl::StrictMode);
        // An empty error answer fails the request; its status is in the last response.
        URLResponse last;
        (void)URLLoader::sendSynchronousRequest(URLRequest(url, std::chrono::seconds(10)), &last);
        return last;
    }

    FakeBoxNetwork m_network;
    FakeBox *m_box = nullptr;
};

// The order of the commands is the point: the same query goes from 404 to 200 because the
// "foncalls" page was asked for in between.
TEST_F(WebCommandsTest, CallsListFileExistsOnlyAfterTheCallsPage)
{
    const QString file = QStringLiteral("getpage=../html/de/FRITZ!Box_Anrufliste.csv");
    EXPECT_EQ(command(file).statusCode, 404);
    EXPECT_EQ(command(QStringLiteral("getpage=../html/de/menus/menu2.html&var:lang=de&var:pagename=foncalls")).statusCode, 200);
    const URLResponse csv = command(file);
    EXPECT_EQ(csv.statusCode, 200);
    EXPECT_TRUE(csv.body.startsWith("sep=;\r\n"));
    // E4 and FC are single Latin-1 bytes; UTF-8 would need two for each letter. The literal is
    // split after \xe4 because the "c" that follows is a hexadecimal digit and would be read as
    // part of the escape.
    EXPECT_TRUE(csv.body.contains("B\xe4" "ckerei M\xfc" "ller")) << "the file is served byte for byte";
    // The comparison is exact, so a charset added to the type would fail it.
    EXPECT_EQ(csv.header("Content-Type"), QByteArray("text/csv"));
}

// The cases share one box and must keep their order: the first needs UseClickToDial still unset,
// the second sends it, and the last two leave it out and rely on the stored value.
TEST_F(WebCommandsTest, ClickToDialRefusesWhatTheBoxRefuses)
{
    const QString menu = QStringLiteral("getpage=../html/de/menus/menu2.html");
    struct Case
    {
        const char *what;
        // Appended to the menu query, hence the leading "&".
        QString fields;
        QString refusal;
        // Refusals are the common case here, so just the accepted dial names another status.
        int status = 500;
    };
    const QList<Case> cases{
        {"click-to-dial not switched on", QStringLiteral("&telcfg:settings/DialPort=1&telcfg:command/Dial=0301"),
         QStringLiteral("click-to-dial off")},
        {"a port the box lacks",
         QStringLiteral("&telcfg:settings/UseClickToDial=1&telcfg:settings/DialPort=9&telcfg:command/Dial=0301"),
         QStringLiteral("no such port")},
        // The box keeps the setting from here on, as a box does.
        {"letters", QStringLiteral("&telcfg:settings/DialPort=1&telcfg:command/Dial=0301abc"),
         QStringLiteral("not a dial string")},
        {"a good one", QStringLiteral("&telcfg:settings/DialPort=2&telcfg:command/Dial=%2396*5*"), QString(), 200},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // Clearing first makes the one event checked below belong to this case.
        web().clickToDial()->clearEvents();
        EXPECT_EQ(command(menu + each.fields).statusCode, each.status);
        const QList<ClickToDialEvent> events = web().clickToDial()->events();
        // A fatal check, because first() must not be called on an empty list.
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.first().refusal, each.refusal);
    }
    // The event of the last case is still there after the loop; its "%2396*5*" has been decoded to
    // "#96*5*".
    EXPECT_EQ(web().clickToDial()->events().first().number, QStringLiteral("#96*5*"));
    QFile log(m_box->runFolder() + QStringLiteral("/click-to-dial.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith("dial #96*5* on port 2\n"));
}

// Both datagrams leave from the same socket, so a reply to the malformed one would show up here as
// well, either as the answer read first or as one still pending at the end.
TEST_F(WebCommandsTest, ProbeResponderAnswersOnlyTheProbe)
{
    CapiProbeResponder &responder = *m_box->service<CapiProbeResponder>();
    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = m_box->port(NetworkTargets::Port::CapiProbe);
    client.writeDatagram(QByteArray::fromHex("0101000000"), m_box->address(), port);
    client.writeDatagram(CapiProbeResponder::probeRequest, m_box->address(), port);
    ASSERT_TRUE(client.waitForReadyRead(5000));
    const QNetworkDatagram answer = client.receiveDatagram();
    EXPECT_TRUE(answer.senderAddress().isEqual(m_box->address()));
    EXPECT_EQ(answer.senderPort(), port);
    EXPECT_GE(answer.data().size(), 5);
    EXPECT_TRUE(static_cast<quint8>(answer.data().at(4)) & 0x80);
    EXPECT_EQ(responder.malformedReceived(), 1);
    EXPECT_EQ(responder.probesReceived().size(), 1);
    EXPECT_FALSE(client.hasPendingDatagrams());
}

// Works on a second box from the "dialling" fixture, in a network of its own beside the one
// SetUp() made.
TEST_F(WebCommandsTest, ADialIsFollowedByItsCallOnTheCallMonitor)
{
    FakeBoxNetwork network;
    const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("dialling"));
    ASSERT_TRUE(added.ok()) << qPrintable(added.error().toString());
    FakeBox &box = **added;
    WebcmInterface &webcm = *box.service<WebInterfaceService>()->webcm();
    webcm.sessions().setKind(WebLoginKind::Password);
    webcm.sessions().setPassword(QString());
    QTcpSocket monitor;
    monitor.connectToHost(box.address(), box.port(NetworkTargets::Port::CallMonitor));
    ASSERT_TRUE(monitor.waitForConnected(5000));
    // Connected is not yet taken in: the box plays only to the clients it has accepted.
    ASSERT_TRUE(box.service<CallMonitorService>()->waitForConnections(1));

    const QString dial = QStringLiteral("getpage=../html/de/menus/menu2.html&telcfg:settings/UseClickToDial=1"
                                        "&telcfg:settings/DialPort=1&telcfg:command/Dial=");
    // Does what command() does, but for the local box, since command() is tied to m_box.
    const auto send = [&](const QString &query) {
        QUrl url(QStringLiteral("http://%1:%2/cgi-bin/webcm").arg(box.address().toString()).arg(box.port(NetworkTargets::Port::Http)));
        url.setQuery(query, QUrl::StrictMode);
        URLResponse last;
        (void)URLLoader::sendSynchronousRequest(URLRequest(url, std::chrono::seconds(10)), &last);
        return last.statusCode;
    };
    // Click-to-dial switched off in the box itself: no command turns it on, no call follows.
    webcm.lockValue(QStringLiteral("telcfg:settings/UseClickToDial"), QStringLiteral("0"));
    // The dial sends "UseClickToDial=1", but applySettings() skips locked names, so the value read
    // back is still "0".
    EXPECT_EQ(send(dial + QStringLiteral("0301")), 500);
    EXPECT_EQ(webcm.value(QStringLiteral("telcfg:settings/UseClickToDial")), QStringLiteral("0"));
    // Locking again overwrites the value, and the same form of command now gets through.
    webcm.lockValue(QStringLiteral("telcfg:settings/UseClickToDial"), QStringLiteral("1"));
    EXPECT_EQ(send(dial + QStringLiteral("*11%230897654321%23")), 200);

    QByteArray lines;
    // The three lines may arrive in several reads. The loop ends at the third line end, or when
    // five seconds pass without data, and the comparison then shows what was missing.
    while (lines.count('\n') < 3 && monitor.waitForReadyRead(5000))
        lines += monitor.readAll();
    // The number dialled appears decoded: "*11%230897654321%23" was sent and "*11#0897654321#" is
    // reported.
    EXPECT_EQ(lines, QByteArray("01.01.26 12:00:00;CALL;7;0;0301234567;*11#0897654321#;POTS;\r\n"
                                "01.01.26 12:00:05;CONNECT;7;0;*11#0897654321#;\r\n"
                                "01.01.26 12:00:35;DISCONNECT;7;30;\r\n"));
}

} // namespace
