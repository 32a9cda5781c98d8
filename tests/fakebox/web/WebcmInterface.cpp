/*
 * Plays the box's webcm program: handle() parses a request, lets a test hold it, gets the response
 * from answer() and records the command with its outcome. answer() deals with the session page,
 * login and logout first, and lets a client through to settings, commands, queries, files and menu
 * pages after admitted() has agreed. create() checks the fixture's configuration before an object
 * exists. Values, records and the session page override share m_mutex; holding has a mutex of its
 * own, so that a waiting command does not block the other controls.
 */
#include "tests/fakebox/web/WebcmInterface.h"

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/web/WebcmCommand.h"
#include "tests/fakebox/web/WebcmForm.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QString zeroSession = QStringLiteral("0000000000000000");
const QString sessionPage = QStringLiteral("../html/login_sid.xml");
const QString queryPage = QStringLiteral("../html/query.txt");

QVXError malformedConfig(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 41, QStringLiteral("box.json web: %1").arg(why));
}

// Names that pick a fixture file: letters, digits, "_" and "-".
bool isPlainName(const QString &name)
{
    // Neither a dot nor a slash passes, so a name joined into a fixture path cannot add a folder
    // or an extension to it. An empty name fails too.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(name).hasMatch();
}

// Has no "{{sid}}" slot: loginPage() sends it as it stands for each kind of login.
const char *const loginPageText =
    "<html><head><title>FRITZ!Box</title></head><body>\n"
    "<form method=\"POST\" action=\"../cgi-bin/webcm\" id=\"uiPostForm\" name=\"uiPostForm\">\n"
    "<input type=\"hidden\" name=\"sid\" value=\"0000000000000000\" id=\"uiPostSid\">\n"
    "<p>FRITZ!Box Kennwort</p>\n"
    "<input type=\"password\" name=\"login:command/password\" id=\"uiPostPassword\">\n"
    "</form></body></html>\n";

// What a box renders for a menu page without a template of its own.
const char *const sessionPageText =
    "<html><head><title>FRITZ!Box</title></head><body>\n"
    "<input type=\"hidden\" name=\"sid\" value=\"{{sid}}\" id=\"uiPostSid\">\n"
    "</body></html>\n";
// For old firmware, which has no sessions and so no sid field to fill in.
const char *const plainPageText = "<html><head><title>FRITZ!Box</title></head><body></body></html>\n";

} // namespace

// What the fixture says about webcm. create() fills it and nothing changes it afterwards, so it is
// read without a lock.
struct WebcmInterface::Config
{
    FakeBoxFixture fixture;
    QByteArray charset;      // of pages and forms
    bool announceCharset = true;
    QString language;
    QStringList languages;
    bool languageMenuPages = true;
    bool plainMenuPage = false;
    int sessionPageStatus = 200;
    WebLoginKind kind = WebLoginKind::Open;
    QString password;
    std::chrono::seconds lifetime{600};
    // Starting values; the constructor copies them to m_values, which is what commands and tests
    // change.
    QMap<QString, QString> values;
};

std::optional<QString> WebcmRequest::value(const QString &name) const
{
    for (const auto &[fieldName, fieldValue] : fields) {
        if (fieldName == name)
            return fieldValue;
    }
    return std::nullopt;
}

// Reads "web" from box.json. A missing key takes its default, and so does a value of the wrong
// JSON type where toString() or toInt() is given one: "login": 5 counts as "open". Unknown words
// and bad names are errors.
Result<std::shared_ptr<WebcmInterface>> WebcmInterface::create(const FakeBoxFixture &fixture)
{
    auto config = std::make_unique<Config>();
    config->fixture = fixture;
    const QString charset = fixture.string(QStringLiteral("pageCharset"), QStringLiteral("utf-8"));
    // An empty pageCharset still encodes as UTF-8, but the Content-Type then does not mention a
    // charset.
    config->announceCharset = !charset.isEmpty();
    config->charset = charset.isEmpty() ? QByteArray("utf-8") : charset.toLatin1();
    // Checked here because text() later builds its encoder from the same name without asking
    // whether it is valid.
    if (!QStringEncoder(config->charset.constData()).isValid())
        return malformedConfig(QStringLiteral("unknown pageCharset %1").arg(charset));

    const QJsonValue webValue = fixture.description().value(QLatin1String("web"));
    // A missing "web" reads as an empty object and gives the defaults; one of another type is
    // refused instead of passing as empty.
    if (!webValue.isUndefined() && !webValue.isObject())
        return malformedConfig(QStringLiteral("not an object"));
    const QJsonObject web = webValue.toObject();

    const QString login = web.value(QLatin1String("login")).toString(QStringLiteral("open"));
    if (login == QLatin1String("password"))
        config->kind = WebLoginKind::Password;
    else if (login == QLatin1String("open"))
        config->kind = WebLoginKind::Open;
    else if (login == QLatin1String("challenge"))
        config->kind = WebLoginKind::Challenge;
    else
        return malformedConfig(QStringLiteral("login \"%1\" is none of password, open, challenge").arg(login));
    config->password = web.value(QLatin1String("password")).toString();

    config->language = web.value(QLatin1String("language")).toString(QStringLiteral("de"));
    if (!isPlainName(config->language))
        return malformedConfig(QStringLiteral("language \"%1\"").arg(config->language));
    config->languages = {config->language};
    if (web.contains(QLatin1String("languages"))) {
        // The list from box.json replaces the default one, so the default language must be named
        // again there if its menu page is to be served.
        config->languages.clear();
        for (const QJsonValue &each : web.value(QLatin1String("languages")).toArray()) {
            if (!isPlainName(each.toString()))
                return malformedConfig(QStringLiteral("languages holds no plain name"));
            config->languages.append(each.toString());
        }
    }

    const QString menuPages = web.value(QLatin1String("menuPages")).toString(QStringLiteral("language"));
    if (menuPages != QLatin1String("language") && menuPages != QLatin1String("plain") &&
        menuPages != QLatin1String("both"))
        return malformedConfig(QStringLiteral("menuPages \"%1\" is none of language, plain, both").arg(menuPages));
    // "language" gives true and false, "plain" false and true, "both" true and true.
    config->languageMenuPages = menuPages != QLatin1String("plain");
    config->plainMenuPage = menuPages != QLatin1String("language");

    config->sessionPageStatus = web.value(QLatin1String("sessionPageStatus")).toInt(200);
    const int lifetime = web.value(QLatin1String("sessionLifetimeSeconds")).toInt(600);
    // With a lifetime of zero a session would be stale at once, as isFresh() wants an age below
    // the lifetime.
    if (lifetime <= 0)
        return malformedConfig(QStringLiteral("sessionLifetimeSeconds must be positive"));
    config->lifetime = std::chrono::seconds(lifetime);

    const QJsonObject values = web.value(QLatin1String("values")).toObject();
    for (auto each = values.begin(); each != values.end(); ++each) {
        if (!each.value().isString())
            return malformedConfig(QStringLiteral("values.%1 is no string").arg(each.key()));
        config->values.insert(each.key(), each.value().toString());
    }
    return std::shared_ptr<WebcmInterface>(new WebcmInterface(std::move(config)));
}

// m_sessions and m_values are built from m_config, so m_config must be declared ahead of them in
// the class: members are initialised in order of declaration.
WebcmInterface::WebcmInterface(std::unique_ptr<Config> config)
    : m_config(std::move(config))
    , m_sessions(m_config->kind, m_config->password, m_config->lifetime)
    , m_values(m_config->values)
{
}

const FakeBoxFixture &WebcmInterface::fixture() const
{
    return m_config->fixture;
}

QStringList WebcmInterface::languages() const
{
    return m_config->languages;
}

// Takes no lock, and answer() and page() go through the list without one, so commands must be
// added before requests come in. Their order decides which is asked first.
void WebcmInterface::addCommand(std::shared_ptr<WebcmCommand> command)
{
    m_commands.append(std::move(command));
}

// The handler keeps a bare pointer to this object, which must outlive whatever calls it.
HttpHandler WebcmInterface::handler()
{
    return [this](const HttpRequest &request) { return handle(request); };
}

QList<WebcmRequest> WebcmInterface::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void WebcmInterface::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

// A name that was not set gives an empty string, just like one set to nothing.
QString WebcmInterface::value(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(name);
}

// Works on locked names too, since the lock holds off just what commands send.
void WebcmInterface::setValue(const QString &name, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(name, value);
}

// From here on applySettings() leaves the name alone. A second call sets another value and keeps
// the lock.
void WebcmInterface::lockValue(const QString &name, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(name, value);
    m_lockedValues.insert(name);
}

// Session state goes; values, locks and recorded commands stay.
void WebcmInterface::reboot()
{
    m_sessions.forgetAll();
}

void WebcmInterface::overrideSessionPage(int status, const QByteArray &body, const QByteArray &contentType)
{
    QMutexLocker lock(&m_mutex);
    // Takes precedence over the configured page status and the login kind until it is cleared.
    m_sessionPageOverride = HttpResponse::content(body, contentType, status);
}

void WebcmInterface::clearSessionPageOverride()
{
    QMutexLocker lock(&m_mutex);
    m_sessionPageOverride.reset();
}

void WebcmInterface::record(const HttpRequest &request, QList<QPair<QString, QString>> fields,
                            WebcmRequest::Outcome outcome)
{
    // The entry is built before the lock is taken, so the mutex is held just for the append.
    WebcmRequest received;
    received.method = request.method;
    received.fields = std::move(fields);
    received.outcome = outcome;
    QMutexLocker lock(&m_mutex);
    m_requests.append(std::move(received));
}

// Gives nothing for another path. Requests refused before or during parsing are recorded as
// malformed and without fields, so a test can still count them.
std::optional<HttpResponse> WebcmInterface::handle(const HttpRequest &request)
{
    if (request.path != QLatin1String("/cgi-bin/webcm"))
        return std::nullopt;
    QByteArray encoded;
    if (request.method == "GET") {
        encoded = request.rawQuery;
    } else if (request.method == "POST") {
        // A prefix match, because a charset parameter may follow the media type.
        if (!request.header("Content-Type").startsWith("application/x-www-form-urlencoded")) {
            record(request, {}, WebcmRequest::Outcome::Malformed);
            return text(QStringLiteral("form expected"), "text/plain", 400);
        }
        encoded = request.body;
    } else {
        record(request, {}, WebcmRequest::Outcome::Malformed);
        return text(QStringLiteral("method not allowed"), "text/plain", 405);
    }
    const Result<WebcmForm> form = WebcmForm::parse(encoded, m_config->charset);
    if (!form.ok()) {
        record(request, {}, WebcmRequest::Outcome::Malformed);
        return text(form.error().localizedDescription(), "text/plain", 400);
    }
    // Held after parsing but before answer(), so a waiting command has changed nothing yet and is
    // not in requests() either.
    holdIfNamed(*form);
    WebcmRequest::Outcome outcome = WebcmRequest::Outcome::NotFound;
    HttpResponse response = answer(request, *form, outcome);
    // The outcome is known after answer() alone, so requests() lists commands in the order they
    // were finished.
    record(request, form->fields(), outcome);
    return response;
}

// Arms the hold; the waiting is done by the next command with a field whose name or value equals
// `text` in full.
void WebcmInterface::holdCommandNaming(const QString &text)
{
    QMutexLocker lock(&m_holdMutex);
    m_hold = Hold{text};
}

// False while the hold is armed but unmet, so a test can poll this to learn that its command has
// arrived.
bool WebcmInterface::isHolding() const
{
    QMutexLocker lock(&m_holdMutex);
    return m_hold && m_hold->holding;
}

void WebcmInterface::releaseHeldCommand()
{
    QMutexLocker lock(&m_holdMutex);
    // Must come before the wake: the waiting loop goes on as long as m_hold is set, so a woken
    // thread would go back to sleep.
    m_hold.reset();
    m_holdChanged.wakeAll();
}

void WebcmInterface::holdIfNamed(const WebcmForm &form)
{
    QMutexLocker lock(&m_holdMutex);
    // One command waits at a time; others pass, even when they match.
    if (!m_hold || m_hold->holding)
        return;
    // Refers into m_hold, which can be reset during the wait, so it is not used after that.
    const QString &text = m_hold->text;
    const auto &fields = form.fields();
    if (std::none_of(fields.cbegin(), fields.cend(), [&text](const auto &field) {
            return field.first == text || field.second == text;
        }))
        return;
    m_hold->holding = true;
    QDeadlineTimer deadline(std::chrono::seconds(30));
    // wait() gives up the mutex while it sleeps, which lets isHolding() and releaseHeldCommand()
    // in. The deadline is fixed once, so a wake without a release does not extend the 30 s.
    while (m_hold && !deadline.hasExpired())
        m_holdChanged.wait(&m_holdMutex, deadline);
    // After a timeout the hold is used up as well and does not catch another command.
    m_hold.reset();
}

HttpResponse WebcmInterface::answer(const HttpRequest &request, const WebcmForm &form, WebcmRequest::Outcome &outcome)
{
    const QString getpage = form.value(QStringLiteral("getpage")).value_or(QString());
    // Needs no admission, because this is where a client gets its first session or challenge.
    if (getpage == sessionPage) {
        outcome = WebcmRequest::Outcome::SessionInfo;
        return sessionInfo(form);
    }
    if (const std::optional<QString> response = form.value(QStringLiteral("login:command/response"))) {
        // A response counts for the challenge kind alone; with the others it leads back to the
        // login page.
        const std::optional<QString> sid = m_sessions.kind() == WebLoginKind::Challenge
                                               ? m_sessions.answerResponse(*response)
                                               : std::nullopt;
        if (!sid) {
            outcome = WebcmRequest::Outcome::LoginPage;
            return loginPage();
        }
        outcome = WebcmRequest::Outcome::LoggedIn;
        // Goes straight to the page, so settings and commands sent along with the login response
        // are not carried out.
        return page(form, *sid, outcome);
    }
    // Old firmware has no sessions to end; there the field is ignored and the command goes on
    // below.
    if (form.has(QStringLiteral("security:command/logout")) && m_sessions.kind() != WebLoginKind::Password) {
        // An unknown or stale sid closes nothing, yet the answer and the outcome are the same.
        if (const std::optional<QString> sid = form.value(QStringLiteral("sid")); sid && m_sessions.useSession(*sid))
            m_sessions.closeSession(*sid);
        outcome = WebcmRequest::Outcome::LoggedOut;
        return loginPage();
    }
    QString sid;
    if (!admitted(request, form, sid)) {
        outcome = WebcmRequest::Outcome::LoginPage;
        return loginPage();
    }
    // Stored first, so a command that asks for a value sees the one sent in the same form.
    applySettings(form);
    for (const std::shared_ptr<WebcmCommand> &command : std::as_const(m_commands)) {
        // The first answer ends the command, and later entries in the list are not asked.
        if (std::optional<HttpResponse> carriedOut = command->carryOut(form, *this, outcome))
            return *carriedOut;
    }
    if (getpage == queryPage) {
        outcome = WebcmRequest::Outcome::Query;
        return query(form);
    }
    if (getpage.startsWith(QLatin1String("../html/")) && !getpage.endsWith(QLatin1String("/menus/menu2.html"))) {
        // mid(8) drops the eight characters of "../html/": "../html/de/list.csv" is read as
        // "de/list.csv" below "webcm/html".
        const std::optional<QByteArray> file = fixture().read(getpage.mid(8), QStringLiteral("webcm/html"));
        if (!file) {
            outcome = WebcmRequest::Outcome::NotFound;
            return HttpResponse::notFound();
        }
        outcome = WebcmRequest::Outcome::File;
        return HttpResponse::content(*file, "application/octet-stream");
    }
    return page(form, sid, outcome);
}

bool WebcmInterface::admitted(const HttpRequest &request, const WebcmForm &form, QString &sid)
{
    if (m_sessions.kind() == WebLoginKind::Password) {
        // A password in the command decides alone: a wrong one is refused even from a client whose
        // earlier login is still fresh. `sid` stays empty on this path.
        if (const std::optional<QString> password = form.value(QStringLiteral("login:command/password")))
            return m_sessions.checkPassword(request.peer, *password);
        return m_sessions.clientLoggedIn(request.peer);
    }
    sid = form.value(QStringLiteral("sid")).value_or(QString());
    return m_sessions.useSession(sid);
}

HttpResponse WebcmInterface::sessionInfo(const WebcmForm &form)
{
    {
        // The block ends the lock before the session calls below, so m_mutex is not held while
        // WebSessions takes its own.
        QMutexLocker lock(&m_mutex);
        if (m_sessionPageOverride)
            return *m_sessionPageOverride;
    }
    if (m_config->sessionPageStatus != 200) {
        HttpResponse broken;
        broken.status = m_config->sessionPageStatus;
        return broken;
    }
    WebSessions &sessions = m_sessions;
    QString writeAccess = QStringLiteral("0");
    QString sid = zeroSession;
    switch (sessions.kind()) {
    case WebLoginKind::Password:
        return text(QString(), "text/xml"); // old firmware has no session page
    case WebLoginKind::Open: {
        const QString given = form.value(QStringLiteral("sid")).value_or(QString());
        // A valid sid is renewed and handed back; an unknown, stale or missing one is replaced by
        // a new session.
        sid = sessions.useSession(given) ? given : sessions.openSession();
        writeAccess = QStringLiteral("1");
        break;
    }
    case WebLoginKind::Challenge: {
        const QString given = form.value(QStringLiteral("sid")).value_or(QString());
        // Otherwise the preset sid and write access "0" stay, and the client has the challenge to
        // answer.
        if (sessions.useSession(given)) {
            sid = given;
            writeAccess = QStringLiteral("1");
        }
        break;
    }
    }
    // Issued even when the session is valid, so each such page view takes one of the places for
    // open challenges and can push out an older one.
    const QString challenge = sessions.issueChallenge();
    return text(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<SessionInfo><iswriteaccess>%2</iswriteaccess>"
                               "<SID>%3</SID><Challenge>%4</Challenge></SessionInfo>\n")
                    .arg(QString::fromLatin1(m_config->charset), writeAccess, sid, challenge),
                "text/xml");
}

HttpResponse WebcmInterface::page(const WebcmForm &form, const QString &sid, WebcmRequest::Outcome &outcome) const
{
    const QString getpage = form.value(QStringLiteral("getpage")).value_or(QString());
    // With languages "de" and menuPages "both", "../html/de/menus/menu2.html" and
    // "../html/menus/menu2.html" are served, and "../html/en/menus/menu2.html" is not.
    bool served = m_config->plainMenuPage && getpage == QLatin1String("../html/menus/menu2.html");
    for (const QString &language : m_config->languages) {
        if (m_config->languageMenuPages && getpage == QStringLiteral("../html/%1/menus/menu2.html").arg(language))
            served = true;
    }
    const QString pageName = form.value(QStringLiteral("var:pagename")).value_or(QStringLiteral("home"));
    // Picks the template and fills "{{language}}"; it need not match the language in getpage.
    const QString language = form.value(QStringLiteral("var:lang")).value_or(m_config->language);
    if (!served || !isPlainName(pageName) || !isPlainName(language)) {
        outcome = WebcmRequest::Outcome::NotFound;
        return HttpResponse::notFound();
    }
    std::optional<QByteArray> file;
    for (const std::shared_ptr<WebcmCommand> &command : std::as_const(m_commands)) {
        // Each command is asked, but the first page rendered is kept.
        if (const std::optional<QString> rendered = command->page(pageName, language); rendered && !file)
            file = rendered->toUtf8();
    }
    // After the commands comes the language's own file, such as "de/foncalls.html", and then
    // "foncalls.html", which serves for each language.
    if (!file)
        file = fixture().read(language + u'/' + pageName + QStringLiteral(".html"), QStringLiteral("webcm"));
    if (!file)
        file = fixture().read(pageName + QStringLiteral(".html"), QStringLiteral("webcm"));
    // A page asked for by name must exist; without a name, "home" may fall back to the built-in
    // text.
    if (!file && form.has(QStringLiteral("var:pagename"))) {
        outcome = WebcmRequest::Outcome::NotFound;
        return HttpResponse::notFound();
    }
    const bool sessions = m_sessions.kind() != WebLoginKind::Password;
    QString body = file ? QString::fromUtf8(*file)
                        : QString::fromLatin1(sessions ? sessionPageText : plainPageText);
    body.replace(QLatin1String("{{sid}}"), sessions ? sid : QString());
    body.replace(QLatin1String("{{language}}"), language);
    // Keeps the outcome answer() set for a login, which would otherwise be recorded as a plain
    // page view.
    if (outcome != WebcmRequest::Outcome::LoggedIn)
        outcome = WebcmRequest::Outcome::Page;
    return text(body, "text/html");
}

// Answers "var:n[1]=b&var:n[0]=a" with the value of "a", then that of "b", each on a line. An
// unknown name gives an empty line, so the values after it do not move up.
HttpResponse WebcmInterface::query(const WebcmForm &form) const
{
    static const QRegularExpression slot(QStringLiteral("^var:n\\[(\\d+)\\]$"));
    QList<QPair<int, QString>> asked;
    for (const auto &[name, value] : form.fields()) {
        const QRegularExpressionMatch match = slot.match(name);
        if (match.hasMatch())
            asked.append({match.captured(1).toInt(), value});
    }
    // Sorted as numbers, so 10 comes after 2; equal indexes keep the order they were sent in.
    std::stable_sort(asked.begin(), asked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString body;
    // One lock around the loop, so the values all belong to the same moment.
    QMutexLocker lock(&m_mutex);
    for (const auto &[index, name] : asked)
        body += m_values.value(name) + u'\n';
    lock.unlock();
    return text(body, "text/plain");
}

void WebcmInterface::applySettings(const WebcmForm &form)
{
    QMutexLocker lock(&m_mutex);
    for (const auto &[name, value] : form.fields()) {
        // "telcfg:settings/DialPort" is stored, "telcfg:command/Dial" is not. When a name is
        // repeated the last value stays, whereas form.value() returns the first.
        if (name.contains(QLatin1String(":settings/")) && !m_lockedValues.contains(name))
            m_values.insert(name, value);
    }
}

HttpResponse WebcmInterface::loginPage() const
{
    return text(QString::fromLatin1(loginPageText), "text/html");
}

HttpResponse WebcmInterface::text(const QString &body, const QByteArray &mediaType, int status) const
{
    QStringEncoder encoder(m_config->charset.constData());
    // Converting to QByteArray is what runs the encoder, so hasError() means something after this
    // line alone. A character the charset lacks, such as "€" in ISO-8859-1, gives a 500 instead of
    // a substitute.
    QByteArray bytes = encoder.encode(body);
    if (encoder.hasError())
        return HttpResponse::content("page not representable in the box's charset", "text/plain", 500);
    QByteArray type = mediaType;
    if (m_config->announceCharset)
        type += "; charset=" + m_config->charset;
    return HttpResponse::content(std::move(bytes), type, status);
}
