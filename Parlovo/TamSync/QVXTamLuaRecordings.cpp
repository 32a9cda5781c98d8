/*
 * Downloads answering machine recordings over HTTP, one after another, and stores each as a file.
 * fetch() logs in once, then sends a request per item and tests the answer in order: transport
 * result, status 200, WAV content. A failed login ends the run, while any later failure is logged
 * and ends only that item's turn. The function returns nothing, so a caller can tell success only
 * by the file at the item's WAV path.
 */
#include "Parlovo/TamSync/QVXTamLuaRecordings.h"

#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/TAM/QVXWavFile.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <QFileInfo>

namespace {

constexpr std::chrono::seconds luaTimeout{10};
const QString storagePrefix = QStringLiteral("/var/media/ftp/");

// Encodes the UTF-8 bytes of a value, apart from unreserved characters and those in keep: "a b&c"
// becomes "a%20b%26c". The recording's path keeps its slashes, the session id has no exceptions.
QByteArray encoded(const QString &value, const QByteArray &keep = {})
{
    return QUrl::toPercentEncoding(value, keep);
}

void logFailure(const QVXTamRecordingItem &item, const QString &why)
{
    // The path is cut to its file name, which keeps the data folder out of the log.
    Log::error(QVXFritzDataManagerLogTag, QStringLiteral("Writung message file %1 (%2) not successful: %3")
                                              .arg(QFileInfo(item.wavPath).fileName(), Log::escaped(item.fileName, 200), why));
}

} // namespace

namespace QVXTamLuaRecordings {

URLRequest luaDownloadRequestFor(QVXFritzBox &box, const QString &folder, const QString &fileName)
{
    QUrl url = box.cgiURL();
    url.setPath(QStringLiteral("/lua/photo.lua"));
    // Built from encoded values, so "&", "#", "?" or "%" in a name stay part of it.
    const QByteArray query = "myabfile=" + encoded(storagePrefix + folder + QStringLiteral("/rec/") + fileName, "/")
                             + "&sid=" + encoded(box.SID());
    // The query is pure ASCII by now, so Latin 1 loses nothing. StrictMode takes the percent signs
    // as finished encoding instead of trying to correct them.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    URLRequest request(url, luaTimeout);
    request.connectTimeout = luaTimeout;
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    return request;
}

void fetch(QVXFritzBox &box, const QString &folder, const QList<QVXTamRecordingItem> &items)
{
    // Comes before the login, so an empty list causes no traffic.
    if (items.isEmpty())
        return;
    if (const VoidResult loggedIn = box.login(); !loggedIn.ok()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("recordings not fetched: no login (%1 %2)")
                                                  .arg(loggedIn.error().domain())
                                                  .arg(loggedIn.error().code()));
        return;
    }
    for (const QVXTamRecordingItem &item : items) {
        // Built anew for each item, so it carries the session id the box object holds at that
        // moment.
        const Result<URLResponse> answer =
            URLLoader::sendSynchronousRequest(luaDownloadRequestFor(box, folder, item.fileName));
        if (!answer.ok()) {
            logFailure(item, answer.error().localizedDescription());
            continue;
        }
        if (answer->statusCode != 200) {
            logFailure(item, QStringLiteral("status %1").arg(answer->statusCode));
            continue;
        }
        // A box that lost the session answers its login page with 200.
        if (!QVXWavFile::isWav(answer->body)) {
            logFailure(item, QStringLiteral("the answer is no WAV file (%1, %2 bytes)")
                                 .arg(answer->mimeType().isEmpty() ? QStringLiteral("no type") : Log::escaped(answer->mimeType(), 60))
                                 .arg(answer->body.size()));
            continue;
        }
        if (const VoidResult written = AtomicFile::write(item.wavPath, answer->body, 0600); !written.ok())
            logFailure(item, written.error().localizedDescription());
    }
}

} // namespace QVXTamLuaRecordings
