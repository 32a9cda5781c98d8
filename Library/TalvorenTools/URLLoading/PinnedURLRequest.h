#pragma once

#include "Library/TalvorenTools/URLLoading/URLRequest.h"
#include "Platform/Result.h"

// The request with its host replaced by the address NetworkTargets resolves for
// it, for loaders that would otherwise look the name up themselves (the web
// engine): plain http without user info only. It may wait for a name lookup, so
// it is made off the main thread.
Result<URLRequest> pinnedURLRequest(const URLRequest &request);
