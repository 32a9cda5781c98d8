#pragma once

// OpenSSL's process-wide set-up, without its clean-up at exit: a thread still at
// work while the process ends (a request, a lookup) would otherwise find its
// OpenSSL state freed under it. Done before main in every program that links
// this (libcurl's and the digests' users), since the first initialisation,
// whoever makes it (Qt's TLS backend too), decides; calling it again does nothing.
namespace OpenSSLGlobal {
void ensureInitialised();
}
