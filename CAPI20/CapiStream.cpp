/*
 * Maps integer handles to shared QVXCAPIClient connections in one table guarded by registryMutex.
 * Opening connects first and registers the client afterwards; reading, writing and waiting look
 * the handle up and then work on their own shared pointer with the mutex released, so a long wait
 * holds up no other handle. Closing takes the entry out of the table before it ends the
 * connection.
 */
#include "CAPI20/CapiStream.h"

#include "CAPI20/QVXCAPIClient.h"
#include "Platform/Log.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace {

constexpr double OneYearSeconds = 31536000.0;

std::mutex registryMutex;
std::map<int, std::shared_ptr<QVXCAPIClient>> registry;

int registerClient(std::shared_ptr<QVXCAPIClient> client)
{
    std::lock_guard lock(registryMutex);
    // The lowest free number is taken, so handles are reused: with 1 and 3 open, the next is 2. A
    // handle kept after its close may therefore name another connection.
    int handle = 1;
    while (registry.count(handle))
        ++handle;
    registry.emplace(handle, std::move(client));
    return handle;
}

} // namespace

std::shared_ptr<QVXCAPIClient> capi_stream_client(int handle)
{
    std::lock_guard lock(registryMutex);
    const auto found = registry.find(handle);
    return found == registry.end() ? nullptr : found->second;
}

int open_capi_stream_to(const CapiEndpoint &endpoint)
{
    Result<std::unique_ptr<QVXCAPIClient>> client = QVXCAPIClient::open(endpoint.address, endpoint.port);
    if (!client.ok()) {
        Log::error(QStringLiteral("CapiStream"), client.error().localizedDescription());
        return -1;
    }
    return registerClient(std::move(*client));
}

int open_capi_stream()
{
    const Result<CapiEndpoint> endpoint = CapiHost::resolve();
    if (!endpoint.ok()) {
        Log::error(QStringLiteral("CapiStream"), QStringLiteral("no CAPI host: %1").arg(endpoint.error().localizedDescription()));
        return -1;
    }
    return open_capi_stream_to(*endpoint);
}

qint64 read_capi(int handle, void *buffer, qsizetype capacity)
{
    const std::shared_ptr<QVXCAPIClient> client = capi_stream_client(handle);
    if (!client) {
        errno = EBADF;
        return -1;
    }
    return client->read(buffer, capacity);
}

qint64 write_capi(int handle, const void *message, qsizetype length)
{
    const std::shared_ptr<QVXCAPIClient> client = capi_stream_client(handle);
    if (!client) {
        errno = EBADF;
        return -1;
    }
    return client->write(message, length);
}

int wait_for_capi(int handle, const struct timeval *timeout)
{
    const std::shared_ptr<QVXCAPIClient> client = capi_stream_client(handle);
    if (!client)
        return -1;
    // A timeval of 2 s and 500000 µs becomes 2.5 seconds.
    const double seconds = timeout ? static_cast<double>(timeout->tv_sec) + static_cast<double>(timeout->tv_usec) / 1e6
                                   : OneYearSeconds;
    return client->waitForData(seconds);
}

int close_capi_stream(int handle)
{
    // Moved out under the lock but closed after it is released, because closeStreams joins the
    // stream thread and would block every other handle meanwhile. A call still running on this
    // client keeps it alive through its own pointer.
    std::shared_ptr<QVXCAPIClient> client;
    {
        std::lock_guard lock(registryMutex);
        const auto found = registry.find(handle);
        if (found == registry.end())
            return 0;
        client = std::move(found->second);
        registry.erase(found);
    }
    client->closeStreams();
    return 0;
}
