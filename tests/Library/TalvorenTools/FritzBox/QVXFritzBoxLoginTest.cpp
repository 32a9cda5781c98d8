/*
 * Checks the parts of the login that work on text alone: the answer to a challenge, the form of
 * session ids and challenges, the session XML, and telling a login page from other pages. In use
 * they follow one another, since a challenge read from the XML goes into the response and the zero
 * session id marks a page as a login page. No box or model takes part, so each test stands alone.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(QVXFritzBoxLoginTest, ResponseIsTheDigestOfChallengeAndPasswordInUtf16LittleEndian)
{
    // The box maker's own example: challenge "1234567z", password "äbc" (U+00E4 stays itself).
    EXPECT_EQ(QVXFritzBoxLogin::responseForChallenge(QStringLiteral("1234567z"), QStringLiteral("äbc")),
              QStringLiteral("1234567z-9e224a41eeefa284df7bb0f26c2913e2"));
    // A character above U+00FF counts as ".".
    EXPECT_EQ(QVXFritzBoxLogin::responseForChallenge(QStringLiteral("4a1b2c3d"), QStringLiteral("geheim€")),
              QStringLiteral("4a1b2c3d-c5405ed45e3b749515c9f38119c0792f"));
    // Holds the rule without relying on a digest: "€" is U+20AC, above U+00FF, so both passwords
    // must give the same response.
    EXPECT_EQ(QVXFritzBoxLogin::responseForChallenge(QStringLiteral("4a1b2c3d"), QStringLiteral("geheim€")),
              QVXFritzBoxLogin::responseForChallenge(QStringLiteral("4a1b2c3d"), QStringLiteral("geheim.")));
}

TEST(QVXFritzBoxLoginTest, SessionIdsAndChallengesAreCheckedWhereTheyEnter)
{
    EXPECT_TRUE(QVXFritzBoxLogin::isSessionId(QStringLiteral("0123456789abcdef")));
    // The zero session has the right form too, so passing this check does not mean being logged
    // in.
    EXPECT_TRUE(QVXFritzBoxLogin::isSessionId(QVXFritzBoxLogin::noSession));
    // One fault each: empty, 15 characters, 17 characters, a "g" that is no hexadecimal digit, and
    // an "&" among 16 characters.
    for (const char *bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeg", "01234567&9abcdef"})
        EXPECT_FALSE(QVXFritzBoxLogin::isSessionId(QString::fromLatin1(bad))) << bad;

    EXPECT_TRUE(QVXFritzBoxLogin::isChallenge(QStringLiteral("1234567z")));
    // Only letters and digits pass, and not just hexadecimal ones, as the "z" above shows. The
    // rest could change the meaning of a request or page they are put into.
    for (const char *bad : {"", "12 34", "1234-567", "abc&sid=1", "ab\"cd"})
        EXPECT_FALSE(QVXFritzBoxLogin::isChallenge(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(QVXFritzBoxLogin::isChallenge(QString(65, u'a')));
}

TEST(QVXFritzBoxLoginTest, SessionPageGivesItsThreeValues)
{
    // Only the element's own text counts: "4a1b" and "2c3d" are joined, and the "x" of the nested
    // element is dropped.
    const Result<QVXFritzBoxLogin::SessionInfo> info = QVXFritzBoxLogin::parseSessionInfo(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SessionInfo><iswriteaccess>0</iswriteaccess>"
        "<SID>0000000000000000</SID><Challenge>4a1b<b>x</b>2c3d</Challenge><Other>1</Other></SessionInfo>"));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->writeAccess, QStringLiteral("0"));
    EXPECT_EQ(info->sid, QVXFritzBoxLogin::noSession);
    EXPECT_EQ(info->challenge, QStringLiteral("4a1b2c3d"));

    const Result<QVXFritzBoxLogin::SessionInfo> partial = QVXFritzBoxLogin::parseSessionInfo(
        QStringLiteral("<SessionInfo><iswriteaccess>1</iswriteaccess><SID>0123456789abcdef</SID></SessionInfo>"));
    ASSERT_TRUE(partial.ok());
    // A missing element is no failure. It stays without a value, so the caller can tell it from an
    // empty one.
    EXPECT_FALSE(partial->challenge.has_value());

    // The SID is complete here, but the document is never closed, and nothing of it may be used.
    EXPECT_FALSE(QVXFritzBoxLogin::parseSessionInfo(QStringLiteral("<SessionInfo><SID>1</SID>")).ok());
    EXPECT_FALSE(QVXFritzBoxLogin::parseSessionInfo(QStringLiteral("no xml at all")).ok());
}

TEST(QVXFritzBoxLoginTest, LoginPageIsRecognisedByItsZeroSessionOrItsPasswordField)
{
    const QString field = QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\"%1\" id=\"uiPostSid\">");
    EXPECT_EQ(QVXFritzBoxLogin::sessionIdOfPage(field.arg(QStringLiteral("0123456789abcdef"))),
              QStringLiteral("0123456789abcdef"));
    EXPECT_FALSE(QVXFritzBoxLogin::sessionIdOfPage(QStringLiteral("<p>no field</p>")).has_value());

    EXPECT_TRUE(QVXFritzBoxLogin::isLoginPage(field.arg(QVXFritzBoxLogin::noSession)));
    EXPECT_FALSE(QVXFritzBoxLogin::isLoginPage(field.arg(QStringLiteral("0123456789abcdef"))));
    const QString passwordField = QStringLiteral("<input type=\"password\" id=\"uiPostPassword\">");
    // This page has no session field at all; the password field is enough.
    EXPECT_TRUE(QVXFritzBoxLogin::isLoginPage(passwordField));
    // The storage page asks for the storage's password, which is no login.
    EXPECT_FALSE(QVXFritzBoxLogin::isLoginPage(field.arg(QStringLiteral("0123456789abcdef")) + passwordField, true));
    // The flag only stops the password field from counting. The zero session still makes it a
    // login page.
    EXPECT_TRUE(QVXFritzBoxLogin::isLoginPage(field.arg(QVXFritzBoxLogin::noSession) + passwordField, true));
}

} // namespace
