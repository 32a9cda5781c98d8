#pragma once

#include "Library/TalvorenTools/URLLoading/URLRequest.h"

// The answer to a request: the final response after redirects and
// authentication, with its header fields and body.
struct URLResponse
{
    QUrl url;
    int statusCode = 0;
    HTTPHeaderFields headerFields;
    QByteArray body;

    // The first field of that name (any case), or an empty value.
    QByteArray header(const QByteArray &name) const;
    // The media type of Content-Type without parameters, in lower case.
    QString mimeType() const;
    // The charset parameter of Content-Type, unquoted; empty when there is none.
    QString textEncodingName() const;
};
