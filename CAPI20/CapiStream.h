#pragma once

#include "CAPI20/CapiHost.h"

#include <QtGlobal>

#include <memory>
#include <sys/time.h>

class QVXCAPIClient;

// Remote CAPI connections by integer handle, for the CAPI 2.0 application
// interface: one connection per registered application. Handles start at 1;
// 0 and negative numbers name no connection.

// A new connection to the current CAPI host (CapiHost); -1 when none can be made.
int open_capi_stream();
int open_capi_stream_to(const CapiEndpoint &endpoint);
// QVXCAPIClient::read and ::write of the handle's connection; -1 with errno EBADF for an unknown handle.
qint64 read_capi(int handle, void *buffer, qsizetype capacity);
qint64 write_capi(int handle, const void *message, qsizetype length);
// QVXCAPIClient::waitForData; no time-out given means one year (keep-alive ends it sooner when the box vanishes).
int wait_for_capi(int handle, const struct timeval *timeout);
// Closes the connection and forgets the handle; 0.
int close_capi_stream(int handle);

// The connection behind a handle, or nullptr.
std::shared_ptr<QVXCAPIClient> capi_stream_client(int handle);
