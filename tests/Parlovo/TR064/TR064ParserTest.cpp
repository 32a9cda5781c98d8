/*
 * Tests the two halves of a SOAP exchange without a network: turning a reply into name and value
 * pairs, and building a request from them. The helpers wrap a fragment in a full envelope or
 * fault, so that a case shows only the part it is about. Both directions fail with a coded error
 * and not with an empty or altered result, and the tests check the code because callers tell the
 * failures apart by it.
 */
#include "Parlovo/TR064/TR064Envelope.h"
#include "Parlovo/TR064/TR064Errors.h"
#include "Parlovo/TR064/TR064Parser.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

// The line breaks around the body put blank text between the elements, which the parser has to
// pass over. The declaration can be replaced, as the encoding test does.
QByteArray envelope(const QByteArray &body, const QByteArray &declaration = "<?xml version=\"1.0\"?>")
{
    return declaration
        + "\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n<s:Body>\n"
        + body + "\n</s:Body>\n</s:Envelope>\n";
}

// The detail goes into the innermost element, next to a fixed fault string, which is the fallback
// when the detail has no description.
QByteArray fault(const QByteArray &detail)
{
    return envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:dslforum-org:control-1-0\">" + detail + "</UPnPError></detail></s:Fault>");
}

// The parser is told the name without a prefix; the replies below carry it with and without one.
const QString getInfoResponse = QStringLiteral("GetInfoResponse");

TEST(TR064Parser, ChildrenOfTheResponseElementBecomePairsInDocumentOrder)
{
    const QByteArray reply = envelope("<u:GetInfoResponse xmlns:u=\"urn:dslforum-org:service:X_AVM-DE_TAM:1\">\n"
                                      "<NewEnable>1</NewEnable>\n<NewName>B&#252;ro &amp; &lt;Haus&gt;</NewName>\n"
                                      "<NewStatus></NewStatus>\n<NewStick/>\n</u:GetInfoResponse>");
    const Result<TR064Arguments> pairs = TR064Parser::parseXml(reply, getInfoResponse);
    ASSERT_TRUE(pairs.ok()) << qPrintable(pairs.error().toString());
    // An element with nothing between its tags and a self-closing one both give a pair with an
    // empty string. Neither is dropped, so a caller can tell an empty value from an absent one.
    // References are resolved in the text.
    const TR064Arguments expected{{QStringLiteral("NewEnable"), QStringLiteral("1")},
                                  {QStringLiteral("NewName"), QStringLiteral("Büro & <Haus>")},
                                  {QStringLiteral("NewStatus"), QString()},
                                  {QStringLiteral("NewStick"), QString()}};
    EXPECT_EQ(*pairs, expected);
}

TEST(TR064Parser, TheResponseElementIsFoundByItsLocalNameWithAnyPrefix)
{
    for (const QByteArray &element : {QByteArray("m:GetInfoResponse xmlns:m=\"urn:x\""), QByteArray("GetInfoResponse")}) {
        SCOPED_TRACE(element.constData());
        // The element text includes the namespace declaration, but a closing tag takes only the
        // name: "m:GetInfoResponse" is what stands before the first blank.
        const QByteArray name = element.split(' ').first();
        const Result<TR064Arguments> pairs = TR064Parser::parseXml(
            envelope('<' + element + "><NewName>x</NewName></" + name + '>'), getInfoResponse);
        ASSERT_TRUE(pairs.ok());
        EXPECT_EQ(*pairs, (TR064Arguments{{QStringLiteral("NewName"), QStringLiteral("x")}}));
    }
}

TEST(TR064Parser, AFaultBecomesAnErrorWithTheBoxsCodeAndDescription)
{
    struct Case
    {
        const char *detail;
        int code;
        const char *description;
    };
    // The code is trimmed before it is converted, so " 401 " gives 401. Text that is no number
    // gives 0, just as a missing code does.
    const Case cases[] = {
        {"<errorCode>820</errorCode><errorDescription>Internal Error</errorDescription>", 820, "Internal Error"},
        {"<errorCode> 401 </errorCode>", 401, "UPnPError"},         // no description: the fault string
        {"<errorDescription>Action Failed</errorDescription>", 0, "Action Failed"},  // no code is still a fault
        {"<errorCode>kaputt</errorCode><errorDescription>x</errorDescription>", 0, "x"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.detail);
        const Result<TR064Arguments> pairs = TR064Parser::parseXml(fault(each.detail), getInfoResponse);
        ASSERT_FALSE(pairs.ok());
        EXPECT_EQ(pairs.error().domain(), QVXTR064ErrorDomain);
        EXPECT_EQ(pairs.error().code(), each.code);
        EXPECT_EQ(pairs.error().localizedDescription(), QString::fromUtf8(each.description));
    }
}

TEST(TR064Parser, AnythingButTheExpectedResponseIsAnErrorNeverAnEmptyAnswer)
{
    struct Case
    {
        const char *what;
        QByteArray reply;
        int code;
    };
    // Two codes divide the failures: readable XML with the wrong content is unexpected, and what
    // cannot be read as XML to its end is malformed. The XHTML page contains an element with the
    // right name, so the name alone is not enough; it has to stand in a SOAP envelope. Cutting at
    // 150 bytes ends the reply inside the opening Body tag, before the response element begins.
    const Case cases[] = {
        {"another action's answer", envelope("<u:GetCallListResponse xmlns:u=\"urn:x\"><NewCallListURL>u</NewCallListURL>"
                                             "</u:GetCallListResponse>"), QVXTR064ErrorUnexpectedReply},
        {"an empty body", envelope(""), QVXTR064ErrorUnexpectedReply},
        {"an XHTML error page", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
                                "<GetInfoResponse><NewName>x</NewName></GetInfoResponse></body></html>",
         QVXTR064ErrorUnexpectedReply},
        {"a reply cut short", envelope("<u:GetInfoResponse xmlns:u=\"urn:x\"><NewName>x</NewName></u:GetInfoResponse>")
                                  .left(150), QVXTR064ErrorMalformedReply},
        {"plain text", "Internal Server Error", QVXTR064ErrorMalformedReply},
        {"nothing", QByteArray(), QVXTR064ErrorMalformedReply},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const Result<TR064Arguments> pairs = TR064Parser::parseXml(each.reply, getInfoResponse);
        ASSERT_FALSE(pairs.ok());
        EXPECT_EQ(pairs.error().domain(), QVXTR064ErrorDomain);
        EXPECT_EQ(pairs.error().code(), each.code);
    }
}

TEST(TR064Parser, AReplyInAnotherEncodingThanDeclaredIsReadAsText)
{
    // The byte FC is the letter ü in Latin-1 but is not valid UTF-8, although the declaration
    // promises UTF-8. The parser has to read the reply as Latin-1 instead of rejecting it.
    const QByteArray latin1 = envelope("<u:GetInfoResponse xmlns:u=\"urn:x\"><NewName>B\xfcro</NewName></u:GetInfoResponse>",
                                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    Log::Capture log;
    const Result<TR064Arguments> pairs = TR064Parser::parseXml(latin1, getInfoResponse);
    ASSERT_TRUE(pairs.ok()) << qPrintable(pairs.error().toString());
    EXPECT_EQ(TR064Parser::value(*pairs, QStringLiteral("NewName")), QStringLiteral("Büro"));
    // The change of encoding is silent. This must be checked before the broken reply below, which
    // writes to the same capture.
    EXPECT_TRUE(log.lines().isEmpty());

    const Result<TR064Arguments> broken = TR064Parser::parseXml(QByteArray("<s:Envelope>"), getInfoResponse);
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <TR064Parser> parseXml parseError:")));
}

TEST(TR064Envelope, TheRequestIsOneLineOfSoapWithTheArgumentsInTheirDeclaredOrder)
{
    const Result<QByteArray> request = TR064Envelope::build(
        QStringLiteral("urn:dslforum-org:service:X_AVM-DE_OnTel:1"), QStringLiteral("GetPhonebookEntry"),
        {{QStringLiteral("NewPhonebookID"), QStringLiteral("1")}, {QStringLiteral("NewPhonebookEntryID"), QStringLiteral("0")}});
    ASSERT_TRUE(request.ok());
    // Compared byte for byte: the declaration and the envelope each end with CRLF, and nothing
    // separates the elements between them. The faulty order of arguments would be rejected by a
    // box, so the list's order is kept.
    EXPECT_EQ(*request, QByteArray("<?xml version=\"1.0\"?>\r\n"
                                   "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                   "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                                   "<u:GetPhonebookEntry xmlns:u=\"urn:dslforum-org:service:X_AVM-DE_OnTel:1\">"
                                   "<NewPhonebookID>1</NewPhonebookID><NewPhonebookEntryID>0</NewPhonebookEntryID>"
                                   "</u:GetPhonebookEntry></s:Body></s:Envelope>\r\n"));

    const Result<QByteArray> none = TR064Envelope::build(QStringLiteral("urn:x"), QStringLiteral("GetInfo"), {});
    ASSERT_TRUE(none.ok());
    // Without arguments the action is still written as an opening and a closing tag, not as a
    // self-closing one.
    EXPECT_TRUE(none->contains("<u:GetInfo xmlns:u=\"urn:x\"></u:GetInfo>"));
}

TEST(TR064Envelope, ValuesAreEscapedAndWhatXmlCannotCarryFailsBeforeSending)
{
    // The carriage return has to be sent as a reference, because an XML reader turns a bare one
    // into a line feed. The euro sign and the emoji need no escape and go out as UTF-8.
    const Result<QByteArray> escaped = TR064Envelope::build(
        QStringLiteral("urn:x"), QStringLiteral("SetName"), {{QStringLiteral("NewName"), QStringLiteral("<a href=\"x\">&\r€😀")}});
    ASSERT_TRUE(escaped.ok());
    EXPECT_TRUE(escaped->contains(QStringLiteral("<NewName>&lt;a href=&quot;x&quot;&gt;&amp;&#13;€😀</NewName>").toUtf8()));

    struct Case
    {
        const char *what;
        QString action;
        QString name;
        QString value;
    };
    // The letter b is added separately, because written directly after the escape it would be
    // taken as another hex digit and give the character 1B. Values are escaped where possible, but
    // a control character or half a surrogate pair has no valid form in XML. Names cannot be
    // escaped at all, so markup or a blank in them is refused.
    const Case cases[] = {
        {"a control character", QStringLiteral("SetName"), QStringLiteral("NewName"), QStringLiteral("a\x01") + u'b'},
        {"a lone surrogate", QStringLiteral("SetName"), QStringLiteral("NewName"), QString(QChar(0xD800))},
        {"markup in a name", QStringLiteral("SetName"), QStringLiteral("a><b"), QStringLiteral("x")},
        {"an action that is no name", QStringLiteral("Get Info"), QStringLiteral("NewName"), QStringLiteral("x")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const Result<QByteArray> request = TR064Envelope::build(QStringLiteral("urn:x"), each.action, {{each.name, each.value}});
        ASSERT_FALSE(request.ok());
        EXPECT_EQ(request.error().code(), QVXTR064ErrorBadArgument);
    }
    // A reader turns line feeds and tabs in an attribute into blanks: they travel as references.
    const Result<QByteArray> spaced = TR064Envelope::build(QStringLiteral("urn:a\tb\nc\rd"), QStringLiteral("GetInfo"), {});
    ASSERT_TRUE(spaced.ok());
    EXPECT_TRUE(spaced->contains("xmlns:u=\"urn:a&#9;b&#10;c&#13;d\""));
    // The service type is the action's namespace, which XML does not allow to be empty.
    const Result<QByteArray> noService = TR064Envelope::build(QString(), QStringLiteral("GetInfo"), {});
    ASSERT_FALSE(noService.ok());
    EXPECT_EQ(noService.error().code(), QVXTR064ErrorBadArgument);
}

} // namespace
