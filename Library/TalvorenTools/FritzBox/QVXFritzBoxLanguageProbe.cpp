/*
 * Tries menu pages and languages against the box until its home page is recognised. A challenge
 * login is settled first, then each combination is requested in turn; the first match, password
 * prompt or transport failure ends the search. The box object carries the state: language,
 * calls-list file name, entered password and session are changed along the way.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLanguageProbe.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

using Outcome = QVXFritzBoxLanguageProbe::Outcome;

void logMissingPage(QVXFritzBox &box, bool errorLevel, const QString &why)
{
    // The form command may carry the password or the login response: only where it went is logged.
    const QStringList lines{QStringLiteral("box home page not available, got error: %1").arg(why),
                            QStringLiteral("request: POST %1\nContent-Type: application/x-www-form-urlencoded")
                                .arg(box.cgiURLString())};
    for (const QString &line : lines)
        errorLevel ? Log::error(tag, line) : Log::info(tag, line);
}

// A box that refuses the password is told by its login, before any page: for a
// challenge login no request could be built without a session.
std::optional<Outcome> checkLogin(QVXFritzBox &box, bool errorLevel)
{
    // No value means "go on to the pages". Other login types, and a session that is still valid,
    // need no login here.
    if (box.loginType() != QVXFritzBoxLoginTypeChallenge || box.loginValid())
        return std::nullopt;
    const VoidResult session = box.login();
    if (session.ok())
        return std::nullopt;
    const QVXError &error = session.error();
    if (error.is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired)) {
        Log::info(tag, QStringLiteral("the box refused the password"));
        // Forgets the entered password before asking for a new one, so the refused one is not
        // kept.
        box.setEnteredBoxPassword(std::nullopt);
        box.orderFrontPasswordPanel();
        return Outcome{Outcome::AsksForPassword, {}};
    }
    // An error of the URL domain means the box was not reached, so no page would arrive either.
    if (error.domain() == QVXURLErrorDomain) {
        logMissingPage(box, errorLevel, error.toString());
        box.logout();
        return Outcome{Outcome::NotReachable, {}};
    }
    // No password yet: the login has asked for the panel.
    if (box.boxPassword().isEmpty())
        return Outcome{Outcome::AsksForPassword, {}};
    // Other login errors are left to the page requests, which report them in their own way.
    return std::nullopt;
}

} // namespace

namespace QVXFritzBoxLanguageProbe {

Outcome probe(QVXFritzBox &box, bool errorLevel)
{
    if (const std::optional<Outcome> refused = checkLogin(box, errorLevel))
        return *refused;
    // Each menu page is tried in all languages before the next one: with "de" and "en", the first
    // page in both, then the second page in both.
    for (const QString &menuPage : QVXFritzBoxRequestTemplates::mainMenuPages()) {
        for (const QString &language : QVXFritzBoxRequestTemplates::supportedLanguages()) {
            // Set before the request, which is made for the box's current language. After a match
            // it is the right one; after NoMatch the last language tried remains set.
            box.setBoxLanguageCode(language);
            const Result<QVXFritzBoxAnswer> answer =
                box.loadRequestOfType(QVXFritzBoxRequestHomePage, {{QVXFritzBoxMenuPageParameter, menuPage}});
            if (!answer.ok()) {
                const QVXError &error = answer.error();
                if (error.is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired)) {
                    box.setEnteredBoxPassword(std::nullopt);
                    box.orderFrontPasswordPanel();
                    return {Outcome::AsksForPassword, {}};
                }
                // Leaves only the language loop; the next menu page is still tried. The login
                // error must be tested before this, as it has the same domain.
                if (error.domain() == QVXFritzBoxErrorDomain)
                    break; // no request for this menu page
                logMissingPage(box, errorLevel, error.toString());
                box.logout();
                return {Outcome::NotReachable, {}};
            }
            // An answer can succeed and still have no text; that counts as not reachable.
            if (!answer->text) {
                logMissingPage(box, errorLevel, QStringLiteral("an empty page (HTTP status %1)")
                                                    .arg(answer->response.statusCode));
                box.logout();
                return {Outcome::NotReachable, {}};
            }
            const QString &page = *answer->text;
            // Finding the calls-list name is the test for the language: no name means the page is
            // not in this one.
            if (const std::optional<QString> fileName = QVXFritzBoxHomePage::callsListFilename(page, language)) {
                box.setCallsListFilename(*fileName);
                return {Outcome::Matched, page};
            }
            // Tested after the match, so a page that yields a file name is never taken for a
            // password prompt.
            if (QVXFritzBoxHomePage::asksForPassword(page)) {
                box.setEnteredBoxPassword(std::nullopt);
                box.orderFrontPasswordPanel();
                return {Outcome::AsksForPassword, {}};
            }
        }
    }
    return {Outcome::NoMatch, {}};
}

} // namespace QVXFritzBoxLanguageProbe
