/*
 * Serves answering machine recordings to clients with a valid session. The handler checks method,
 * query and session before it looks at what is asked for, then either answers the probe or has
 * recordingNamed() turn the requested path into a recording's name. The path is checked against
 * the served storage, but the sound itself is read from the fixture. The two switches are atomic,
 * so they can be changed while requests are being answered.
 */
#include "tests/fakebox/web/LuaPage.h"

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/web/WebcmForm.h"
#include "tests/fakebox/web/WebcmInterface.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString storagePrefix = QStringLiteral("/var/media/ftp/");
const QByteArray loginPage = "<html><head><title>FRITZ!Box</title></head><body><form method=\"POST\" action=\"/login.lua\">"
                             "<input type=\"password\" name=\"uiPass\"></form></body></html>";

// Applied to each piece of a path split at "/". Refusing "." and ".." keeps the joined path from
// climbing out of the storage root.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

LuaPage::LuaPage(const FakeBoxFixture &fixture, std::shared_ptr<WebcmInterface> webcm, QString storageRoot)
    : m_fixture(fixture), m_storageRoot(std::move(storageRoot)), m_webcm(std::move(webcm))
{
    m_servesRecordings = m_fixture.description().value(QLatin1String("web")).toObject().value(QLatin1String("luaRecordings")).toBool(false);
}

std::optional<QString> LuaPage::recordingNamed(const QString &path) const
{
    if (!path.startsWith(storagePrefix))
        return std::nullopt;
    // "/var/media/ftp/usb/FRITZ/voicebox/rec/a" gives the five parts usb, FRITZ, voicebox, rec and
    // a. Empty parts are kept, so a doubled slash is refused either by the count or by
    // isPlainName().
    const QStringList parts = path.mid(storagePrefix.size()).split(QLatin1Char('/'));
    // <volume>/FRITZ/voicebox/rec/<name> or <volume>/avm_tam/rec/<name>
    const bool current = parts.size() == 5 && parts[1] == QLatin1String("FRITZ") && parts[2] == QLatin1String("voicebox");
    const bool old = parts.size() == 4 && parts[1] == QLatin1String("avm_tam");
    if ((!current && !old) || parts[parts.size() - 2] != QLatin1String("rec"))
        return std::nullopt;
    for (const QString &part : parts) {
        if (!isPlainName(part))
            return std::nullopt;
    }
    const QStringList folder = parts.mid(0, parts.size() - 1);
    // Only the folder has to exist in the storage; whether there is such a recording shows later,
    // when the fixture is read.
    if (!QFileInfo(m_storageRoot + QLatin1Char('/') + folder.join(QLatin1Char('/'))).isDir())
        return std::nullopt;
    return parts.last();
}

HttpHandler LuaPage::handler()
{
    // Captures this, so the page must outlive the handler.
    return [this](const HttpRequest &request) -> std::optional<HttpResponse> {
        if (request.path != QLatin1String("/lua/photo.lua"))
            return std::nullopt;
        if (request.method != "GET")
            return HttpResponse::content("method not allowed", "text/plain", 405);
        const Result<WebcmForm> query = WebcmForm::parse(request.rawQuery, "utf-8");
        if (!query.ok())
            return HttpResponse::notFound();
        const std::optional<QString> sid = query->value(QStringLiteral("sid"));
        // Comes before the checks for 404, so a client without a session gets 403 even while
        // recordings are not served.
        if (!sid || sid->isEmpty() || !m_webcm->sessions().useSession(*sid))
            return HttpResponse::content("forbidden", "text/plain", 403);
        // Two fields means the sid and one other.
        if (query->fields().size() != 2 || !m_servesRecordings)
            return HttpResponse::notFound();
        if (query->value(QStringLiteral("file")) == QLatin1String("x"))
            return HttpResponse::content(QByteArray(), "application/octet-stream");
        const std::optional<QString> path = query->value(QStringLiteral("myabfile"));
        const std::optional<QString> name = path ? recordingNamed(*path) : std::nullopt;
        if (!name)
            return HttpResponse::notFound();
        // Placed after the path check, so a bad path still gets 404, and after the probe, which
        // keeps reporting that recordings are served.
        if (m_answersLoginPage)
            return HttpResponse::content(loginPage, "text/html; charset=utf-8");
        // The path carries no extension: a last part "a" is read as "a.wav".
        const std::optional<QByteArray> wav = m_fixture.read(*name + QStringLiteral(".wav"), QStringLiteral("recordings"));
        if (!wav)
            return HttpResponse::notFound();
        return HttpResponse::content(*wav, "audio/wav");
    };
}
