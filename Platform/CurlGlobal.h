#pragma once

// libcurl's process-wide set-up, done once before the first easy handle.
// Never undone: clients may live until the process ends.
namespace CurlGlobal {
void ensureInitialised();
}
