// The box's session page and the pages that may carry a session id.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = QString::fromUtf8(FuzzInput::bytes(data, size));
    // Entered only when the page parses. A missing session id or challenge is passed on as an
    // empty string, so the two checks meet that case as well.
    if (const Result<QVXFritzBoxLogin::SessionInfo> info = QVXFritzBoxLogin::parseSessionInfo(page)) {
        (void)QVXFritzBoxLogin::isSessionId(info->sid.value_or(QString()));
        (void)QVXFritzBoxLogin::isChallenge(info->challenge.value_or(QString()));
    }
    // Pages without an id are fine; one that is found must end before the tag does.
    if (const std::optional<QString> sid = QVXFritzBoxLogin::sessionIdOfPage(page))
        FUZZ_CHECK(!sid->contains(QLatin1Char('>')));
    (void)QVXFritzBoxLogin::isLoginPage(page, size % 2 == 0);
    return 0;
}
