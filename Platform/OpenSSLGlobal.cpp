#include "Platform/OpenSSLGlobal.h"

#include <openssl/crypto.h>

#include <mutex>

namespace OpenSSLGlobal {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); });
}

} // namespace OpenSSLGlobal

namespace {

// Before main, and so before any library can initialise OpenSSL its own way.
const bool initialisedBeforeMain = (OpenSSLGlobal::ensureInitialised(), true);

} // namespace
