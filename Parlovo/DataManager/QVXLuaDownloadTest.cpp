/*
 * Makes one trial request to the box with the session id of a new login and reduces the outcome to
 * a yes or no; the reason for a no goes to the log alone.
 */
#include "Parlovo/DataManager/QVXLuaDownloadTest.h"

#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Platform/Log.h"

#include <QUrlQuery>

namespace QVXLuaDownloadTest {

bool run(QVXFritzBox &box)
{
    // The login has to come first, because the query below carries box.SID(). When it fails,
    // nothing is requested.
    const VoidResult loggedIn = box.login();
    if (!loggedIn.ok()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("lua test: no login (%1 %2)")
                                                  .arg(loggedIn.error().domain())
                                                  .arg(loggedIn.error().code()));
        return false;
    }
    QUrl url = box.cgiURL();
    url.setPath(QStringLiteral("/lua/photo.lua"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("file"), QStringLiteral("x"));
    query.addQueryItem(QStringLiteral("sid"), box.SID());
    url.setQuery(query);
    URLRequest request(url, std::chrono::seconds(10));
    request.connectTimeout = std::chrono::seconds(10);
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");

    // Handed over by pointer so that the log line can still name a status when the request ends in
    // an error and `answer` holds no response.
    URLResponse last;
    const Result<URLResponse> answer = URLLoader::sendSynchronousRequest(request, &last);
    const int status = answer.ok() ? answer->statusCode : last.statusCode;
    // Both checks are needed: a request can end without error and still carry another status. A
    // 404, for example, logs "no error, status 404" and returns false.
    if (answer.ok() && status == 200) {
        Log::notice(QVXFritzDataManagerLogTag, QStringLiteral("lua test: status 200, recordings come through the lua page"));
        return true;
    }
    const QString kind = answer.ok() ? QStringLiteral("no error")
                                     : QStringLiteral("error %1 %2").arg(answer.error().domain()).arg(answer.error().code());
    Log::error(QVXFritzDataManagerLogTag, QStringLiteral("lua test: %1, status %2").arg(kind).arg(status));
    return false;
}

} // namespace QVXLuaDownloadTest
