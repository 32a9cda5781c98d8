// The simulated box's TR-064 side, spoken to in raw HTTP: it must refuse
// what a box refuses, or the client's tests would prove nothing.
#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Platform/NetworkTargets.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/tr064/TR064Service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QByteArray onTel = "urn:dslforum-org:service:X_AVM-DE_OnTel:1";

// The arguments go in as they stand, without escaping, so a case can place markup in them.
QByteArray envelope(const QByteArray &action, const QByteArray &arguments, const QByteArray &type = onTel)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" + action + " xmlns:u=\"" + type
        + "\">" + arguments + "</u:" + action + "></s:Body></s:Envelope>";
}

// gtest builds a new object for each test, so each has its own network and box, and the counters
// and session ids start from nothing.
class TR064ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(QStringLiteral("tr064"));
        ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        m_box = *added;
    }

    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3")
                        .arg(m_box->address().toString())
                        .arg(m_box->port(NetworkTargets::Port::TR064))
                        .arg(pathAndQuery));
    }

    // An empty soapAction stands for the header that fits the action; a case passes its own to
    // make header and envelope disagree. The response is returned even if the loader reports an
    // error, since the status of a refusal is what the tests look at.
    URLResponse post(const QByteArray &action, const QByteArray &body, const QByteArray &soapAction = {},
                     const QString &password = QStringLiteral("tr064-geheim")) const
    {
        URLRequest request(url(QStringLiteral("/upnp/control/x_contact")), std::chrono::seconds(10));
        request.method = "POST";
        request.body = body;
        request.setHeader("Content-Type", "text/xml; charset=\"utf-8\"");
        request.setHeader("SOAPAction", soapAction.isEmpty() ? onTel + '#' + action : soapAction);
        request.credential = URLCredential{TR064Service::userName, password, URLAuthenticationScheme::Digest};
        URLResponse last;
        const Result<URLResponse> response = URLLoader::sendSynchronousRequest(request, &last);
        return response.ok() ? *response : last;
    }

    FakeBoxNetwork m_network;
    FakeBox *m_box = nullptr;
};

TEST_F(TR064ServiceTest, TheDescriptionIsOpenAndActionsNeedDigest)
{
    const Result<URLResponse> description = URLLoader::sendSynchronousRequest(URLRequest(url(QStringLiteral("/tr64desc.xml"))));
    ASSERT_TRUE(description.ok());
    EXPECT_EQ(description->statusCode, 200);
    EXPECT_TRUE(description->body.contains("<serviceType>urn:dslforum-org:service:X_AVM-DE_OnTel:1</serviceType>"));

    URLRequest anonymous(url(QStringLiteral("/upnp/control/x_contact")));
    anonymous.method = "POST";
    // The envelope has to be valid, or the box would answer 400 before it asks for the password.
    // Content type and SOAPAction can be left out because they are checked after the challenge.
    anonymous.body = envelope("GetPhonebookList", {});
    URLResponse challenge;
    ASSERT_FALSE(URLLoader::sendSynchronousRequest(anonymous, &challenge).ok());
    EXPECT_EQ(challenge.statusCode, 401);
    EXPECT_TRUE(challenge.header("WWW-Authenticate").startsWith("Digest realm=\"F!Box SOAP-Auth\""));

    EXPECT_EQ(post("GetPhonebookList", envelope("GetPhonebookList", {}), {}, QStringLiteral("falsch")).statusCode, 401);
    const URLResponse answer = post("GetPhonebookList", envelope("GetPhonebookList", {}));
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_TRUE(answer.body.contains("<NewPhonebookList>0,1</NewPhonebookList>"));
}

// post() sends the right password here, so the cases that get past the envelope check reach the
// checks behind authentication.
TEST_F(TR064ServiceTest, MalformedOrMismatchedRequestsAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray action;
        QByteArray body;
        QByteArray soapAction;
        int status;
        QByteArray errorCode;
    };
    // Both hold the same names and values; only the order differs, and the box compares the names
    // as a list.
    const QByteArray inOrder = "<NewPhonebookID>0</NewPhonebookID><NewPhonebookEntryID>0</NewPhonebookEntryID>";
    const QByteArray reversed = "<NewPhonebookEntryID>0</NewPhonebookEntryID><NewPhonebookID>0</NewPhonebookID>";
    // The "401" and "402" here are UPnP codes inside a fault that travels with HTTP status 500;
    // they are not statuses. In the case of another service, header and envelope agree with each
    // other but not with the control URL, which is enough for a refusal. chopped(12) takes twelve
    // of the thirteen characters of the closing Envelope tag, so the parser gets no complete
    // envelope and the answer is 400, given before any password is asked for.
    const Case cases[] = {
        {"arguments in order", "GetPhonebookEntry", envelope("GetPhonebookEntry", inOrder), {}, 200, {}},
        {"arguments out of order", "GetPhonebookEntry", envelope("GetPhonebookEntry", reversed), {}, 500, "402"},
        {"an argument missing", "GetPhonebook", envelope("GetPhonebook", {}), {}, 500, "402"},
        {"an unknown action", "Explode", envelope("Explode", {}), {}, 500, "401"},
        {"SOAPAction naming another action", "GetInfo", envelope("GetInfo", {}), onTel + "#GetCallList", 500, "401"},
        {"the action of another service", "GetInfo", envelope("GetInfo", {}, "urn:dslforum-org:service:DeviceInfo:1"),
         "urn:dslforum-org:service:DeviceInfo:1#GetInfo", 500, "401"},
        {"an envelope cut short", "GetInfo", envelope("GetInfo", {}).chopped(12), {}, 400, {}},
        {"no envelope", "GetInfo", "<GetInfo/>", {}, 400, {}},
        {"markup inside an argument", "GetPhonebook", envelope("GetPhonebook", "<NewPhonebookID><b>0</b></NewPhonebookID>"), {}, 400, {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const URLResponse response = post(each.action, each.body, each.soapAction);
        EXPECT_EQ(response.statusCode, each.status);
        if (!each.errorCode.isEmpty()) {
            EXPECT_TRUE(response.body.contains("<errorCode>" + each.errorCode + "</errorCode>")) << response.body.constData();
        }
    }
}

TEST_F(TR064ServiceTest, APostWithoutItsEnvelopeIsRecordedAndAnOpenActionNeedsNoPassword)
{
    TR064Service &tr064 = *m_box->service<TR064Service>();
    // What a client probing for Digest with an empty body would send.
    URLRequest probe(url(QStringLiteral("/upnp/control/x_contact")), std::chrono::seconds(10));
    // Content type and SOAPAction are correct, so the missing body alone is at fault. It is
    // refused with 400 and recorded before authentication, and so does not count as a challenge.
    probe.method = "POST";
    probe.setHeader("Content-Type", "text/xml");
    probe.setHeader("Content-Length", "0");
    probe.setHeader("SOAPAction", onTel + "#GetPhonebookList");
    URLResponse refused;
    (void)URLLoader::sendSynchronousRequest(probe, &refused);
    EXPECT_EQ(refused.statusCode, 400);
    ASSERT_EQ(tr064.protocolErrors().size(), 1);
    EXPECT_TRUE(tr064.protocolErrors().first().startsWith(QLatin1String("POST /upnp/control/x_contact without its envelope")));

    const QByteArray deviceInfo = "urn:dslforum-org:service:DeviceInfo:1";
    // No credential is set, so a 200 shows that the box did not ask.
    URLRequest open(url(QStringLiteral("/upnp/control/deviceinfo")), std::chrono::seconds(10));
    open.method = "POST";
    open.body = envelope("GetSecurityPort", {}, deviceInfo);
    open.setHeader("Content-Type", "text/xml");
    open.setHeader("SOAPAction", deviceInfo + "#GetSecurityPort");
    const Result<URLResponse> answer = URLLoader::sendSynchronousRequest(open);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_TRUE(answer->body.contains("<NewSecurityPort>49443</NewSecurityPort>"));
    // The same service's other actions still ask.
    open.body = envelope("GetInfo", {}, deviceInfo);
    open.setHeader("SOAPAction", deviceInfo + "#GetInfo");
    URLResponse challenge;
    (void)URLLoader::sendSynchronousRequest(open, &challenge);
    EXPECT_EQ(challenge.statusCode, 401);
    // Only GetInfo counts: the probe ended at the envelope check and GetSecurityPort bypassed the
    // authenticator.
    EXPECT_EQ(tr064.challenges(), 1);
}

TEST_F(TR064ServiceTest, DocumentsNeedASessionIdTheBoxHandedOut)
{
    // This call is what issues the session id: it is created as the answer is filled in and
    // remembered by the box.
    const URLResponse answer = post("GetCallList", envelope("GetCallList", {}));
    ASSERT_EQ(answer.statusCode, 200);
    // 16 is the length of the opening tag, so start is at the first character of the URL; the
    // second argument of mid() is the distance to the closing tag.
    const qsizetype start = answer.body.indexOf("<NewCallListURL>") + 16;
    const QUrl document(QString::fromUtf8(answer.body.mid(start, answer.body.indexOf("</NewCallListURL>") - start)));
    EXPECT_EQ(document.host(), m_box->address().toString());
    EXPECT_EQ(document.path(), QStringLiteral("/calllist.lua"));

    // Sent without a credential: the session id in the URL is what admits it.
    const Result<URLResponse> fetched = URLLoader::sendSynchronousRequest(URLRequest(document));
    ASSERT_TRUE(fetched.ok());
    EXPECT_EQ(fetched->statusCode, 200);
    EXPECT_TRUE(fetched->body.startsWith("<?xml"));

    // Has the form of an issued id, sixteen hex digits, but was not handed out. The path exists,
    // so the answer is 403, which the loader passes on as a result and not as an error.
    const Result<URLResponse> guessed = URLLoader::sendSynchronousRequest(URLRequest(url(QStringLiteral("/calllist.lua?sid=0123456789abcdef"))));
    ASSERT_TRUE(guessed.ok());
    EXPECT_EQ(guessed->statusCode, 403);
}

// Uses its own network because the fixture's SetUp() would add a TR-064 box.
TEST(TR064ServiceFixture, ABoxWithoutTR064ServesNoneAndABrokenFixtureDoesNotStart)
{
    FakeBoxNetwork network;
    const Result<FakeBox *> web = network.addFixtureBox(QStringLiteral("basic"));
    ASSERT_TRUE(web.ok());
    EXPECT_FALSE((*web)->service<TR064Service>()->isServing());

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("tr064"));
    // The file closes when the lambda returns, so the content is written out before addBox() reads
    // it. A failed assertion leaves only the lambda, not the test.
    const auto write = [&folder](const QString &name, const QByteArray &content) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("box.json"), "{\"name\": \"kaputt\", \"tr064\": {\"password\": \"x\"}}");
    write(QStringLiteral("tr064/tr64desc.xml"), "<root><device><serviceList><service><serviceType>urn:dslforum-org:service:"
                                                "DeviceInfo:1</serviceType><controlURL>/upnp/control/deviceinfo</controlURL>"
                                                "</service></serviceList></device></root>");
    // X_VoIP is absent from the description written above, which lists DeviceInfo alone. Checking
    // for the service's name in the message shows that loading failed for this reason and not for
    // another.
    write(QStringLiteral("tr064/actions.json"), "{\"services\": {\"X_VoIP\": {\"X_AVM-DE_GetNumbers\": {}}}}");
    const Result<FakeBox *> broken = network.addBox(folder.path());
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().localizedDescription().contains(QLatin1String("X_VoIP is not in tr64desc.xml")));
}

} // namespace
