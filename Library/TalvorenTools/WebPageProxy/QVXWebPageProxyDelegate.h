#pragma once

#include "Platform/QVXError.h"

class QVXWebPageProxy;

// What a page loader tells its owner, on the main thread. Both are optional.
class QVXWebPageProxyDelegate
{
public:
    virtual ~QVXWebPageProxyDelegate() = default;

    // The main frame has loaded and the page has settled; read it through the loader.
    virtual void webPageProxyDidLoad(QVXWebPageProxy &proxy) { Q_UNUSED(proxy); }
    // The main frame's load failed: network, HTTP status, time-out, or a page that could not be read.
    virtual void webPageProxyDidFailWithError(QVXWebPageProxy &proxy, const QVXError &error)
    {
        Q_UNUSED(proxy);
        Q_UNUSED(error);
    }
};
