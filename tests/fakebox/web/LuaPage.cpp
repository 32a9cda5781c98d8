#include "tests/fakebox/web/LuaPage.h"

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/web/WebcmInterface.h"

#include <QUrlQuery>

LuaPage::LuaPage(const FakeBoxFixture &fixture, std::shared_ptr<WebcmInterface> webcm)
    : m_webcm(std::move(webcm))
{
    m_servesRecordings = fixture.description().value(QLatin1String("web")).toObject().value(QLatin1String("luaRecordings")).toBool(false);
}

HttpHandler LuaPage::handler()
{
    return [this](const HttpRequest &request) -> std::optional<HttpResponse> {
        if (request.path != QLatin1String("/lua/photo.lua"))
            return std::nullopt;
        if (request.method != "GET")
            return HttpResponse::content("method not allowed", "text/plain", 405);
        const QUrlQuery query(QString::fromLatin1(request.rawQuery));
        const QString sid = query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded);
        if (sid.isEmpty() || !m_webcm->sessions().useSession(sid))
            return HttpResponse::content("forbidden", "text/plain", 403);
        if (query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded) == QLatin1String("x") && m_servesRecordings)
            return HttpResponse::content(QByteArray(), "application/octet-stream");
        return HttpResponse::notFound();
    };
}
