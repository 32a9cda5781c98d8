#pragma once

#include "Parlovo/TamSync/QVXTamMessageMerge.h"

#include "Library/TalvorenTools/URLLoading/URLRequest.h"

#include <QList>
#include <QString>

class QVXFritzBox;

// Recordings the box hands out as WAV through its lua page, for boxes that
// serve them that way.
namespace QVXTamLuaRecordings {

// GET "http://<box>/lua/photo.lua?myabfile=/var/media/ftp/<folder>/rec/<file>&sid=<session>",
// every value percent-encoded, 10 s at most, from no cache.
URLRequest luaDownloadRequestFor(QVXFritzBox &box, const QString &folder, const QString &fileName);

// Logs in, then fetches each item; an answer 200 that is a WAV file is written
// at the item's WAV path (0600, whole or not at all). Anything else is logged
// and left for the next reading. Never logs the session id. Blocks: run it on
// a background thread.
void fetch(QVXFritzBox &box, const QString &folder, const QList<QVXTamRecordingItem> &items);

} // namespace QVXTamLuaRecordings
