#pragma once

#include "Platform/Result.h"

#include <memory>

class QVXFritzBox;

// Whether the box serves answering-machine recordings through its lua page:
// logs in, then asks for "/lua/photo.lua?file=x&sid=..." on the box's web
// interface, 10 s at most, from no cache. Yes only for an answer 200 without
// error. Blocks its thread; the log line names the status and the kind of
// error, never the session id or the URL that carries it.
namespace QVXLuaDownloadTest {

bool run(QVXFritzBox &box);

} // namespace QVXLuaDownloadTest
