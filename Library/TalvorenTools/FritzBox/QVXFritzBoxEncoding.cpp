/*
 * Finds the character set of the box's pages from response headers, without loading a page.
 * encodingOfBox builds the root URL from the configured host and port, encodingOfURL sends a HEAD
 * request to it, and encodingOfResponse maps the charset name to an encoding. A reply without a
 * usable charset still yields ISO-8859-1, so an empty result from encodingOfURL means that no
 * reply came.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxEncoding.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");
constexpr std::chrono::seconds headTimeout{15};

} // namespace

namespace QVXFritzBoxEncoding {

TextCodec::StringEncoding encodingOfResponse(const URLResponse &response)
{
    const QString name = response.textEncodingName();
    if (!name.isEmpty()) {
        if (const std::optional<TextCodec::StringEncoding> named = TextCodec::encodingForName(name))
            return *named;
    }
    Log::info(tag, QStringLiteral("no usable charset in '%1', taking ISO-8859-1")
                       .arg(Log::excerpt(QString::fromLatin1(response.header("Content-Type")), 80)));
    return TextCodec::ISOLatin1;
}

std::optional<TextCodec::StringEncoding> encodingOfURL(const QUrl &url)
{
    URLRequest request(url, headTimeout);
    request.method = "HEAD";
    request.connectTimeout = headTimeout;
    URLResponse last;
    // `last` is filled for failed requests too, and a status code of 0 in it means no reply. A 404
    // that names a charset is therefore used, while a refused connection is not.
    const Result<URLResponse> response = URLLoader::sendSynchronousRequest(request, &last);
    // A HEAD has no body, so an error status arrives as a failure; its header fields still count.
    const URLResponse *answer = response.ok() ? &*response : (last.statusCode != 0 ? &last : nullptr);
    if (!answer) {
        // Reading the error is valid here, since without an answer the request must have failed.
        Log::info(tag, QStringLiteral("no answer for the encoding from %1: %2")
                           .arg(url.toDisplayString(), response.error().localizedDescription()));
        return std::nullopt;
    }
    const TextCodec::StringEncoding encoding = encodingOfResponse(*answer);
    Log::info(tag, QStringLiteral("found encoding %1 for URL %2").arg(TextCodec::nameForEncoding(encoding),
                                                                      url.toDisplayString()));
    return encoding;
}

std::optional<TextCodec::StringEncoding> encodingOfBox(QVXFritzBox &box)
{
    // A run that is no longer current sends no request; its empty result looks the same to the
    // caller as a box that did not answer.
    if (!box.isCurrentRun())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(box.boxHTTPHostName());
    url.setPort(box.boxHTTPPort());
    url.setPath(QStringLiteral("/"));
    return encodingOfURL(url);
}

} // namespace QVXFritzBoxEncoding
