/*
 * Drives a box model against a simulated webcm and checks how it finds the login type, gets a
 * session, keeps it and replaces it once it is lost. A test takes a model from a named fixture, in
 * most cases stores a password, and then logs in or loads pages through the model. The simulated
 * box records what it made of the requests it received, and the tests compare that list in order,
 * so an extra or missing request fails them. Time moves through m_clock, and
 * webcm().clearRequests() starts a fresh list before a later step is compared.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"

#include <QCoreApplication>

#include <thread>

namespace {

using Outcome = WebcmRequest::Outcome;
using namespace std::chrono_literals;

// Counts the calls instead of showing a panel, so a test can tell whether and how often the model
// asked for the box password.
class PanelDelegate final : public QVXFritzBoxDelegate
{
public:
    void showBoxPasswordPanel(QVXFritzBox &) override { ++boxPanels; }
    int boxPanels = 0;
};

class QVXFritzBoxSessionTest : public FritzBoxTest
{
};

TEST_F(QVXFritzBoxSessionTest, ChallengeLoginGetsASessionTheBoxKnows)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    storeBoxPassword(model, QStringLiteral("geheim"));

    const Result<QVXFritzBoxAnswer> home = model->loadRequestOfType(QVXFritzBoxRequestHomePage);
    ASSERT_TRUE(home.ok()) << qPrintable(home.error().toString());
    EXPECT_TRUE(home->text->contains(QLatin1String("Telefonie")));
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeChallenge);
    EXPECT_TRUE(QVXFritzBoxLogin::isSessionId(model->SID()));
    // Comparing the box's own list with the model's id shows that both sides mean the same session
    // and that the login left no second one open.
    EXPECT_EQ(webcm().sessions().activeSessions(), QStringList{model->SID()});
    // Detection, then a fresh challenge for the login, the login and the page.
    EXPECT_EQ(outcomes(),
              (QList<Outcome>{Outcome::SessionInfo, Outcome::SessionInfo, Outcome::LoggedIn, Outcome::Page}));

    // The response was made for the challenge the box handed out.
    const WebcmRequest login = webcm().requests().at(2);
    // Index 2 is the third request, the one listed above as LoggedIn. A missing field becomes an
    // empty string here, so no empty optional is read.
    const QString response = login.value(QStringLiteral("login:command/response")).value_or(QString());
    // The text before the first dash is the challenge: a1-xyz would give a1. The expected response
    // is worked out again from that part and the password, so the test needs no fixed challenge.
    EXPECT_EQ(response, WebSessions::expectedResponse(response.section(u'-', 0, 0), QStringLiteral("geheim")));
    // No session exists yet at this point, so the login request must leave the field out
    // altogether; a sid with an empty value would fail this check too.
    EXPECT_FALSE(login.value(QStringLiteral("sid")).has_value());
}

TEST_F(QVXFritzBoxSessionTest, PasswordWithCharactersBeyondLatin1LogsIn)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    // The box and the model's store must hold the same password. The ä still fits Latin 1 but the
    // € does not, so a Latin 1 copy of the password would lose a character.
    webcm().sessions().setPassword(QStringLiteral("Gehe1m€ä"));
    storeBoxPassword(model, QStringLiteral("Gehe1m€ä"));
    EXPECT_TRUE(model->login().ok());
    EXPECT_TRUE(model->loginValid());
}

TEST_F(QVXFritzBoxSessionTest, WrongOrMissingPasswordGivesNoSession)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    const auto delegate = std::make_shared<PanelDelegate>();
    model->setDelegate(delegate);
    model->setAllowUI(true);

    // No password: the panel is asked for and no response goes out.
    const Result<URLRequest> none = model->boxURLRequestOfType(QVXFritzBoxRequestHomePage);
    // Nothing but the building of a request is asked for, yet it fails already: a page request
    // needs a session, so building it starts the login.
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoSession));
    // One session page is for the detection and one for the challenge; a response sent without a
    // password would add a third entry.
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::SessionInfo, Outcome::SessionInfo}));
    // Runs what is queued for this thread, so that a panel call posted to the event loop has
    // arrived before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->boxPanels, 1);

    // A wrong one: the box answers its login page, the session stays zero.
    storeBoxPassword(model, QStringLiteral("falsch"));
    const VoidResult wrong = model->login();
    ASSERT_FALSE(wrong.ok());
    // The two failures stay distinguishable: a missing password ends in NoSession before a
    // response is sent, a refused one in LoginRequired after the box has answered.
    EXPECT_TRUE(wrong.error().is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired));
    EXPECT_EQ(model->SID(), QVXFritzBoxLogin::noSession);
    EXPECT_EQ(outcomes().last(), Outcome::LoginPage);
    EXPECT_TRUE(webcm().sessions().activeSessions().isEmpty());
}

TEST_F(QVXFritzBoxSessionTest, SessionLastsSixHundredSecondsAfterTheBoxLastTookIt)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    storeBoxPassword(model, QStringLiteral("geheim"));
    ASSERT_TRUE(model->login().ok());
    const QString sid = model->SID();

    // One second short of the 600 s limit, so the session has to be valid still.
    m_clock->advance(599s);
    EXPECT_TRUE(model->loginValid());
    ASSERT_TRUE(model->loadRequestOfType(QVXFritzBoxRequestQueryPSTN).ok());
    // Used within the time: same session, renewed on both sides.
    m_clock->advance(599s);
    // By now 1198 s have passed since the login, so the session can only be valid because the
    // query at 599 s started the time again.
    EXPECT_TRUE(model->loginValid());
    const Result<QVXFritzBoxAnswer> again = model->loadRequestOfType(QVXFritzBoxRequestQueryPSTN);
    ASSERT_TRUE(again.ok());
    // The exact text shows that the query itself was answered and not a login page: a 1 and an
    // empty second value, each ended by a line break.
    EXPECT_EQ(*again->text, QStringLiteral("1\n\n"));
    EXPECT_EQ(model->SID(), sid);
    // mid(2) skips the two session pages fetched for the detection and the challenge; one login
    // then serves both queries.
    EXPECT_EQ(outcomes().mid(2), (QList<Outcome>{Outcome::LoggedIn, Outcome::Query, Outcome::Query}));

    // A request built but never sent does not keep the session.
    m_clock->advance(500s);
    ASSERT_TRUE(model->boxURLRequestOfType(QVXFritzBoxRequestQueryPSTN).ok());
    m_clock->advance(100s);
    // 500 s and 100 s make exactly 600 s since the last query, and the limit itself no longer
    // counts as valid. Had building the request renewed the session, its age would be 100 s and
    // this check would fail.
    EXPECT_FALSE(model->loginValid());

    // 600 s without use: the next request logs in anew.
    webcm().clearRequests();
    ASSERT_TRUE(model->loadRequestOfType(QVXFritzBoxRequestQueryPSTN).ok());
    // There is one session page here and not two, because the login type is already known and just
    // a fresh challenge is needed.
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::SessionInfo, Outcome::LoggedIn, Outcome::Query}));
    EXPECT_NE(model->SID(), sid);
}

TEST_F(QVXFritzBoxSessionTest, BoxThatForgotTheSessionIsLoggedInToOnce)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    storeBoxPassword(model, QStringLiteral("geheim"));
    ASSERT_TRUE(model->login().ok());
    const QString before = model->SID();

    // The model is not told of the reboot. It still holds its id and its time has not run out, so
    // the box's answer is what reveals the loss.
    webcm().reboot();
    webcm().clearRequests();
    const Result<QVXFritzBoxAnswer> home = model->loadRequestOfType(QVXFritzBoxRequestHomePage);
    ASSERT_TRUE(home.ok()) << qPrintable(home.error().toString());
    EXPECT_TRUE(home->text->contains(QLatin1String("Telefonie")));
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::LoginPage, Outcome::SessionInfo, Outcome::LoggedIn, Outcome::Page}));
    EXPECT_NE(model->SID(), before);

    // When the new login is refused too, the request fails after one more try.
    webcm().reboot();
    // The store still holds the old password, so the logins that follow are bound to be refused.
    webcm().sessions().setPassword(QStringLiteral("changed"));
    webcm().clearRequests();
    const Result<QVXFritzBoxAnswer> refused = model->loadRequestOfType(QVXFritzBoxRequestHomePage);
    ASSERT_FALSE(refused.ok());
    // The page request with the old id is refused first. Two login attempts follow, each a session
    // page and a refused response, and the page is not asked for again. The exact list also guards
    // against endless retries.
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::LoginPage, Outcome::SessionInfo, Outcome::LoginPage,
                                          Outcome::SessionInfo, Outcome::LoginPage}));
    EXPECT_EQ(model->SID(), QVXFritzBoxLogin::noSession);
}

TEST_F(QVXFritzBoxSessionTest, OpenBoxHandsOutASessionAgainAfterLogout)
{
    const auto model = modelFor(QStringLiteral("session-open"));
    ASSERT_TRUE(model->loadRequestOfType(QVXFritzBoxRequestHomePage).ok());
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeOpen);
    // On an open box the last access is set to the distant future and not to the time of the page
    // load.
    EXPECT_EQ(model->lastAccess(), QVXFritzBox::distantFuture());
    const QString first = model->SID();
    EXPECT_EQ(webcm().sessions().activeSessions(), QStringList{first});

    model->logout();
    EXPECT_EQ(model->SID(), QVXFritzBoxLogin::noSession);
    // The box's list is checked as well, because a model that merely forgot its id would leave the
    // session open on the other side.
    EXPECT_TRUE(webcm().sessions().activeSessions().isEmpty());
    EXPECT_EQ(webcm().requests().last().value(QStringLiteral("security:command/logout")), QStringLiteral("123"));

    webcm().clearRequests();
    ASSERT_TRUE(model->loadRequestOfType(QVXFritzBoxRequestHomePage).ok());
    // An open box hands out the id with the session page itself, so no login request stands
    // between it and the page.
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::SessionInfo, Outcome::Page}));
    EXPECT_TRUE(QVXFritzBoxLogin::isSessionId(model->SID()));
    EXPECT_NE(model->SID(), first);
}

TEST_F(QVXFritzBoxSessionTest, OldFirmwareTakesThePasswordWithTheCommands)
{
    const auto model = modelFor(QStringLiteral("session-password"));
    storeBoxPassword(model, QStringLiteral("alt-geheim"));
    model->invalidate(); // no analysis comes in between
    // Firmware 06.03.41: the menu page without a language folder.
    model->setAnalysisDue(false);
    model->setBoxType(6);
    model->setMajorVersion(3);
    model->setMinorVersion(41);
    model->setEncoding(TextCodec::ISOLatin1);

    const Result<QVXFritzBoxAnswer> home = model->loadRequestOfType(QVXFritzBoxRequestHomePage);
    ASSERT_TRUE(home.ok()) << qPrintable(home.error().toString());
    EXPECT_TRUE(home->text->contains(QLatin1String("Telefonie")));
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypePassword);
    // Detection, the password login, the page (which carries the password too).
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::SessionInfo, Outcome::Page, Outcome::Page}));
    EXPECT_EQ(webcm().requests().last().value(QStringLiteral("login:command/password")), QStringLiteral("alt-geheim"));

    // A command without the password needs a recent password login; after ten
    // idle minutes the box asks again, and one login later it takes the command.
    m_clock->advance(601s);
    webcm().clearRequests();
    const Result<QVXFritzBoxAnswer> hangUp =
        model->loadRequestOfType(QVXFritzBoxRequestHangUp, {{QVXFritzBoxPortParameter, QStringLiteral("1")}});
    ASSERT_TRUE(hangUp.ok()) << qPrintable(hangUp.error().toString());
    // The command is refused, the password login follows, then the command is sent again. No
    // session page is fetched, since the login type is known from before.
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::LoginPage, Outcome::Page, Outcome::Page}));
    // value() gives an optional, and an empty optional does not equal an empty string. The check
    // therefore passes only if the field was sent, with an empty value.
    EXPECT_EQ(webcm().requests().last().value(QStringLiteral("telcfg:command/Hangup")), QString());
}

TEST_F(QVXFritzBoxSessionTest, SessionPageDecidesTheLoginTypeOnlyFromAnAnswerItCanRead)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    struct Case
    {
        int status;
        QByteArray body;
        int loginType;
    };
    const Case cases[] = {
        {200, "", QVXFritzBoxLoginTypePassword},  // old firmware answers an empty page
        {404, "", QVXFritzBoxLoginTypeUnknown},   // an empty error answer is no detection
        {500, "", QVXFritzBoxLoginTypeUnknown},
        {200, "<html><body>busy</body>", QVXFritzBoxLoginTypeUnknown}, // no session page
        {200, "<SessionInfo><iswriteaccess>0</iswriteaccess><SID>0000000000000000</SID></SessionInfo>",
         QVXFritzBoxLoginTypeUnknown}, // no challenge element
        {200, "<SessionInfo><iswriteaccess>1</iswriteaccess><SID>12&amp;sid=34</SID><Challenge>a1</Challenge></SessionInfo>",
         QVXFritzBoxLoginTypeUnknown}, // access with a malformed session id
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.body.toStdString() + " " + std::to_string(each.status));
        webcm().overrideSessionPage(each.status, each.body);
        // Resets the result of the round before; otherwise the Password type found in the first
        // case could still stand in the second.
        model->setLoginType(QVXFritzBoxLoginTypeUnknown);
        model->detectLoginType();
        EXPECT_EQ(model->loginType(), each.loginType);
        // This matters most for the last case, which claims write access: decoded, its id reads
        // 12&sid=34 and would split into two form fields if it were put into a request.
        EXPECT_EQ(model->SID(), QVXFritzBoxLogin::noSession);
    }

    // A challenge that is not letters and digits is not answered.
    storeBoxPassword(model, QStringLiteral("geheim"));
    webcm().overrideSessionPage(
        200, "<SessionInfo><iswriteaccess>0</iswriteaccess><SID>0000000000000000</SID><Challenge>ab&amp;c</Challenge></SessionInfo>");
    webcm().clearRequests();
    // With the type set by hand the login skips the detection, so the one session page expected
    // below is the fetch of the challenge.
    model->setLoginType(QVXFritzBoxLoginTypeChallenge);
    EXPECT_FALSE(model->login().ok());
    EXPECT_EQ(outcomes(), QList<Outcome>{Outcome::SessionInfo});
    // The unusable challenge is not kept in the model either, so a later step cannot pick it up.
    EXPECT_TRUE(model->challenge().isEmpty());
}

TEST_F(QVXFritzBoxSessionTest, SessionRequestsNeverLogInAndUnknownTypesFail)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    // No password is stored in this test, so a build that wanted a session would fail. These
    // requests are the ones a login is made of and must not depend on one.
    ASSERT_TRUE(model->boxURLRequestOfType(QVXFritzBoxRequestSessionInfo).ok());
    ASSERT_TRUE(model->boxURLRequestOfType(QVXFritzBoxRequestLoginResponse,
                                           {{QVXFritzBoxResponseParameter, QStringLiteral("a-b")}})
                    .ok());
    EXPECT_TRUE(webcm().requests().isEmpty());

    // The count is one past the last request type, which makes it the smallest number above the
    // valid range.
    const Result<URLRequest> unknown = model->boxURLRequestOfType(QVXFritzBoxRequestCount);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnknownRequest));

    const Result<URLRequest> get = model->boxURLRequestOfType(QVXFritzBoxRequestSessionInfo);
    // The result is read without a check of its own because the same call has already succeeded at
    // the top of this test.
    EXPECT_EQ(get->method, "GET");
    EXPECT_EQ(get->url.path(), QStringLiteral("/cgi-bin/webcm"));
    EXPECT_EQ(get->timeout, 30s);
}

TEST_F(QVXFritzBoxSessionTest, ThreadsShareOneSession)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    storeBoxPassword(model, QStringLiteral("geheim"));
    // Four threads add to the counter, so it has to be atomic. They just count, and the test
    // judges the sum once they are done.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                if (!model->loadRequestOfType(QVXFritzBoxRequestQueryPSTN).ok())
                    ++failures;
            }
        });
    }
    // The lambdas hold the locals by reference, so the threads must be joined before the results
    // are read and before the locals go out of scope.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // Logins happen under the session lock: the first thread logs in, the others use its session.
    EXPECT_EQ(outcomes().count(Outcome::LoggedIn), 1);
    // 4 threads with 5 requests each make 20 answered queries.
    EXPECT_EQ(outcomes().count(Outcome::Query), 20);
}

} // namespace
