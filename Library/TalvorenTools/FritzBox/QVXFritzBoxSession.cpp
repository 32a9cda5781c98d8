// The web interface's session: login type, session id and its last use, login and logout.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QThread>

namespace {

const QString tag = QStringLiteral("FritzBox");
// The time a challenge session counts as usable after its last access: 600,000 ms.
constexpr qint64 sessionLifetimeMs = 600 * 1000;

QVXError noSession(const QString &why)
{
    return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoSession, why);
}

} // namespace

QVXFritzBoxSessionState QVXFritzBox::session() const
{
    return read(&State::session);
}

int QVXFritzBox::loginType() const
{
    return read(&State::session, &QVXFritzBoxSessionState::loginType);
}

// A number outside the range from unknown to challenge is ignored and the present type stays. The
// range test relies on these two constants being the lowest and the highest.
void QVXFritzBox::setLoginType(int type)
{
    if (type < QVXFritzBoxLoginTypeUnknown || type > QVXFritzBoxLoginTypeChallenge)
        return;
    QMutexLocker lock(&m_mutex);
    // Checked under the same lock as the write, so the box cannot be replaced between the two. A
    // stale run's value is dropped silently.
    if (!isStaleLocked())
        m_state->session.loginType = type;
}

QString QVXFritzBox::SID() const
{
    return read(&State::session, &QVXFritzBoxSessionState::sid);
}

void QVXFritzBox::setSID(const QString &sid)
{
    QMutexLocker lock(&m_mutex);
    // A malformed id is stored as "no session", so that loginValid turns false and the text does
    // not reach a later command.
    if (!isStaleLocked())
        m_state->session.sid = QVXFritzBoxLogin::isSessionId(sid) ? sid : QVXFritzBoxLogin::noSession;
}

QString QVXFritzBox::challenge() const
{
    return read(&State::session, &QVXFritzBoxSessionState::challenge);
}

void QVXFritzBox::setChallenge(const QString &challenge)
{
    QMutexLocker lock(&m_mutex);
    // An unusable challenge becomes an empty string, which loginWithChallenge takes as having
    // none.
    if (!isStaleLocked())
        m_state->session.challenge = QVXFritzBoxLogin::isChallenge(challenge) ? challenge : QString();
}

QDateTime QVXFritzBox::lastAccess() const
{
    return read(&State::session, &QVXFritzBoxSessionState::lastAccess);
}

void QVXFritzBox::setLastAccess(const QDateTime &when)
{
    write(&State::session, &QVXFritzBoxSessionState::lastAccess, when);
}

// Needs both a session id and a recent access: 599,999 ms after the last access the session still
// counts, at 600,000 ms it does not. A last access in the distant future gives a negative span and
// so stays valid, which is how open sessions are kept.
bool QVXFritzBox::loginValid() const
{
    const QDateTime now = Clock::current()->now();
    QMutexLocker lock(&m_mutex);
    return m_state->session.sid != QVXFritzBoxLogin::noSession && m_state->session.lastAccess.msecsTo(now) < sessionLifetimeMs;
}

// Forgets the id and its time but keeps the login type, so the next login need not start from an
// unknown type.
void QVXFritzBox::dropSession()
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->session.sid = QVXFritzBoxLogin::noSession;
    m_state->session.lastAccess = distantPast();
}

// The box took a request carrying the session: it counts its 600 s from now.
// An open session has no end of its own on this side.
void QVXFritzBox::renewSession()
{
    const QDateTime now = Clock::current()->now();
    QMutexLocker lock(&m_mutex);
    // An open session must be left out: its last access lies in the distant future, and setting it
    // to now would let it run out after 600 s.
    if (!isStaleLocked() && m_state->session.loginType == QVXFritzBoxLoginTypeChallenge &&
        m_state->session.sid != QVXFritzBoxLogin::noSession)
        m_state->session.lastAccess = now;
}

// Asks the session page what kind of login the box wants and stores the type with the matching
// session data. It reports nothing to the caller, who has to look at loginType() or loginValid()
// afterwards. After a failure the old type remains, but session id and challenge are already
// cleared.
void QVXFritzBox::detectLoginType()
{
    // login() already holds this lock when it calls here, so it has to be a recursive one.
    QMutexLocker session(&sessionLock());
    {
        // Held for this block only: building the request below takes m_mutex again, and it must
        // not be kept during the round trip.
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        m_state->session.challenge.clear();
        m_state->session.sid = QVXFritzBoxLogin::noSession;
    }
    const Result<URLRequest> request = boxURLRequestOfType(QVXFritzBoxRequestSessionInfo);
    if (!request.ok()) {
        Log::error(tag, QStringLiteral("detectLoginType nothing received err: %1").arg(request.error().toString()));
        return;
    }
    const Result<QVXFritzBoxAnswer> answer = sendRequest(*request, encoding());
    if (!answer.ok()) {
        Log::error(tag, QStringLiteral("detectLoginType nothing received err: %1").arg(answer.error().toString()));
        return;
    }
    if (!answer->text) {
        // Old firmware has no session page and answers it with an empty page; an
        // empty error answer says nothing about the firmware.
        if (answer->response.statusCode == 200) {
            setLoginType(QVXFritzBoxLoginTypePassword);
            return;
        }
        Log::error(tag, QStringLiteral("detectLoginType nothing received err: HTTP status %1")
                            .arg(answer->response.statusCode));
        return;
    }
    const Result<QVXFritzBoxLogin::SessionInfo> info = QVXFritzBoxLogin::parseSessionInfo(*answer->text);
    if (!info.ok()) {
        Log::error(tag, QStringLiteral("detectLoginType no sessionInfo err: %1").arg(info.error().localizedDescription()));
        // Logs only the length and type of the page, because its text may contain a session id.
        Log::error(tag, QStringLiteral("detectLoginType receivedPage: %1 characters of %2")
                            .arg(answer->text->size())
                            .arg(answer->response.mimeType()));
        return;
    }
    // The values are optional and are dereferenced below, so all three must be present.
    if (!info->writeAccess || !info->sid || !info->challenge) {
        Log::error(tag, QStringLiteral("detectLoginType session page without access, session or challenge"));
        return;
    }
    // Without write access the box wants a challenge answered. The type is stored even if the
    // challenge is unusable; the empty challenge then stops loginWithChallenge.
    if (*info->writeAccess == QLatin1String("0")) {
        const bool usable = QVXFritzBoxLogin::isChallenge(*info->challenge);
        if (!usable)
            Log::error(tag, QStringLiteral("detectLoginType the box handed out no usable challenge"));
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        m_state->session.loginType = QVXFritzBoxLoginTypeChallenge;
        m_state->session.challenge = usable ? *info->challenge : QString();
        return;
    }
    // Access without a password: the id on this page is already the session. Any value other than
    // "0" or "1" leaves the type as it was and the session cleared.
    if (*info->writeAccess == QLatin1String("1")) {
        if (!QVXFritzBoxLogin::isSessionId(*info->sid) || *info->sid == QVXFritzBoxLogin::noSession) {
            Log::error(tag, QStringLiteral("detectLoginType the box granted access without a valid session id"));
            return;
        }
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        m_state->session.loginType = QVXFritzBoxLoginTypeOpen;
        m_state->session.sid = *info->sid;
        // Keeps loginValid true until the session is dropped or replaced.
        m_state->session.lastAccess = distantFuture();
    }
}

// Brings the session into a usable state for the detected login type. An unknown type is detected
// first and the method then calls itself; that ends because it only does so once the type is
// known. The session lock is held throughout, so two threads cannot log in at the same time.
VoidResult QVXFritzBox::login()
{
    // Logging in holds the process-wide session lock over two round trips to the
    // box: never on the thread of the user interface.
    const QCoreApplication *application = QCoreApplication::instance();
    // Only logged: the login goes on even on the main thread.
    if (application && QThread::currentThread() == application->thread())
        Log::error(tag, QStringLiteral("login: Running on wrong thread (%1:%2)").arg(QLatin1String(__FILE_NAME__)).arg(__LINE__));
    QMutexLocker session(&sessionLock());
    const int type = loginType();
    switch (type) {
    case QVXFritzBoxLoginTypeUnknown:
        detectLoginType();
        if (loginType() == QVXFritzBoxLoginTypeUnknown) {
            Log::error(tag, QStringLiteral("login cant detect loginType"));
            return noSession(QStringLiteral("The box's login could not be detected."));
        }
        return login();
    // This type yields no session id and leaves the session state untouched. The password counts
    // as accepted unless the box answers with its login page, so an answer without text is a
    // success as well.
    case QVXFritzBoxLoginTypePassword: {
        const Result<URLRequest> request = boxURLRequestOfType(QVXFritzBoxRequestLogin);
        if (!request.ok())
            return request.error();
        const Result<QVXFritzBoxAnswer> answer = sendRequest(*request, encoding());
        if (!answer.ok())
            return answer.error();
        if (answer->text && QVXFritzBoxLogin::isLoginPage(*answer->text))
            return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired,
                            QStringLiteral("The box did not take the password."));
        return {};
    }
    case QVXFritzBoxLoginTypeOpen:
        if (loginValid())
            return {};
        // A logout ended the session; the session page hands out a new one, or
        // says the box wants a password by now.
        detectLoginType();
        // The box may have changed from open to challenge; the second call then takes the
        // challenge branch.
        if (loginType() == QVXFritzBoxLoginTypeChallenge)
            return login();
        return loginValid() ? VoidResult() : noSession(QStringLiteral("The box handed out no session."));
    case QVXFritzBoxLoginTypeChallenge:
        if (loginValid())
            return {};
        return loginWithChallenge();
    default:
        Log::error(tag, QStringLiteral("login wrong loginType: %1").arg(type));
        return noSession(QStringLiteral("The box's login type is unknown."));
    }
}

// Fetches a challenge, answers it with the response computed from the password and stores the
// session id the box returns. It always starts with a new detection, even if login() has just made
// one, so a first login on an undetected box reads the session page twice.
VoidResult QVXFritzBox::loginWithChallenge()
{
    detectLoginType(); // a fresh challenge
    // Detection may have found an open box, whose session is then already in place and needs no
    // password.
    if (loginType() != QVXFritzBoxLoginTypeChallenge)
        return loginValid() ? VoidResult() : noSession(QStringLiteral("The box handed out no session."));
    const QString currentChallenge = challenge();
    // Also reached if the detection failed, since it clears the old challenge before asking.
    if (currentChallenge.isEmpty()) {
        Log::error(tag, QStringLiteral("login the box handed out no challenge"));
        return noSession(QStringLiteral("The box handed out no challenge."));
    }
    const QString password = boxPassword();
    // The panel is brought up, but this attempt still fails: the password is not read again here.
    if (password.isEmpty()) {
        orderFrontPasswordPanel();
        return noSession(QStringLiteral("The box needs a password."));
    }
    const Result<URLRequest> request =
        boxURLRequestOfType(QVXFritzBoxRequestLoginResponse,
                            {{QVXFritzBoxResponseParameter, QVXFritzBoxLogin::responseForChallenge(currentChallenge, password)}});
    if (!request.ok())
        return request.error();
    const Result<QVXFritzBoxAnswer> answer = sendRequest(*request, encoding());
    if (!answer.ok())
        return answer.error();
    const std::optional<QString> sid =
        answer->text ? QVXFritzBoxLogin::sessionIdOfPage(*answer->text) : std::optional<QString>();
    if (!sid)
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnexpectedAnswer,
                        QStringLiteral("The box answered the login without a session id."));
    // Tested before the general form of the id, because this value means a refused password and
    // gets its own error, not the one for a malformed id.
    if (*sid == QVXFritzBoxLogin::noSession)
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired,
                        QStringLiteral("The box did not take the password."));
    if (!QVXFritzBoxLogin::isSessionId(*sid)) {
        Log::error(tag, QStringLiteral("login the box answered a malformed session id"));
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnexpectedAnswer,
                        QStringLiteral("The box answered the login with a malformed session id."));
    }
    const QDateTime now = Clock::current()->now();
    QMutexLocker lock(&m_mutex);
    // The box may have been replaced during the round trip; its session id must not be stored for
    // the new one.
    if (isStaleLocked())
        return boxChanged();
    m_state->session.sid = *sid;
    m_state->session.lastAccess = now;
    return {};
}

// Does nothing for the password type or without a valid session. If the box cannot be reached the
// session is forgotten on this side all the same, and the next request logs in again.
void QVXFritzBox::logout()
{
    QMutexLocker session(&sessionLock());
    const int type = loginType();
    if ((type != QVXFritzBoxLoginTypeOpen && type != QVXFritzBoxLoginTypeChallenge) || !loginValid())
        return;
    // Built before dropSession, because the command context copies the session id that is to be
    // ended.
    const Result<URLRequest> request = boxURLRequestOfType(QVXFritzBoxRequestLogout);
    if (request.ok())
        (void)sendRequest(*request, encoding());
    dropSession();
}
