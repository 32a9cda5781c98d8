/*
 * Answers directory lookups over HTTP from one JSON file, as an XML service and as an HTML page.
 * start() loads the entries first and then sets up the server on the service thread, where
 * answer() picks the reply by method, mode and path. Both reply builders check the query strictly
 * before they look at the entries. The mode and the delay are atomics because tests change them
 * from another thread while requests are being answered.
 */
#include "tests/fakebox/directory/DirectoryService.h"

#include "tests/fakebox/core/FakeBoxNetwork.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QXmlStreamWriter>

namespace {

QVXError serviceError(const QString &text)
{
    return QVXError(QStringLiteral("FakeBox"), 6, text);
}

QString fixturePath()
{
    return QStringLiteral(PARLOVO_FIXTURES_DIR "/directory/directory.json");
}

bool isNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// The query's fields when they are exactly `names`, each once; otherwise nothing.
std::optional<QHash<QString, QString>> queryFields(const QByteArray &rawQuery, const QStringList &names)
{
    const QUrlQuery query(QString::fromLatin1(rawQuery));
    const auto items = query.queryItems(QUrl::FullyDecoded);
    QHash<QString, QString> fields;
    for (const auto &[key, value] : items) {
        // A field that is unknown or comes twice rejects the whole query: "qs=1&qs=2" fails at its
        // second item.
        if (!names.contains(key) || fields.contains(key))
            return std::nullopt;
        fields.insert(key, value);
    }
    // Unknown and repeated names are gone by now, so a smaller count means a missing field: "qs=1"
    // gives 1 field where "qs" and "po" need 2.
    if (fields.size() != names.size())
        return std::nullopt;
    return fields;
}

HttpResponse badRequest()
{
    return HttpResponse::content("bad request\n", "text/plain", 400);
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

DirectoryService::DirectoryService() : m_thread(QStringLiteral("fakebox directory")) {}

DirectoryService::~DirectoryService()
{
    stop();
}

VoidResult DirectoryService::start(FakeBoxNetwork &network)
{
    QFile file(fixturePath());
    if (!file.open(QIODevice::ReadOnly))
        return serviceError(QStringLiteral("directory entries missing: %1").arg(fixturePath()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error leaves a null document, so this one test catches broken JSON as well as a
    // top-level array.
    if (!document.isObject())
        return serviceError(QStringLiteral("%1: %2").arg(fixturePath(), parseError.errorString()));
    // Entries, address and port are filled in before the thread starts, so the handler can read
    // them there without a lock.
    m_entries = document.object();
    m_address = network.networkAddress();
    m_port = network.ports().port(NetworkTargets::Port::Http);
    return m_thread.start([this](QObject *context) -> VoidResult {
        // The context becomes the server's parent, so the server lives on the service thread and
        // is deleted there when the thread stops.
        m_server = new HttpServer(context);
        m_server->addHandler([this](const HttpRequest &request) { return answer(request); });
        return m_server->listenOn(m_address, m_port);
    });
}

void DirectoryService::stop()
{
    m_thread.stop();
    // The server was deleted with the thread's context. Clearing the pointer makes
    // receivedRequests() return an empty list from here on, so tests must read the requests before
    // stopping.
    m_server = nullptr;
}

QString DirectoryService::describe() const
{
    return QStringLiteral("directory on http://%1:%2/ (PARLOVO_DIRECTORY_XML=%3 PARLOVO_DIRECTORY_AT='%4')")
        .arg(m_address.toString())
        .arg(m_port)
        .arg(xmlServiceUrl(), austrianPageTemplate());
}

QString DirectoryService::xmlServiceUrl() const
{
    return QStringLiteral("http://%1:%2/index.php/").arg(m_address.toString()).arg(m_port);
}

QString DirectoryService::austrianPageTemplate() const
{
    // The two $...$ marks stay in the text for the client to replace; only the address and the
    // port are filled in here.
    return QStringLiteral("http://%1:%2/at/reverse?area=$AREACODE$&number=$SUBSCRIBER$")
        .arg(m_address.toString())
        .arg(m_port);
}

void DirectoryService::applyToNetworkTargets() const
{
    NetworkTargets::setDirectoryUrl(QStringLiteral("XML"), xmlServiceUrl());
    NetworkTargets::setDirectoryUrl(QStringLiteral("AT"), austrianPageTemplate());
}

QList<HttpRequest> DirectoryService::receivedRequests() const
{
    return m_server ? m_server->receivedRequests() : QList<HttpRequest>();
}

std::optional<HttpResponse> DirectoryService::answer(const HttpRequest &request) const
{
    HttpResponse response;
    // The method is checked before the mode, so a POST gets 400 even in ServerError mode, while a
    // GET in that mode gets 500 whatever its path.
    if (request.method != "GET")
        response = badRequest();
    else if (m_mode == Mode::ServerError)
        response = HttpResponse::content("<html><body>Internal Server Error</body></html>", "text/html", 500);
    else if (request.path == QLatin1String("/index.php/"))
        response = xmlAnswer(request);
    else if (request.path == QLatin1String("/at/reverse"))
        response = pageAnswer(request);
    else
        response = HttpResponse::notFound();
    // Set on error answers too. HttpServer::handleRequest() does the waiting, on the service
    // thread, so the client sees a slow server while the test's other threads run on.
    response.delay = m_delay.load();
    return response;
}

HttpResponse DirectoryService::xmlAnswer(const HttpRequest &request) const
{
    const auto fields = queryFields(request.rawQuery, {QStringLiteral("qs"), QStringLiteral("po")});
    // Checked ahead of the Malformed mode, so a wrong query is still a 400 there and a test can
    // tell it from the broken body.
    if (!fields || fields->value(QStringLiteral("po")) != QLatin1String("r")
        || !isNumber(fields->value(QStringLiteral("qs"))))
        return badRequest();
    if (m_mode == Mode::Malformed)
        return HttpResponse::content("<?xml version=\"1.0\"?><xx rc=\"OK\" nr=\"1\" ns=\"1\"><co><na>Cut", "text/xml");

    // Qt's JSON getters give an empty object for a missing key, so an unknown number needs no
    // check at each level and ends up as an empty entry.
    const QJsonObject entry
        = m_entries.value(QLatin1String("xml")).toObject().value(fields->value(QStringLiteral("qs"))).toObject();
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("xx"));
    // Refused changes this attribute only; the count and a matching entry are written as usual, so
    // a client has to look at rc itself.
    xml.writeAttribute(QStringLiteral("rc"), m_mode == Mode::Refused ? QStringLiteral("ERR") : QStringLiteral("OK"));
    // The number is looked up as an exact key, so there is at most one hit: a known number gives
    // nr="1" ns="1" and one co element, an unknown one gives "0" twice and no co.
    const QString count = entry.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
    xml.writeAttribute(QStringLiteral("nr"), count);
    xml.writeAttribute(QStringLiteral("ns"), count);
    if (!entry.isEmpty()) {
        xml.writeStartElement(QStringLiteral("co"));
        const QList<QPair<QString, QString>> elements = {
            {QStringLiteral("name"), QStringLiteral("na")},     {QStringLiteral("street"), QStringLiteral("ad")},
            {QStringLiteral("postalCode"), QStringLiteral("cp")}, {QStringLiteral("city"), QStringLiteral("lo")},
            {QStringLiteral("foundNumber"), QStringLiteral("te")},
        };
        for (const auto &[key, element] : elements) {
            // A key missing from the fixture leaves its element out altogether, while an empty
            // string in the fixture writes an empty element.
            if (entry.contains(key))
                xml.writeTextElement(element, entry.value(key).toString());
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return HttpResponse::content(body, "text/xml; charset=utf-8");
}

HttpResponse DirectoryService::pageAnswer(const HttpRequest &request) const
{
    const auto fields = queryFields(request.rawQuery, {QStringLiteral("area"), QStringLiteral("number")});
    if (!fields || !isNumber(fields->value(QStringLiteral("area"))) || !isNumber(fields->value(QStringLiteral("number"))))
        return badRequest();
    // The bytes 0xff and 0xfe never occur in UTF-8, so this body cannot be decoded as such.
    if (m_mode == Mode::Malformed)
        return HttpResponse::content("\xff\xfe not text", "text/html");
    // Fixture keys join both parts with a slash: area=1&number=234 looks up "1/234".
    const QString key = fields->value(QStringLiteral("area")) + QLatin1Char('/') + fields->value(QStringLiteral("number"));
    const QJsonObject entry = m_entries.value(QLatin1String("at")).toObject().value(key).toObject();
    QString page = QStringLiteral("<html><head><title>Telefonbuch</title></head><body>\n");
    // No match is still a page with status 200; only its text tells the client that nothing was
    // found.
    if (entry.isEmpty()) {
        page += QStringLiteral("<p>Kein Eintrag gefunden.</p>\n");
    } else if (entry.value(QLatin1String("layout")).toString() == QLatin1String("company")) {
        // One arg() call fills in both values at once, so a "%2" inside the company name would not
        // be taken for a placeholder.
        page += QStringLiteral("<h2 class=\"company\">%1</h2>\n<p class=\"place\">%2</p>\n")
                    .arg(escaped(entry.value(QLatin1String("name")).toString()),
                         escaped(entry.value(QLatin1String("city")).toString()));
    } else {
        page += QStringLiteral("<div class=\"entry\">");
        const QList<QPair<QString, QString>> spans = {
            {QStringLiteral("name"), QStringLiteral("name")},   {QStringLiteral("street"), QStringLiteral("street")},
            {QStringLiteral("postalCode"), QStringLiteral("zip")}, {QStringLiteral("city"), QStringLiteral("city")},
            {QStringLiteral("foundNumber"), QStringLiteral("phone")},
        };
        for (const auto &[key, cssClass] : spans) {
            // As in the XML answer, a missing key leaves out its span, so fixtures can describe
            // partial entries.
            if (entry.contains(key))
                page += QStringLiteral("<span class=\"%1\">%2</span>").arg(cssClass, escaped(entry.value(key).toString()));
        }
        page += QStringLiteral("</div>\n");
    }
    page += QStringLiteral("</body></html>\n");
    return HttpResponse::content(page.toUtf8(), "text/html; charset=utf-8");
}
