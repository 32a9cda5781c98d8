#pragma once

#include "Library/TalvorenTools/URLLoading/URLResponse.h"
#include "Platform/Result.h"

// Synchronous HTTP: one libcurl easy handle per request, blocking the calling
// thread (no event loop), connecting only where NetworkTargets resolved the
// host. Several threads may load at the same time.
//
// Redirects are followed (at most 10, each target resolved and checked again),
// except that a POST is never sent on to another host or port: that redirect
// fails with -1011 and its status. A credential answers authentication
// challenges as URLCredential says.
// Failures are errors of QVXURLErrorDomain:
//   -1000 bad URL or header, -1002 not http(s), -1003 host not found or refused
//   by NetworkTargets, -1004 cannot connect, -1001 idle or connect time-out,
//   -1005 connection lost, -1007 too many redirects, -1011 an error status
//   (400 and above) with an empty body or a POST's redirect away, -1012 credential refused, -1013 a
//   challenge without a credential, -1103 body over the request's maximum,
//   -1200 TLS failure.
// An error status with a body is an answer like any other.
namespace URLLoader {

// `lastResponse`, when given, receives the last response that arrived, also
// when the request then failed (an empty error answer, a refused credential).
Result<URLResponse> sendSynchronousRequest(const URLRequest &request, URLResponse *lastResponse = nullptr);

} // namespace URLLoader
