// Requests to the web interface: URL, menu page, command expansion, sending.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");
// Applies to GET and POST requests alike, and to each attempt anew when loadRequestOfType sends a
// request twice.
constexpr std::chrono::seconds requestTimeout{30};

// Requests that belong to the login itself never start one.
bool isSessionRequest(int type)
{
    // The session page and the challenge response are fetched by login code itself; starting a
    // login for them would call back into it without end. The password-type login request need not
    // be listed, since needsLoginBefore asks for no login with that type.
    return type == QVXFritzBoxRequestSessionInfo || type == QVXFritzBoxRequestLoginResponse ||
           type == QVXFritzBoxRequestLogout;
}

} // namespace

// Not a plain getter: without a host it stores the default one in the model, so the first call can
// change state that later steps of the same request look at.
QUrl QVXFritzBox::cgiURL()
{
    QString host = boxHTTPHostName();
    if (host.isEmpty()) {
        host = QVXFritzBoxHost::defaultHost();
        setBoxHTTPHostName(host);
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(boxHTTPPort());
    url.setPath(QStringLiteral("/cgi-bin/webcm"));
    return url;
}

QString QVXFritzBox::cgiURLString()
{
    // An encoded URL consists of ASCII only, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(cgiURL().toEncoded());
}

QString QVXFritzBox::mainMenuPath() const
{
    const QStringList pages = QVXFritzBoxRequestTemplates::mainMenuPages();
    // The page without a language folder is used only if all three conditions hold: with a nonzero
    // box type, 3 and 41 select it, while 3 and 42 or 4 and 20 select the first page. A box type
    // of 0 also selects the first page.
    return boxType() != 0 && majorVersion() < 4 && minorVersion() < 42 ? pages.at(1) : pages.at(0);
}

QVXFritzBoxCommandContext QVXFritzBox::commandContext()
{
    QVXFritzBoxCommandContext context;
    context.menuPage = mainMenuPath();
    {
        // Copied under one lock, so that language, session id and encoding belong to the same
        // moment.
        QMutexLocker lock(&m_mutex);
        context.language = m_state->language;
        context.callsListFilename = m_state->callsListFilename;
        context.loginType = m_state->session.loginType;
        context.sid = m_state->session.sid;
        context.encoding = m_state->encoding;
    }
    // Passed as a callback, so the password is looked up only if the expansion calls it. It
    // captures this: the context must not outlive the box object.
    context.boxPassword = [this] { return boxPassword(); };
    return context;
}

Result<QString> QVXFritzBox::preparePostCommand(const QString &commandTemplate, const QVXFritzBoxParameters &parameters)
{
    return QVXFritzBoxCommand::preparePostCommand(commandTemplate, parameters, commandContext());
}

// Asks for a login if the type is still undetected, if a challenge session is missing or has run
// out, or if an open box has no session id. The password type has no session to wait for and gives
// false.
bool QVXFritzBox::needsLoginBefore(int type) const
{
    if (isSessionRequest(type) || loginValid())
        return false;
    const int kind = loginType();
    return kind == QVXFritzBoxLoginTypeUnknown || kind == QVXFritzBoxLoginTypeChallenge ||
           (kind == QVXFritzBoxLoginTypeOpen && SID() == QVXFritzBoxLogin::noSession);
}

Result<URLRequest> QVXFritzBox::boxURLRequestOfType(int type, const QVXFritzBoxParameters &parameters)
{
    if (!QVXFritzBoxRequestTemplates::isKnownType(type))
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnknownRequest,
                        QStringLiteral("There is no box request of type %1.").arg(type));
    if (!isCurrentRun())
        return boxChanged();
    // First, so that a default host is in place before the session is looked at.
    QUrl url = cgiURL();
    // The result of login() is dropped because the same question is put again afterwards: what
    // counts is whether a usable session exists now.
    if (needsLoginBefore(type)) {
        (void)login();
        if (needsLoginBefore(type))
            return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoSession,
                            QStringLiteral("The box granted no session."));
    }
    const QString commandTemplate = QVXFritzBoxRequestTemplates::templateForType(type, isNewPhoneBookFormat());
    // Taken after the login, so that the command carries the new session id and not the one from
    // before.
    const QVXFritzBoxCommandContext context = commandContext();
    const Result<QString> command = QVXFritzBoxCommand::preparePostCommand(commandTemplate, parameters, context);
    if (!command.ok())
        return command.error();

    if (QVXFritzBoxRequestTemplates::isGetRequest(type)) {
        // Strict mode makes the URL invalid if the command contains characters a query may not
        // hold, instead of quietly correcting them; the check below turns that into an error.
        url.setQuery(*command, QUrl::StrictMode);
        if (!url.isValid())
            return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorBadParameter,
                            QStringLiteral("The box request does not form a URL."));
        // Once more: the host may have changed while the request was made.
        if (!isCurrentRun())
            return boxChanged();
        return URLRequest(url, requestTimeout);
    }
    // Characters that the box's encoding cannot express end the request with an error here, before
    // anything is sent.
    const Result<QByteArray> body = TextCodec::encode(*command, context.encoding);
    if (!body.ok())
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNotRepresentable, body.error().localizedDescription());
    URLRequest request(url, requestTimeout);
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = *body;
    if (!isCurrentRun())
        return boxChanged();
    return request;
}

QVXError QVXFritzBox::boxChanged()
{
    return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorBoxChanged, QStringLiteral("The box was replaced by another one."));
}

// An answer without text still counts as success. Callers must test text before using it and can
// look at the response, as detectLoginType does with the status code.
Result<QVXFritzBoxAnswer> QVXFritzBox::sendRequest(const URLRequest &request, TextCodec::StringEncoding fallback)
{
    QVXFritzBoxAnswer answer;
    Result<std::optional<QString>> text = NewURLConnection::stringWithContentsOfURLRequest(request, fallback, &answer.response);
    if (!text.ok())
        return text.error();
    answer.text = std::move(*text);
    return answer;
}

// Sends a request and repeats it at most once. If the first answer is a login page, the session is
// dropped, a login is tried and the request is built anew with the new session id; a second login
// page gives the login-required error.
Result<QVXFritzBoxAnswer> QVXFritzBox::loadRequestOfType(int type, const QVXFritzBoxParameters &parameters,
                                                         std::optional<TextCodec::StringEncoding> fallback)
{
    for (int attempt = 0;; ++attempt) {
        const Result<URLRequest> request = boxURLRequestOfType(type, parameters);
        if (!request.ok())
            return request.error();
        // Read after the request was built, since building it may have logged in and changed the
        // type.
        const int sessionKind = loginType();
        const bool carriesSession =
            (sessionKind == QVXFritzBoxLoginTypeOpen || sessionKind == QVXFritzBoxLoginTypeChallenge) &&
                                    type != QVXFritzBoxRequestLoginResponse;
        Result<QVXFritzBoxAnswer> answer = sendRequest(*request, fallback.value_or(encoding()));
        if (!answer.ok())
            return answer;
        // The USB storage page has a password field of its own, which must not be mistaken for a
        // request to log in.
        const bool ownPasswordField = type == QVXFritzBoxRequestUSBStoragePage;
        if (answer->text && QVXFritzBoxLogin::isLoginPage(*answer->text, ownPasswordField)) {
            // The box forgot the session (a reboot, its own time-out) or wants the password again.
            dropSession();
            if (attempt == 0 && !isSessionRequest(type)) {
                // A failed login needs no handling here: the next round either fails while
                // building the request or meets the login page again.
                Log::info(tag, QStringLiteral("the box asked for a login again"));
                (void)login();
                continue;
            }
            return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired,
                            QStringLiteral("The box asks for its password."));
        }
        if (carriesSession)
            renewSession();
        return answer;
    }
}
