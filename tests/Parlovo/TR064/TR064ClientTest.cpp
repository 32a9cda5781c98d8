/*
 * Drives the TR-064 client over HTTP against three simulated boxes: a regular one, one full of
 * faults and one that wants Basic authentication. A test makes a client for one box, calls it, and
 * compares both the returned values and the traffic that box recorded. The recorded calls,
 * challenges and credential offers add up over a test, whichever client caused them. Many failures
 * must also leave an error line in the log, while passwords must stay out of it. After each test
 * the boxes are asked for protocol errors and the process-wide network targets are restored.
 */
#include "Parlovo/TR064/TR064.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/tr064/TR064Service.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Accepted by box 0 only in these tests; the clients for the other two boxes are made with
// passwords of their own.
const QString goodPassword = QStringLiteral("tr064-geheim");

class TR064ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order fixes the indexes used throughout: 0 is the regular box, 1 the faulty one, 2
        // the one with Basic. A fixture put in between would shift box7390(), faultyBox() and the
        // Basic test to the wrong box.
        for (const char *fixture : {"tr064", "tr064faults", "tr064basic"}) {
            const Result<FakeBox *> added = m_network.addFixtureBox(QString::fromLatin1(fixture));
            ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        }
        m_network.applyToNetworkTargets();
    }

    void TearDown() override
    {
        // Runs for all three boxes, so a badly formed request fails a test that looked only at
        // results. The bound has to match the number of fixtures added in SetUp.
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(service(index).protocolErrors(), QStringList()) << "box " << index;
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    FakeBox &box(int index) const { return *m_network.boxes()[index]; }
    TR064Service &service(int index) const { return *box(index).service<TR064Service>(); }

    // An empty host means the box's own address. Another host changes only the name the client
    // knows; the port is still that of the indexed box. A failure is recorded with EXPECT and
    // gives nullptr, because a fatal assertion cannot stand in a function that returns a value.
    std::shared_ptr<TR064> client(int index, const QString &password, const QString &host = {}) const
    {
        const Result<std::shared_ptr<TR064>> made = TR064::tr064WithServer(
            host.isEmpty() ? box(index).address().toString() : host, box(index).port(NetworkTargets::Port::TR064), password);
        EXPECT_TRUE(made.ok());
        return made.ok() ? *made : nullptr;
    }
    std::shared_ptr<TR064> box7390() const { return client(0, goodPassword); }
    std::shared_ptr<TR064> faultyBox() const { return client(1, QStringLiteral("stoerung")); }

    // A file that cannot be opened gives an empty array, which then differs from the document the
    // client fetched, so the comparison fails rather than the helper.
    QByteArray fixtureFile(const QString &box, const QString &name) const
    {
        QFile file(fakeBoxFixturesFolder() + QStringLiteral("/%1/tr064/%2").arg(box, name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the network, so it is set up before the boxes exist and taken down after
    // they are gone.
    TemporaryEnvironment m_environment;
    FakeBoxNetwork m_network;
};

TEST_F(TR064ClientTest, DeviceInformationHoldsEveryValueAndTheLogAsLines)
{
    const Result<QVariantMap> info = box7390()->deviceInfo();
    ASSERT_TRUE(info.ok()) << qPrintable(info.error().toString());
    EXPECT_EQ(info->value(QVXDeviceInfoSerialNumber), QStringLiteral("9CC7A6A0B4A1"));
    EXPECT_EQ(info->value(QVXDeviceInfoModelName), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(info->value(QVXDeviceInfoSoftwareVersion), QStringLiteral("84.05.50"));
    EXPECT_EQ(info->value(QVXDeviceInfoProvisioningCode), QString());
    // Counts the whole map, so a value that is added or lost shows up even if it is not named
    // above.
    EXPECT_EQ(info->size(), 12);
    const QStringList log = info->value(QVXDeviceInfoDeviceLog).toStringList();
    ASSERT_EQ(log.size(), 3);
    // The umlaut also checks that the text was decoded correctly on its way into the list.
    EXPECT_TRUE(log.first().endsWith(QStringLiteral("Benutzeroberfläche von IP-Adresse 127.0.0.20.")));

    const QList<SoapMessages::Request> calls = service(0).calls();
    // Digest takes two HTTP requests for this one action, a challenged one and one with the
    // credential, yet calls() holds it once. Tests that count HTTP requests use receivedRequests()
    // instead.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().serviceType, QStringLiteral("urn:dslforum-org:service:DeviceInfo:1"));
    EXPECT_EQ(calls.first().action, QStringLiteral("GetInfo"));
    EXPECT_EQ(service(0).receivedRequests().last().path, QStringLiteral("/upnp/control/deviceinfo"));
}

TEST_F(TR064ClientTest, SettingsAndStorageComeAsTextAndFlags)
{
    const std::shared_ptr<TR064> tr064 = box7390();
    const Result<QVariantMap> international = tr064->userifGetInternationalConfig();
    ASSERT_TRUE(international.ok());
    EXPECT_EQ(international->value(QVXUserIfInternationalLanguage), QStringLiteral("de"));
    EXPECT_EQ(international->value(QVXUserIfInternationalCountryList), QStringLiteral("049,043,041,099"));

    const Result<QVariantMap> storage = tr064->storageInfo();
    ASSERT_TRUE(storage.ok());
    // Comparing the whole map also proves that nothing else from the reply is handed on. The
    // enable flags have become bools, while the status stays text.
    EXPECT_EQ(*storage, (QVariantMap{{QVXStorageFTPEnable, true}, {QVXStorageFTPStatus, QStringLiteral("Enabled")},
                                     {QVXStorageSMBEnable, false}}));

    const Result<QVariantMap> user = tr064->storageGetUser();
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(*user, (QVariantMap{{QVXStorageUserEnable, true}, {QVXStorageUsername, QStringLiteral("ftpuser")},
                                  {QVXStorageNetworkAccessReadOnly, false}}));
    // The service type as the box's description spells it.
    EXPECT_EQ(service(0).calls().last().serviceType, QStringLiteral("urn:dslforum-org:service:X_AVM-DE_Storage:1"));

    const Result<QVariantMap> contact = tr064->contactGetInfo();
    ASSERT_TRUE(contact.ok());
    // Unlike the storage flags, this enable value is left as the text the box sent.
    EXPECT_EQ(contact->value(QVXContactInfoEnable), QStringLiteral("1"));
    EXPECT_EQ(contact->size(), 7);
}

TEST_F(TR064ClientTest, AnsweringMachinesAreAskedByIndexWithTypedValues)
{
    const std::shared_ptr<TR064> tr064 = box7390();
    const Result<QVariantMap> office = tr064->tamGetInfo(1);
    ASSERT_TRUE(office.ok()) << qPrintable(office.error().toString());
    // The reply's text is converted by field: flags to bools, stick and status to unsigned
    // numbers. The faulty box shows the other side, where a stick that is no number makes the
    // whole call fail.
    EXPECT_EQ(*office, (QVariantMap{{QVXTamEnable, true}, {QVXTamName, QStringLiteral("Büro")}, {QVXTamTAMRunning, true},
                                    {QVXTamStick, 1u}, {QVXTamStatus, 0u}}));
    // An index without a machine in use is still answered, with the enable flag false. That
    // differs from an index the box rejects, which is an error with code 713.
    const Result<QVariantMap> unused = tr064->tamGetInfo(9);
    ASSERT_TRUE(unused.ok());
    EXPECT_EQ(unused->value(QVXTamEnable), false);

    const QList<SoapMessages::Request> calls = service(0).calls();
    ASSERT_EQ(calls.size(), 2);
    // The number travels as decimal text: tamGetInfo(1) sends NewIndex with "1".
    EXPECT_EQ(calls[0].arguments, (SoapArguments{{QStringLiteral("NewIndex"), QStringLiteral("1")}}));
}

TEST_F(TR064ClientTest, TheBoxsNumbersAreReadFromItsEmbeddedList)
{
    const Result<QVariantList> numbers = box7390()->voipGetNumbers();
    ASSERT_TRUE(numbers.ok()) << qPrintable(numbers.error().toString());
    ASSERT_EQ(numbers->size(), 4);
    // The index stays text here, and a number without a name keeps its name key with an empty
    // string, so callers need not test for the key.
    EXPECT_EQ(numbers->at(1).toMap(), (QVariantMap{{QVXVoipGetNumberNumber, QStringLiteral("30123459")},
                                                   {QVXVoipGetNumberType, QVXVoipGetNumberTypeISDN},
                                                   {QVXVoipGetNumberIndex, QStringLiteral("9")},
                                                   {QVXVoipGetNumberName, QString()}}));
    EXPECT_EQ(numbers->at(2).toMap().value(QVXVoipGetNumberName), QStringLiteral("SIP-Konto Büro"));
    EXPECT_EQ(numbers->at(3).toMap().value(QVXVoipGetNumberType), QVXVoipGetNumberTypeVoIP);
}

TEST_F(TR064ClientTest, ThePhoneBookListAsksForEachPhoneBookInTurn)
{
    const Result<QVariantList> books = box7390()->contactGetPhonebookList();
    ASSERT_TRUE(books.ok()) << qPrintable(books.error().toString());
    // Each id appears twice, as the box's text and as a number: "1" and 1. The names come from the
    // separate question asked for each book.
    EXPECT_EQ(*books, (QVariantList{
                          QVariantMap{{QVXContactPhonebookID, QStringLiteral("0")}, {QVXContactPhonebookIDValue, 0},
                                      {QVXContactPhonebookName, QStringLiteral("Telefonbuch")}},
                          QVariantMap{{QVXContactPhonebookID, QStringLiteral("1")}, {QVXContactPhonebookIDValue, 1},
                                      {QVXContactPhonebookName, QStringLiteral("Geschäftlich")}},
                      }));
    QStringList actions;
    // Joins the action with its first argument's value, so GetPhonebook asked for "1" becomes
    // "GetPhonebook1". For a call without arguments value(0) gives a default pair, whose empty
    // text leaves the action's name as it is.
    for (const SoapMessages::Request &call : service(0).calls())
        actions.append(call.action + call.arguments.value(0).second);
    EXPECT_EQ(actions, (QStringList{QStringLiteral("GetPhonebookList"), QStringLiteral("GetPhonebook0"),
                                    QStringLiteral("GetPhonebook1")}));
}

TEST_F(TR064ClientTest, DocumentsAreFetchedFromTheBoxItNamesEvenWhenAddressedByName)
{
    // The box names its documents by address; the client knows it as fritz.box.
    const std::shared_ptr<TR064> byName = client(0, goodPassword, NetworkTargets::standardBoxHostName());
    // Takes two steps: a SOAP call that returns a URL, then a fetch of that URL. The URL's host is
    // an address and the client's host a name, so the check that refuses foreign hosts has to
    // recognise both as the same box.
    const Result<QByteArray> calls = byName->contactGetCallList();
    ASSERT_TRUE(calls.ok()) << qPrintable(calls.error().toString());
    EXPECT_EQ(*calls, fixtureFile(QStringLiteral("tr064"), QStringLiteral("calllist.xml")));

    const Result<QByteArray> business = byName->contactGetPhonebook(QStringLiteral("1"));
    ASSERT_TRUE(business.ok()) << qPrintable(business.error().toString());
    EXPECT_EQ(*business, fixtureFile(QStringLiteral("tr064"), QStringLiteral("phonebook-1.xml")));

    const QList<HttpRequest> requests = service(0).receivedRequests();
    EXPECT_EQ(requests.last().path, QStringLiteral("/phonebook.lua"));
    // The document is fetched without the credential, which goes with SOAP calls only when the box
    // asks for it.
    EXPECT_TRUE(requests.last().header("Authorization").isEmpty());
}

TEST_F(TR064ClientTest, EntriesAndHandsetsTakeTheirArgumentsInTheDeclaredOrder)
{
    const std::shared_ptr<TR064> tr064 = box7390();
    const Result<QString> entry = tr064->contactGetPhonebookEntry(QStringLiteral("0"), QStringLiteral("0"));
    ASSERT_TRUE(entry.ok()) << qPrintable(entry.error().toString());
    // The entry comes back as XML text, not as a map, so the test looks for a piece of it.
    EXPECT_TRUE(entry->contains(QStringLiteral("<realName>Jürgen Müller</realName>")));
    // The box answers 402 to arguments out of order; this one came in order.
    EXPECT_EQ(service(0).calls().last().arguments,
              (SoapArguments{{QStringLiteral("NewPhonebookID"), QStringLiteral("0")},
                             {QStringLiteral("NewPhonebookEntryID"), QStringLiteral("0")}}));

    const Result<QVariantList> handsets = tr064->contactGetDECTHandsetList();
    ASSERT_TRUE(handsets.ok());
    // Handsets are returned under the phone-book keys for id and name, with the id as text.
    EXPECT_EQ(*handsets, (QVariantList{
                             QVariantMap{{QVXContactPhonebookID, QStringLiteral("1")},
                                         {QVXContactPhonebookName, QStringLiteral("Mobilteil 1")}},
                             QVariantMap{{QVXContactPhonebookID, QStringLiteral("2")},
                                         {QVXContactPhonebookName, QStringLiteral("Küche")}},
                         }));
}

TEST_F(TR064ClientTest, DigestOffersTheCredentialOnceWhenRightAndTwiceWhenWrong)
{
    ASSERT_TRUE(box7390()->deviceInfo().ok());
    // The first request goes out without a credential and is challenged; the second carries it and
    // succeeds. That makes one challenge and one offer.
    EXPECT_EQ(service(0).challenges(), 1);
    EXPECT_EQ(service(0).credentialOffers(), 1);

    // Started after the successful call, so it holds only what the refused one logs.
    Log::Capture log;
    // A new client, but the same box: its counters continue from the good client's, which is why
    // the sums below begin with 1.
    const Result<QVariantMap> refused = client(0, QStringLiteral("falsches-passwort"))->deviceInfo();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is(QVXURLErrorDomain, QVXURLErrorUserCancelledAuthentication));
    // Three challenges: the first request's, then one after each offer.
    EXPECT_EQ(service(0).challenges(), 1 + 3);
    // A wrong password is offered twice and then given up, so a refused login cannot repeat
    // without end.
    EXPECT_EQ(service(0).credentialOffers(), 1 + 2);
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <TR064> deviceInfo NSURLErrorDomain -1012")));
    // The line about the failure must name the method and the error without revealing the password
    // that was tried.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("falsches-passwort"))) << qPrintable(line);
}

TEST_F(TR064ClientTest, AnActionTheBoxAnswersWithoutAskingArrivesWithItsEnvelope)
{
    const QString deviceInfo = QStringLiteral("urn:dslforum-org:service:DeviceInfo:1");
    // Returns the reply's pairs as they came, so the port is looked up by its element name and
    // stays text.
    const Result<TR064Arguments> port = box7390()->executeTR064Command(
        deviceInfo, QStringLiteral("GetSecurityPort"), QStringLiteral("/upnp/control/deviceinfo"), {},
        QStringLiteral("GetSecurityPortResponse"));
    ASSERT_TRUE(port.ok()) << qPrintable(port.error().toString());
    EXPECT_EQ(TR064Parser::value(*port, QStringLiteral("NewSecurityPort")), QStringLiteral("49443"));

    const QList<HttpRequest> requests = service(0).receivedRequests();
    // One request is the whole exchange: the client offers nothing until it is challenged, and
    // this action is answered at once.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().header("Authorization").isEmpty());
    // The first request already carries the full envelope. If the body were held back until after
    // a challenge, an action that needs no login would arrive empty.
    EXPECT_TRUE(requests.first().body.contains("<u:GetSecurityPort xmlns:u=\"" + deviceInfo.toUtf8() + "\">"));
    EXPECT_EQ(service(0).challenges(), 0);
}

TEST_F(TR064ClientTest, ACallAfterAFailureReportsItsOwnResult)
{
    // Both calls must go through the same client, since the test is about an earlier error not
    // staying behind in it.
    const std::shared_ptr<TR064> tr064 = faultyBox();
    ASSERT_FALSE(tr064->storageGetUser().ok());
    const Result<QVariantMap> machine = tr064->tamGetInfo(0);
    ASSERT_TRUE(machine.ok()) << qPrintable(machine.error().toString());
    EXPECT_EQ(machine->value(QVXTamName), QStringLiteral("Anrufbeantworter"));
}

TEST_F(TR064ClientTest, FaultsErrorPagesAndOtherAnswersAreErrors)
{
    const std::shared_ptr<TR064> tr064 = faultyBox();
    struct Case
    {
        const char *what;
        std::function<std::optional<QVXError>()> call;
        // Either one of the client's own codes or the number from the box's fault; 0 stands for a
        // fault that carried no code.
        int code;
        // Whether the failure leaves an error line. This depends on the method and not on the code
        // alone: 401 is silent for the number list but logged for the handset list.
        bool logged;
    };
    // Generic because the calls return maps, lists, byte arrays and strings. Success becomes
    // nullopt, so a call that should have failed is caught by the has_value() check.
    const auto errorOf = [](const auto &result) -> std::optional<QVXError> {
        return result.ok() ? std::nullopt : std::optional<QVXError>(result.error());
    };
    // The refused documents stop at the URL: another host or a file URL is rejected before
    // anything is fetched. The cut-off ones are fetched or received and then fail as XML, which
    // gives a different code.
    const Case cases[] = {
        {"an XHTML page with status 500", [&] { return errorOf(tr064->deviceInfo()); }, QVXTR064ErrorHTTPStatus, true},
        {"a fault without errorCode", [&] { return errorOf(tr064->userifGetInternationalConfig()); }, 0, true},
        {"no number list on this box", [&] { return errorOf(tr064->voipGetNumbers()); }, 401, false},
        {"a storage user with a password", [&] { return errorOf(tr064->storageGetUser()); }, 820, false},
        {"an XHTML page with status 200", [&] { return errorOf(tr064->storageInfo()); }, QVXTR064ErrorUnexpectedReply, true},
        {"a stick that is no number", [&] { return errorOf(tr064->tamGetInfo(1)); }, QVXTR064ErrorUnexpectedReply, true},
        {"a machine the box lacks", [&] { return errorOf(tr064->tamGetInfo(2)); }, 713, true},
        {"another action's answer", [&] { return errorOf(tr064->contactGetInfo()); }, QVXTR064ErrorUnexpectedReply, true},
        {"a calls list on another host", [&] { return errorOf(tr064->contactGetCallList()); },
         QVXTR064ErrorDocumentURLRefused, true},
        {"a phone book cut short", [&] { return errorOf(tr064->contactGetPhonebook(QStringLiteral("0"))); },
         QVXTR064ErrorMalformedDocument, true},
        {"a phone book as a file URL", [&] { return errorOf(tr064->contactGetPhonebook(QStringLiteral("2"))); },
         QVXTR064ErrorDocumentURLRefused, true},
        {"an entry cut short", [&] { return errorOf(tr064->contactGetPhonebookEntry(QStringLiteral("0"), QStringLiteral("0"))); },
         QVXTR064ErrorMalformedDocument, true},
        {"no handset list", [&] { return errorOf(tr064->contactGetDECTHandsetList()); }, 401, true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // A new capture for each case, so that a line logged by one case cannot satisfy or spoil
        // the check of the next.
        Log::Capture log;
        const std::optional<QVXError> error = each.call();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), QVXTR064ErrorDomain);
        EXPECT_EQ(error->code(), each.code);
        EXPECT_EQ(log.contains(QStringLiteral("ERROR <TR064> ")), each.logged);
        // No log line may carry the sid= part of a URL, not even one that reports a refused
        // document.
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(QLatin1String("sid="))) << qPrintable(line);
    }
    // Nothing was asked of the other host or outside http.
    for (const HttpRequest &request : service(1).receivedRequests())
        EXPECT_NE(request.path, QStringLiteral("/calllist.lua"));
}

TEST_F(TR064ClientTest, APhoneBookTheBoxWillNotDescribeIsLeftOutOfTheList)
{
    Log::Capture log;
    const Result<QVariantList> books = faultyBox()->contactGetPhonebookList();
    ASSERT_TRUE(books.ok());
    // One bad book does not fail the list. The id "x" is dropped because it is no number and book
    // 1 because the box answers 713, and each leaves a log line. Position 1 below is therefore not
    // book 1.
    ASSERT_EQ(books->size(), 2);
    EXPECT_EQ(books->at(0).toMap().value(QVXContactPhonebookIDValue), 0);
    EXPECT_EQ(books->at(1).toMap().value(QVXContactPhonebookName), QStringLiteral("Ausflug"));
    EXPECT_TRUE(log.contains(QStringLiteral("\"x\" is not a phone-book id")));
    EXPECT_TRUE(log.contains(QStringLiteral("phone book 1: QVXTR064ErrorDomain 713")));
}

TEST_F(TR064ClientTest, BasicIsAnsweredOnlyWhenTheSettingAllowsIt)
{
    // One client serves both calls, which shows that the setting is read for each call and not
    // kept from when the client was made.
    const std::shared_ptr<TR064> tr064 = client(2, QStringLiteral("klartext"));
    const Result<QVariantMap> refused = tr064->deviceInfo();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is(QVXTR064ErrorDomain, QVXTR064ErrorBasicAuthenticationRefused));
    // Basic would send the password in readable form, so the refusal has to come before any offer;
    // a count of 1 here would mean it had already left.
    EXPECT_EQ(service(2).credentialOffers(), 0);

    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXTR064AllowBasicAuthenticationKey, true).ok());
    const Result<QVariantMap> allowed = tr064->deviceInfo();
    ASSERT_TRUE(allowed.ok()) << qPrintable(allowed.error().toString());
    EXPECT_EQ(allowed->value(QVXDeviceInfoSoftwareVersion), QStringLiteral("54.04.88"));
    // This single offer belongs to the second call, made after the setting was turned on.
    EXPECT_EQ(service(2).credentialOffers(), 1);
}

TEST_F(TR064ClientTest, AClientNeedsAHostAndAPortAndReportsABoxThatIsNotThere)
{
    // Both arguments are checked when the client is made, so no request is needed to find out that
    // they are unusable.
    EXPECT_FALSE(TR064::tr064WithServer(QString(), 49000, goodPassword).ok());
    EXPECT_FALSE(TR064::tr064WithServer(QStringLiteral("127.0.0.2"), 0, goodPassword).ok());

    // Listening without a port lets the system pick a free one. Closing the server again leaves a
    // port number on which nothing listens, so the connection is refused at once and no time limit
    // has to run out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QHostAddress::LocalHost)));
    const quint16 port = closed.serverPort();
    closed.close();
    // Uses the constructor directly, so the error can only come from the call itself.
    const Result<QVariantMap> info = TR064(QStringLiteral("127.0.0.1"), port, goodPassword).deviceInfo();
    ASSERT_FALSE(info.ok());
    EXPECT_TRUE(info.error().is(QVXURLErrorDomain, QVXURLErrorCannotConnectToHost));
}

} // namespace
