/*
 * Answers HTTP on the TR-064 port with what the loaded fixture prescribes. start() loads the
 * fixture and registers three handlers, for the description, the control URLs and the documents;
 * each declines with nullopt a request that is not its own. A control call goes from
 * answerControl() through answerAction() to filled(), which issues the session ids
 * answerDocument() later demands, so a document can be fetched only after an action whose answer
 * carries "{sid}". The handlers write the call list, counters, session ids and protocol errors
 * under m_mutex, and the accessors read their part under the same lock.
 */
#include "tests/fakebox/tr064/TR064Service.h"

#include "tests/fakebox/core/FakeBox.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// UPnP's own fault codes.
constexpr int invalidAction = 401;
constexpr int invalidArguments = 402;
constexpr int arrayIndexInvalid = 713;

HttpResponse plain(int status, const QByteArray &text)
{
    return HttpResponse::content("<html><body>" + text + "</body></html>", "text/html", status);
}

// Name and value of each condition must both occur among the arguments, in whatever place. {A=1}
// matches the arguments {B=2, A=1} but not {A=2, B=2}. Since an empty list matches everything, an
// answer with an empty "when" hides those that follow it.
bool matches(const SoapArguments &when, const SoapArguments &arguments)
{
    return std::all_of(when.cbegin(), when.cend(), [&arguments](const QPair<QString, QString> &condition) {
        return arguments.contains(condition);
    });
}

} // namespace

TR064Service::TR064Service() : m_thread(QStringLiteral("fakebox TR-064")) {}

VoidResult TR064Service::start(FakeBox &box)
{
    Result<std::optional<TR064Fixture>> fixture = TR064Fixture::load(box.fixture());
    if (!fixture.ok())
        return fixture.error();
    m_fixture = std::move(*fixture);
    if (!m_fixture)
        return {};
    // Address, port and authenticator are set before the thread starts because the handlers read
    // them without taking m_mutex.
    m_address = box.address();
    m_port = box.port(NetworkTargets::Port::TR064);
    m_authenticator.emplace(m_fixture->authentication == TR064Fixture::Authentication::Basic
                                ? HttpAuthenticator::Scheme::Basic
                                : HttpAuthenticator::Scheme::Digest,
                            userName.toUtf8(), m_fixture->password.toUtf8(), m_fixture->realm.toUtf8());
    return m_thread.start([this](QObject *context) -> VoidResult {
        m_server = new HttpServer(context);
        m_server->addHandler([this](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.path == QLatin1String("/tr64desc.xml") && request.method == "GET")
                return HttpResponse::content(m_fixture->description, "text/xml");
            return std::nullopt;
        });
        m_server->addHandler([this](const HttpRequest &request) { return answerControl(request); });
        m_server->addHandler([this](const HttpRequest &request) { return answerDocument(request); });
        return m_server->listenOn(m_address, m_port);
    });
}

void TR064Service::stop()
{
    m_thread.stop();
    m_server = nullptr;
}

QString TR064Service::describe() const
{
    if (!m_fixture)
        return QStringLiteral("no TR-064");
    return QStringLiteral("TR-064 on %1 (user %2)").arg(location(), userName);
}

QString TR064Service::location() const
{
    return QStringLiteral("http://%1:%2/tr64desc.xml").arg(m_address.toString()).arg(m_port);
}

QList<HttpRequest> TR064Service::receivedRequests() const
{
    return m_server ? m_server->receivedRequests() : QList<HttpRequest>();
}

QList<SoapMessages::Request> TR064Service::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

int TR064Service::credentialOffers() const
{
    QMutexLocker lock(&m_mutex);
    return m_credentialOffers;
}

int TR064Service::challenges() const
{
    QMutexLocker lock(&m_mutex);
    return m_challenges;
}

QStringList TR064Service::protocolErrors() const
{
    QMutexLocker lock(&m_mutex);
    return m_protocolErrors;
}

// The first check that fails decides the answer: method (405), envelope (400), password (the
// challenge), content type (415), service and action (fault 401), argument names (fault 402). A
// wrong password together with an unknown action thus yields the challenge, not the fault. Only a
// call that passes them all reaches m_calls.
std::optional<HttpResponse> TR064Service::answerControl(const HttpRequest &request)
{
    const QString serviceType = m_fixture->serviceTypeByControlURL.value(request.path);
    if (serviceType.isEmpty())
        return std::nullopt;
    if (request.method != "POST")
        return plain(405, "405 Method Not Allowed");

    // The box reads the envelope first: it tells which action is asked for,
    // and some actions are answered without the password.
    const std::optional<SoapMessages::Request> call = SoapMessages::parse(request.body);
    if (!call) {
        QMutexLocker lock(&m_mutex);
        m_protocolErrors.append(QStringLiteral("POST %1 without its envelope (%2 bytes)").arg(request.path).arg(request.body.size()));
        return plain(400, "400 Bad Request");
    }
    // Held in a local because the iterator below points into it and is used until the end of the
    // method.
    const QHash<QString, TR064Action> serviceActions = m_fixture->actions.value(serviceType);
    const auto action = serviceActions.constFind(call->action);
    // An action the service does not know is never open, so its caller must authenticate before
    // learning that it is invalid.
    const bool open = call->serviceType == serviceType && action != serviceActions.constEnd() && action->withoutAuthentication;

    // An open action bypasses the authenticator, so an Authorization header sent with it is
    // counted as an offer but not checked.
    const bool offered = !request.header("Authorization").isEmpty();
    std::optional<HttpResponse> challenge = open ? std::nullopt : m_authenticator->challenge(request);
    {
        QMutexLocker lock(&m_mutex);
        m_credentialOffers += offered ? 1 : 0;
        m_challenges += challenge ? 1 : 0;
    }
    if (challenge)
        return challenge;

    if (!request.header("Content-Type").trimmed().toLower().startsWith("text/xml"))
        return plain(415, "415 Unsupported Media Type");
    QByteArray soapAction = request.header("SOAPAction").trimmed();
    // The header counts with or without quotes around it; the size check keeps a lone quote from
    // serving as both ends.
    if (soapAction.startsWith('"') && soapAction.endsWith('"') && soapAction.size() >= 2)
        soapAction = soapAction.mid(1, soapAction.size() - 2);
    if (soapAction != (serviceType + u'#' + call->action).toUtf8() || call->serviceType != serviceType)
        return SoapMessages::fault(invalidAction, QStringLiteral("Invalid Action"));
    if (action == serviceActions.constEnd())
        return SoapMessages::fault(invalidAction, QStringLiteral("Invalid Action"));

    QStringList names;
    for (const auto &argument : call->arguments)
        names.append(argument.first);
    // Comparing the whole lists refuses a missing, extra or misplaced argument alike; values are
    // looked at only in answerAction().
    if (names != action->in)
        return SoapMessages::fault(invalidArguments, QStringLiteral("Invalid Args"));
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(*call);
    }
    return answerAction(*call, *action);
}

HttpResponse TR064Service::answerAction(const SoapMessages::Request &call, const TR064Action &action)
{
    for (const TR064Answer &answer : action.answers) {
        if (!matches(answer.when, call.arguments))
            continue;
        if (answer.isFault)
            return SoapMessages::fault(answer.faultCode, answer.faultDescription);
        if (answer.status)
            return HttpResponse::content(answer.body, answer.contentType, *answer.status);
        // Placeholders are filled in here only; a raw body goes out with them unreplaced.
        SoapArguments out;
        for (const auto &[name, value] : answer.out)
            out.append({name, filled(value)});
        return SoapMessages::response(call.serviceType, call.action, out);
    }
    return SoapMessages::fault(arrayIndexInvalid, QStringLiteral("SpecifiedArrayIndexInvalid"));
}

std::optional<HttpResponse> TR064Service::answerDocument(const HttpRequest &request)
{
    const QUrlQuery query(QString::fromLatin1(request.rawQuery));
    for (const TR064Document &document : std::as_const(m_fixture->documents)) {
        if (document.path != request.path)
            continue;
        const bool queryMatches = std::all_of(document.query.cbegin(), document.query.cend(), [&query](const auto &item) {
            return query.queryItemValue(item.first, QUrl::FullyDecoded) == item.second;
        });
        // Several documents may share a path and differ in their query, so a mismatch moves on to
        // the next instead of refusing.
        if (!queryMatches)
            continue;
        if (request.method != "GET")
            return plain(405, "405 Method Not Allowed");
        bool known = false;
        {
            // The id is looked up and not removed, so one id serves repeated fetches.
            QMutexLocker lock(&m_mutex);
            known = m_sessions.contains(query.queryItemValue(QStringLiteral("sid")));
        }
        if (!known)
            return plain(403, "403 Forbidden");
        return HttpResponse::content(document.body, document.contentType);
    }
    return std::nullopt;
}

QString TR064Service::filled(QString text)
{
    text.replace(QLatin1String("{host}"), m_address.toString());
    text.replace(QLatin1String("{port}"), QString::number(m_port));
    if (text.contains(QLatin1String("{sid}"))) {
        // Sixteen hex digits padded with zeros: 255 would become 00000000000000ff. Each "{sid}"
        // within one text gets the same id, another argument gets its own.
        const QString sid = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        {
            QMutexLocker lock(&m_mutex);
            m_sessions.insert(sid);
        }
        text.replace(QLatin1String("{sid}"), sid);
    }
    return text;
}
