/*
 * Wraps URLLoader's synchronous request for callers that want just the bytes or the decoded text.
 * Both text functions taking a request get their bytes from dataWithContentsOfURLRequest and
 * differ in how they choose and fall back on an encoding. The two functions taking a URL drop the
 * error and return an optional.
 */
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"

namespace NewURLConnection {

Result<QByteArray> dataWithContentsOfURLRequest(const URLRequest &request, URLResponse *response)
{
    Result<URLResponse> answer = URLLoader::sendSynchronousRequest(request, response);
    if (!answer.ok())
        return answer.error();
    // The body is moved out of the local answer, which saves copying a large download.
    return std::move(answer->body);
}

std::optional<QByteArray> dataWithContentsOfURLConnection(const QUrl &url)
{
    const Result<QByteArray> data = dataWithContentsOfURLRequest(URLRequest(url));
    if (!data.ok())
        return std::nullopt;
    return *data;
}

Result<std::optional<QString>> stringWithContentsOfURLRequest(const URLRequest &request, StringEncoding fallback,
                                                              URLResponse *response)
{
    // A local response is needed even when the caller passes none, because the charset is read
    // from it.
    URLResponse received;
    const Result<QByteArray> data = dataWithContentsOfURLRequest(request, &received);
    // Copied before the error check, so the caller also sees the response behind a failure. If
    // none arrived, theirs is overwritten with an empty one.
    if (response)
        *response = received;
    if (!data.ok())
        return data.error();
    if (data->isEmpty())
        return std::optional<QString>();
    // The response's own charset wins; a name we do not know falls back to the caller's.
    const StringEncoding encoding = TextCodec::encodingForName(received.textEncodingName()).value_or(fallback);
    const Result<QString> text = TextCodec::decode(*data, encoding);
    if (text.ok())
        return std::optional<QString>(*text);
    // The outcome of this last attempt is never an error: if it fails too, the text is empty.
    return std::optional<QString>(TextCodec::decode(*data, TextCodec::ISOLatin1).valueOr(QString()));
}

Result<std::optional<QString>> initWithContentsOfURLRequest(const URLRequest &request, StringEncoding encoding,
                                                            URLResponse *response)
{
    const Result<QByteArray> data = dataWithContentsOfURLRequest(request, response);
    if (!data.ok())
        return data.error();
    if (data->isEmpty())
        return std::optional<QString>();
    const Result<QString> text = TextCodec::decode(*data, encoding);
    // Unlike stringWithContentsOfURLRequest, this hands the decoding error to the caller and tries
    // no other encoding.
    if (!text.ok())
        return text.error();
    return std::optional<QString>(*text);
}

std::optional<QString> stringWithContentsOfURLConnection(const QUrl &url, StringEncoding encoding)
{
    const Result<std::optional<QString>> text = initWithContentsOfURLRequest(URLRequest(url), encoding);
    if (!text.ok())
        return std::nullopt;
    // An empty body arrives here as success without text, so the caller can't tell it from a
    // failure.
    return *text;
}

} // namespace NewURLConnection
