/*
 * Checks how a request template, the caller's parameters and a context become the text of a
 * command for the box. QVXFritzBoxRequestTemplates turns a type number into a template, and
 * preparePostCommand fills it, taking the menu page, language, session id and password from the
 * context and the rest from the parameters. Most tests go through expand, which expects success,
 * while refusals are matched by error code. Expected texts are mostly written out whole, so the
 * order and escaping of the fields count too. Nothing is sent, so no simulated box is needed.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCommand.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Every context carries this id, even for login types that do not use it, so a test can tell
// whether the command left it out.
const QString sid = QStringLiteral("0123456789abcdef");

// Builds a complete context for a German box. Tests vary the login type, encoding and password,
// the three values that change how a command is closed and escaped.
QVXFritzBoxCommandContext context(int loginType, TextCodec::StringEncoding encoding = TextCodec::UTF8,
                                  QString password = QStringLiteral("geheim"))
{
    QVXFritzBoxCommandContext context;
    // The first page has the language in its path, which is why the expected texts read
    // "../html/de/menus/menu2.html". The last test uses the second page, which has none.
    context.menuPage = QVXFritzBoxRequestTemplates::mainMenuPages().at(0);
    context.language = QStringLiteral("de");
    context.callsListFilename = QStringLiteral("FRITZ!Box_Anrufliste.csv");
    context.loginType = loginType;
    context.sid = sid;
    // The password is captured by value because the function is called after this one has
    // returned.
    context.boxPassword = [password] { return password; };
    context.encoding = encoding;
    return context;
}

// Expands one request type with the newer phone book format and returns the text. A refusal is
// reported here and gives an empty string, so the caller's comparison fails as well.
QString expand(int type, int loginType, const QVXFritzBoxParameters &parameters = {},
               TextCodec::StringEncoding encoding = TextCodec::UTF8, const QString &password = QStringLiteral("geheim"))
{
    const Result<QString> command = QVXFritzBoxCommand::preparePostCommand(
        QVXFritzBoxRequestTemplates::templateForType(type, true), parameters, context(loginType, encoding, password));
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a QString does not allow.
    EXPECT_TRUE(command.ok()) << qPrintable(command.ok() ? QString() : command.error().localizedDescription());
    return command.ok() ? *command : QString();
}

// Pins the type numbers to their commands. Every number below QVXFritzBoxRequestCount has a
// template, and numbers outside the range give an empty one.
TEST(QVXFritzBoxCommandTest, RequestTypesAreTheBoxCommandsWithTheirMethods)
{
    int gets = 0;
    for (int type = 0; type < QVXFritzBoxRequestCount; ++type) {
        EXPECT_FALSE(QVXFritzBoxRequestTemplates::templateForType(type, true).isEmpty()) << type;
        gets += QVXFritzBoxRequestTemplates::isGetRequest(type) ? 1 : 0;
    }
    // The total and the list below work together: with exactly five GET requests and these five
    // confirmed, no other type can be one.
    EXPECT_EQ(gets, 5);
    for (int type : {2, 8, 10, 11, 16})
        EXPECT_TRUE(QVXFritzBoxRequestTemplates::isGetRequest(type)) << type;
    EXPECT_TRUE(QVXFritzBoxRequestTemplates::templateForType(25, true).isEmpty());
    EXPECT_TRUE(QVXFritzBoxRequestTemplates::templateForType(-1, true).isEmpty());
    // The phone book's format picks the entry commands.
    EXPECT_TRUE(QVXFritzBoxRequestTemplates::templateForType(QVXFritzBoxRequestDeletePhoneBookEntry, true)
                    .contains(QLatin1String("Phonebook/Entry$Entry$=delete")));
    EXPECT_TRUE(QVXFritzBoxRequestTemplates::templateForType(QVXFritzBoxRequestDeletePhoneBookEntry, false)
                    .contains(QLatin1String("HotDialEntry$Entry$=delete")));
    EXPECT_TRUE(QVXFritzBoxRequestTemplates::templateForType(QVXFritzBoxRequestWritePhoneBookEntry, false)
                    .endsWith(QLatin1String("HotDialEntry$Entry$/Name=$kwName$")));
    EXPECT_EQ(QVXFritzBoxRequestTemplates::supportedLanguages(), QStringList({"de", "en"}));
}

// The login type decides what stands in for "$login$". An open session adds the session id, old
// firmware the password, and a response takes the place of the id. In a password, "&" becomes %26
// and a space %20, so "a&b c" stays one value; without a password the whole login part goes, the
// loginDone field included.
TEST(QVXFritzBoxCommandTest, LoginFieldsFollowTheLoginType)
{
    // Open session: the page templates end in the session id.
    EXPECT_EQ(expand(QVXFritzBoxRequestCallsPage, QVXFritzBoxLoginTypeOpen),
              QStringLiteral("getpage=../html/de/menus/menu2.html&var:lang=de&var:menu=fon&var:pagename=foncalls&sid=") + sid);
    // Old firmware: the password, form-encoded, in place of "$login$".
    EXPECT_EQ(expand(QVXFritzBoxRequestLogin, QVXFritzBoxLoginTypePassword, {}, TextCodec::UTF8, QStringLiteral("a&b c")),
              QStringLiteral("getpage=../html/de/menus/menu2.html&login:command/password=a%26b%20c&var:loginDone=1"));
    // ... and nothing without a password.
    EXPECT_EQ(expand(QVXFritzBoxRequestLogin, QVXFritzBoxLoginTypePassword, {}, TextCodec::UTF8, QString()),
              QStringLiteral("getpage=../html/de/menus/menu2.html"));
    // The login response replaces the session id.
    EXPECT_EQ(expand(QVXFritzBoxRequestLoginResponse, QVXFritzBoxLoginTypeChallenge,
                     {{QVXFritzBoxResponseParameter, QStringLiteral("1234567z-9e224a41eeefa284df7bb0f26c2913e2")}}),
              QStringLiteral("getpage=../html/de/menus/menu2.html&login:command/response=1234567z-9e224a41eeefa284df7bb0f26c2913e2"));
    // The logout template has no "$login$", so the session id is also appended.
    EXPECT_EQ(expand(QVXFritzBoxRequestLogout, QVXFritzBoxLoginTypeChallenge),
              QStringLiteral("getpage=../html/de/menus/menu2.html&sid=") + sid +
                  QStringLiteral("&security:command/logout=123&sid=") + sid);

    // A query carries the session id only where the box keeps sessions.
    const QString query = QStringLiteral(
        "getpage=../html/query.txt&var:n%5B0%5D=telcfg:settings/UsePSTN&var:n%5B1%5D=telcfg:settings/MSN/POTS");
    // The four login types in turn: unknown and password send the bare query, open and challenge
    // append the session id. The context holds an id in all four cases, so the type alone decides.
    EXPECT_EQ(expand(QVXFritzBoxRequestQueryPSTN, QVXFritzBoxLoginTypeUnknown), query);
    EXPECT_EQ(expand(QVXFritzBoxRequestQueryPSTN, QVXFritzBoxLoginTypePassword), query);
    EXPECT_EQ(expand(QVXFritzBoxRequestQueryPSTN, QVXFritzBoxLoginTypeOpen), query + QStringLiteral("&sid=") + sid);
    EXPECT_EQ(expand(QVXFritzBoxRequestQueryPSTN, QVXFritzBoxLoginTypeChallenge), query + QStringLiteral("&sid=") + sid);
}

// Values are escaped as they go in, so what they contain is never read as part of the command.
// Fields without content are passed as empty strings, since a placeholder with no value at all is
// refused, as the next test shows.
TEST(QVXFritzBoxCommandTest, CallerValuesStayValuesWhateverTheyHold)
{
    // "#" escaped, "*" kept: the box dials its own service code.
    EXPECT_EQ(expand(QVXFritzBoxRequestDial, QVXFritzBoxLoginTypeUnknown,
                     {{QVXFritzBoxToCallParameter, QStringLiteral("#96*5*")}, {QVXFritzBoxPortParameter, QStringLiteral("1")}}),
              QStringLiteral("getpage=../html/de/menus/menu2.html&telcfg:settings/UseClickToDial=1"
                             "&telcfg:settings/DialPort=1&telcfg:command/Dial=%2396*5*"));

    // A value cannot add fields, end the command or fill a placeholder.
    const QString name = expand(QVXFritzBoxRequestWritePhoneBookEntry, QVXFritzBoxLoginTypeOpen,
                                {{QVXFritzBoxEntryParameter, QStringLiteral("3")},
                                 {QVXFritzBoxNameParameter, QStringLiteral("Müller & Söhne=1+1 $language$ 100%")},
                                 {QVXFritzBoxCategoryParameter, QStringLiteral("0")},
                                 {QVXFritzBoxWorkNumberParameter, QStringLiteral("")},
                                 {QVXFritzBoxWorkCodeParameter, QStringLiteral("")},
                                 {QVXFritzBoxWorkVanityParameter, QStringLiteral("")},
                                 {QVXFritzBoxHomeNumberParameter, QStringLiteral("030 1234")},
                                 {QVXFritzBoxHomeCodeParameter, QStringLiteral("")},
                                 {QVXFritzBoxHomeVanityParameter, QStringLiteral("")},
                                 {QVXFritzBoxMobileNumberParameter, QStringLiteral("")},
                                 {QVXFritzBoxMobileCodeParameter, QStringLiteral("")},
                                 {QVXFritzBoxMobileVanityParameter, QStringLiteral("")},
                                 {QVXFritzBoxDefaultNumberParameter, QStringLiteral("1")}});
    // "ü" becomes the two UTF-8 bytes C3 BC, "&" %26, "=" %3D, "+" %2B and "%" %25. The dollar
    // signs become %24, so "$language$" arrives as text and is not replaced by "de".
    EXPECT_TRUE(name.contains(QLatin1String(
        "Entry3/Name=M%C3%BCller%20%26%20S%C3%B6hne%3D1%2B1%20%24language%24%20100%25&")))
        << qPrintable(name);
    // The space in the number is escaped and not removed: "030 1234" goes out as 030%201234.
    EXPECT_TRUE(name.contains(QLatin1String("Entry3/Number1/Number=030%201234&")));

    // In an ISO Latin 1 box the umlaut is one byte.
    const QString latin1 = expand(QVXFritzBoxRequestDial, QVXFritzBoxLoginTypeUnknown,
                                  {{QVXFritzBoxToCallParameter, QStringLiteral("Ä")}, {QVXFritzBoxPortParameter, QStringLiteral("1")}},
                                  TextCodec::ISOLatin1);
    // "Ä" is the single byte C4 here; in UTF-8 it would be C3 84 and the command would end in
    // %C3%84.
    EXPECT_TRUE(latin1.endsWith(QLatin1String("Dial=%C4")));
}

TEST(QVXFritzBoxCommandTest, RefusesWhatItCannotSendFaithfully)
{
    // Checks the error code and not just the failure, so an unencodable value cannot pass for a
    // bad parameter. The ASSERT leaves only the lambda, so the cases after a failing one still
    // run.
    const auto fails = [](const QVXFritzBoxParameters &parameters, TextCodec::StringEncoding encoding, int code) {
        const Result<QString> command = QVXFritzBoxCommand::preparePostCommand(
            QVXFritzBoxRequestTemplates::templateForType(QVXFritzBoxRequestDial, true), parameters,
            context(QVXFritzBoxLoginTypeChallenge, encoding));
        ASSERT_FALSE(command.ok());
        EXPECT_TRUE(command.error().is(QVXFritzBoxErrorDomain, code)) << qPrintable(command.error().toString());
    };
    // Given in nearly every case, so that a missing port is not what causes the refusal.
    const QString port = QStringLiteral("1");
    // The euro sign has no place in ISO Latin 1: no corrupted number goes out.
    fails({{QVXFritzBoxToCallParameter, QStringLiteral("€")}, {QVXFritzBoxPortParameter, port}}, TextCodec::ISOLatin1,
          QVXFritzBoxErrorNotRepresentable);
    // A missing value is not sent as its placeholder.
    fails({{QVXFritzBoxPortParameter, port}}, TextCodec::UTF8, QVXFritzBoxErrorBadParameter);
    // Callers name placeholders, never the session's own fields.
    fails({{QVXFritzBoxToCallParameter, QStringLiteral("1")}, {QVXFritzBoxPortParameter, port},
           {QStringLiteral("$login$"), QStringLiteral("&sid=1")}},
          TextCodec::UTF8, QVXFritzBoxErrorBadParameter);
    // The key is the real field name from the dial template, without the dollar signs that mark a
    // placeholder.
    fails({{QStringLiteral("telcfg:command/Dial"), QStringLiteral("1")}}, TextCodec::UTF8, QVXFritzBoxErrorBadParameter);
    // The menu page goes in unescaped, so only the box's own pages may stand there.
    fails({{QVXFritzBoxToCallParameter, QStringLiteral("1")}, {QVXFritzBoxPortParameter, port},
           {QVXFritzBoxMenuPageParameter, QStringLiteral("getpage=../../etc/passwd")}},
          TextCodec::UTF8, QVXFritzBoxErrorBadParameter);

    // A password the encoding cannot carry is refused too.
    const Result<QString> login = QVXFritzBoxCommand::preparePostCommand(
        QVXFritzBoxRequestTemplates::templateForType(QVXFritzBoxRequestLogin, true), {},
        context(QVXFritzBoxLoginTypePassword, TextCodec::ISOLatin1, QStringLiteral("€uro")));
    // The euro sign in the password has no byte in ISO Latin 1. Sending a substitute would be a
    // login with a different password.
    EXPECT_FALSE(login.ok());
}

TEST(QVXFritzBoxCommandTest, TheCallerMayChooseTheMenuPage)
{
    // The second page, without a language folder. The context still holds the first one, so the
    // result below shows that the parameter takes precedence.
    const QString plain = QVXFritzBoxRequestTemplates::mainMenuPages().at(1);
    // The session id is sent although the login type is unknown: page templates end in it
    // themselves, while a query leaves it out for that type.
    EXPECT_EQ(expand(QVXFritzBoxRequestHomePage, QVXFritzBoxLoginTypeUnknown, {{QVXFritzBoxMenuPageParameter, plain}}),
              QStringLiteral("getpage=../html/menus/menu2.html&var:lang=de&var:menu=home&var:pagename=home&sid=") +
                  QStringLiteral("0123456789abcdef"));
    QVXFritzBoxCommandContext english = context(QVXFritzBoxLoginTypeOpen);
    // The language becomes the folder and the file name comes from the context, so both are
    // changed together to match an English box.
    english.language = QStringLiteral("en");
    english.callsListFilename = QStringLiteral("FRITZ!Box_Calllist.csv");
    const Result<QString> file = QVXFritzBoxCommand::preparePostCommand(
        QVXFritzBoxRequestTemplates::templateForType(QVXFritzBoxRequestCallsListFile, true), {}, english);
    ASSERT_TRUE(file.ok());
    // The "!" in the file name stays as it is, because the name is part of the path and not a
    // caller's value.
    EXPECT_EQ(*file, QStringLiteral("getpage=../html/en/FRITZ!Box_Calllist.csv&sid=") + sid);
}

} // namespace
