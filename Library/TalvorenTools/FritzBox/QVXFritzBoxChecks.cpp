#include "Library/TalvorenTools/FritzBox/QVXFritzBoxChecks.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

namespace {

const QString passwordField = QStringLiteral("id=\"uiPostPassword\"");

} // namespace

namespace QVXFritzBoxChecks {

bool boxAnswering(QVXFritzBox &box)
{
    const Result<QVXFritzBoxAnswer> home = box.loadRequestOfType(QVXFritzBoxRequestHomePage);
    if (home.ok())
        return home->text && !home->text->isEmpty();
    const QVXError &error = home.error();
    if (error.is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired))
        return true;
    // No session, but the session page told how the box wants to be logged in to.
    return error.is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoSession) && box.loginType() != QVXFritzBoxLoginTypeUnknown;
}

bool isPasswordMissing(QVXFritzBox &box)
{
    if (!box.boxPassword().isEmpty())
        return false;
    const Result<QVXFritzBoxAnswer> home = box.loadRequestOfType(QVXFritzBoxRequestHomePage);
    if (home.ok()) {
        if (!home->text || !home->text->contains(passwordField))
            return false;
        box.orderFrontPasswordPanel();
        return true;
    }
    const QVXError &error = home.error();
    if (error.is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired)) {
        box.orderFrontPasswordPanel();
        return true;
    }
    // A challenge login without a password: the login has brought up the panel already.
    return error.is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoSession) && box.loginType() == QVXFritzBoxLoginTypeChallenge;
}

} // namespace QVXFritzBoxChecks
