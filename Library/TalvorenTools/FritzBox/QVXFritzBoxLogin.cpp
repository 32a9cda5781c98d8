/*
 * Holds the text side of logging in to the web interface: reading the session page, checking
 * session ids and challenges, computing the response and recognising a login page. The functions
 * keep no state and send nothing; callers pass in what the box answered.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"

#include "Library/TalvorenTools/Digest/ZRDigest.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXForwardSearch.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// "<input type="hidden" name="sid" value="([^>]*)" id="uiPostSid">", matched
// in one pass: the value runs to the first ">" behind the field's start, which
// must end the field. As a regular expression it would read the rest of the
// page again from every start of a field that never ends.
std::optional<QString> sidFieldValue(QStringView page)
{
    static constexpr QStringView head = u"<input type=\"hidden\" name=\"sid\" value=\"";
    static constexpr QStringView tail = u"\" id=\"uiPostSid\">";
    std::optional<QString> value;
    qvxForEachTag(page, head, [&](qsizetype start, qsizetype end) {
        const qsizetype valueStart = start + head.size();
        // The end is the index of the ">", so this steps back over the tail. With a 16-character
        // id and the field at 0, the value starts at 39, the ">" is at 71, and 71 + 1 - 17 gives
        // 55. A ">" that comes too early puts the end before the start and is refused.
        const qsizetype valueEnd = end + 1 - tail.size();
        if (valueEnd < valueStart || page.mid(valueEnd, tail.size()) != tail)
            return false;
        value = page.mid(valueStart, valueEnd - valueStart).toString();
        return true;
    });
    return value;
}

} // namespace

namespace QVXFritzBoxLogin {

// Checks the form only, 16 hex digits in either case, not whether the box still accepts the id.
bool isSessionId(const QString &text)
{
    if (text.size() != 16)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Letters and digits only, so the first "-" of a response always ends the challenge.
bool isChallenge(const QString &text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    return std::all_of(text.cbegin(), text.cend(), isAsciiLetterOrDigit);
}

QString responseForChallenge(const QString &challenge, const QString &password)
{
    QString modified = password;
    for (QChar &c : modified) {
        // Works on UTF-16 units: "ä" (U+00E4) stays, "€" (U+20AC) becomes ".", and a character
        // outside the basic plane becomes two dots.
        if (c.unicode() > 0xff)
            c = u'.';
    }
    const QString text = challenge + u'-' + modified;
    QByteArray utf16le;
    utf16le.reserve(text.size() * 2);
    // Low byte first, with no byte order mark and no terminator, since any extra byte would change
    // the digest. Challenge "1234abcd" with password "ä" makes 10 units, so 20 bytes are hashed.
    for (const QChar c : text) {
        utf16le.append(static_cast<char>(c.unicode() & 0xff));
        utf16le.append(static_cast<char>(c.unicode() >> 8));
    }
    return challenge + u'-' + ZRDigest::stringWithHexBytes(ZRDigest::md5Digest(utf16le));
}

// The root element's name is not checked. Fields the page lacks keep their defaults, and of a
// repeated field the last one wins.
Result<SessionInfo> parseSessionInfo(const QString &text)
{
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnexpectedAnswer,
                        QStringLiteral("The session page is no XML document: %1").arg(reader.errorString()));
    SessionInfo info;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        // Skips nested elements, which would otherwise raise a reader error and fail the whole
        // page.
        const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements);
        if (name == QLatin1String("iswriteaccess"))
            info.writeAccess = value;
        else if (name == QLatin1String("SID"))
            info.sid = value;
        else if (name == QLatin1String("Challenge"))
            info.challenge = value;
    }
    // The loop ends the same way at the closing root tag and at broken XML, so only this check
    // rejects a page that was cut off.
    if (reader.hasError())
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnexpectedAnswer,
                        QStringLiteral("The session page is no XML document: %1").arg(reader.errorString()));
    return info;
}

std::optional<QString> sessionIdOfPage(const QString &page)
{
    return sidFieldValue(page);
}

// A page without the sid field does not count as a login page by the first test. Callers set the
// flag for pages that have such a password field of their own, where the second test would
// mislead.
bool isLoginPage(const QString &page, bool pageHasOwnPasswordField)
{
    if (sessionIdOfPage(page) == noSession)
        return true;
    return !pageHasOwnPasswordField && page.contains(QLatin1String("id=\"uiPostPassword\""));
}

} // namespace QVXFritzBoxLogin
