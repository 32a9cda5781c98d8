#pragma once

#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Platform/TextCodec.h"

#include <optional>

// The body or the text of one synchronous request (see URLLoader for how it
// is sent and how it fails). `response`, when given, receives the last
// response that arrived, so callers see its status and header fields.
namespace NewURLConnection {

using StringEncoding = TextCodec::StringEncoding;

// The body of the answer (possibly empty), or why there is none.
Result<QByteArray> dataWithContentsOfURLRequest(const URLRequest &request, URLResponse *response = nullptr);
// The body of a GET of `url`, nothing on any failure.
std::optional<QByteArray> dataWithContentsOfURLConnection(const QUrl &url);

// The text of the answer, decoded in the charset the response names, else in
// `fallback`, and where that fails as ISO Latin 1. An empty body gives no text
// and no error.
Result<std::optional<QString>> stringWithContentsOfURLRequest(const URLRequest &request, StringEncoding fallback,
                                                              URLResponse *response = nullptr);
// The same, decoded in `encoding` only; bytes that are not valid in it fail.
Result<std::optional<QString>> initWithContentsOfURLRequest(const URLRequest &request, StringEncoding encoding,
                                                            URLResponse *response = nullptr);
// The text of a GET of `url` in `encoding` only; nothing on any failure.
std::optional<QString> stringWithContentsOfURLConnection(const QUrl &url, StringEncoding encoding = TextCodec::UTF8);

} // namespace NewURLConnection
