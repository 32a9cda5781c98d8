/*
 * Maps the path of a GET or HEAD request to a file of the fixture, and answers nothing for another
 * method or a file that does not exist. The returned handler holds its own copies of the fixture
 * and the charset, so it does not depend on the reference it was made from.
 */
#include "tests/fakebox/web/StaticPages.h"

#include "tests/fakebox/core/FakeBoxFixture.h"

namespace {

// The match is case-sensitive, so "page.HTML" ends up as a byte stream, like a path without an
// extension.
QByteArray contentTypeFor(const QString &path)
{
    if (path.endsWith(QLatin1String(".html")) || path.endsWith(QLatin1String(".htm")))
        return "text/html";
    if (path.endsWith(QLatin1String(".xml")))
        return "text/xml";
    if (path.endsWith(QLatin1String(".js")))
        return "application/javascript";
    if (path.endsWith(QLatin1String(".css")))
        return "text/css";
    if (path.endsWith(QLatin1String(".txt")) || path.endsWith(QLatin1String(".csv")))
        return "text/plain";
    return "application/octet-stream";
}

} // namespace

HttpHandler staticPagesHandler(const FakeBoxFixture &fixture)
{
    const QString charset = fixture.string(QStringLiteral("pageCharset"), QStringLiteral("utf-8"));
    return [fixture, charset](const HttpRequest &request) -> std::optional<HttpResponse> {
        if (request.method != "GET" && request.method != "HEAD")
            return std::nullopt;
        // A folder is served by its index page, as the box's web server does for "/".
        const QString path = request.path.endsWith(u'/') ? request.path + QStringLiteral("index.html") : request.path;
        const std::optional<QByteArray> page = fixture.read(path, QStringLiteral("pages"));
        if (!page)
            return std::nullopt;
        QByteArray type = contentTypeFor(path);
        // "/style.css" becomes "text/css; charset=utf-8" by default, while JavaScript and byte
        // streams get no charset.
        if (!charset.isEmpty() && type.startsWith("text/"))
            type += "; charset=" + charset.toLatin1();
        return HttpResponse::content(*page, type);
    };
}
