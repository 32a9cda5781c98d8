#pragma once

#include "Platform/Result.h"

#include <QString>

#include <optional>

// The pieces of the web interface's session and login that need no box: the
// session page, the challenge's response, and how an answer shows the session.
namespace QVXFritzBoxLogin {

// The session id that stands for "no session".
inline const QString noSession = QStringLiteral("0000000000000000");

// 16 hexadecimal digits.
bool isSessionId(const QString &text);
// Letters and digits only (what the box hands out), at most 64 of them.
bool isChallenge(const QString &text);

// The response to a challenge: the challenge, "-", and the MD5 digest, as 32
// lower-case hexadecimal digits, of challenge "-" password in UTF-16
// little-endian (no byte-order mark), each password character above U+00FF
// taken as ".".
QString responseForChallenge(const QString &challenge, const QString &password);

// The three values of the session page that the login reads; a value the page
// lacks is empty.
struct SessionInfo
{
    std::optional<QString> writeAccess;
    std::optional<QString> sid;
    std::optional<QString> challenge;
};

// Reads the session page ("login_sid.xml"): the text of the root element's
// children "iswriteaccess", "SID" and "Challenge". Fails for text that is no
// XML document.
Result<SessionInfo> parseSessionInfo(const QString &text);

// The session id a page carries in its hidden "uiPostSid" field, if any.
std::optional<QString> sessionIdOfPage(const QString &page);

// Whether an answer is the box's login page instead of what was asked: it
// carries the zero session id, or the password field of the login form. The
// USB storage page has a password field of its own, so it is judged by its
// session id only.
bool isLoginPage(const QString &page, bool pageHasOwnPasswordField = false);

} // namespace QVXFritzBoxLogin
