/*
 * Keeps the login state of the web interface: sessions by id, challenges waiting for a response,
 * and clients by address. A session comes from openSession(), either directly or after
 * issueChallenge() and a right answerResponse(); old firmware uses checkPassword() and then
 * clientLoggedIn(). Sessions and password logins age by their last use, and a successful check
 * renews them. One non-recursive mutex guards this state, so no method may call another locking
 * one while it holds the lock.
 */
#include "tests/fakebox/web/WebSessions.h"

#include "Platform/Clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// A box keeps a few challenges open; older ones lapse.
constexpr int openChallenges = 8;

// bounded(16) gives 0 to 15, an index into the digits. The global generator may be used from
// several threads, so no lock is needed for it.
QString randomHex(int digits)
{
    QString text;
    for (int i = 0; i < digits; ++i)
        text.append(QLatin1Char("0123456789abcdef"[QRandomGenerator::global()->bounded(16)]));
    return text;
}

QDateTime now()
{
    return Clock::current()->now();
}

} // namespace

WebSessions::WebSessions(WebLoginKind kind, QString password, std::chrono::seconds lifetime)
    : m_kind(kind), m_password(std::move(password)), m_lifetime(lifetime)
{
}

WebLoginKind WebSessions::kind() const
{
    QMutexLocker lock(&m_mutex);
    return m_kind;
}

// Sessions, challenges and logins made under the former kind stay as they are.
void WebSessions::setKind(WebLoginKind kind)
{
    QMutexLocker lock(&m_mutex);
    m_kind = kind;
}

QString WebSessions::password() const
{
    QMutexLocker lock(&m_mutex);
    return m_password;
}

// Clients already logged in stay so, while a challenge still open is checked against the new
// password.
void WebSessions::setPassword(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_password = password;
}

// The limit is exclusive: with a lifetime of 600 s, a use 599.999 s ago is fresh and one 600 s ago
// is not. A last use later than `when` gives a negative difference and counts as fresh.
bool WebSessions::isFresh(const QDateTime &lastUse, const QDateTime &when) const
{
    return lastUse.msecsTo(when) < std::chrono::milliseconds(m_lifetime).count();
}

bool WebSessions::useSession(const QString &sid)
{
    const QDateTime when = now();
    QMutexLocker lock(&m_mutex);
    const auto session = m_sessions.find(sid);
    if (session == m_sessions.end())
        return false;
    if (!isFresh(*session, when)) {
        // Erasing the stale entry keeps a clock that is set back later from reviving it.
        m_sessions.erase(session);
        return false;
    }
    *session = when;
    return true;
}

QString WebSessions::openSession()
{
    const QDateTime when = now();
    QMutexLocker lock(&m_mutex);
    QString sid;
    do {
        // An id already in the map is drawn again, because insert() would overwrite that entry and
        // two clients would share a session.
        sid = randomHex(16);
    } while (sid == QLatin1String("0000000000000000") || m_sessions.contains(sid));
    m_sessions.insert(sid, when);
    return sid;
}

void WebSessions::closeSession(const QString &sid)
{
    QMutexLocker lock(&m_mutex);
    m_sessions.remove(sid);
}

QString WebSessions::issueChallenge()
{
    QMutexLocker lock(&m_mutex);
    const QString challenge = randomHex(8);
    m_challenges.append(challenge);
    // The oldest goes first: the ninth challenge pushes out the first, whose response is then
    // refused.
    while (m_challenges.size() > openChallenges)
        m_challenges.removeFirst();
    ++m_challengesIssued;
    return challenge;
}

std::optional<QString> WebSessions::answerResponse(const QString &response)
{
    const qsizetype dash = response.indexOf(u'-');
    // Covers both a missing dash (-1) and an empty challenge (0).
    if (dash <= 0)
        return std::nullopt;
    const QString challenge = response.left(dash);
    QString password;
    {
        // The lock has to end with this block, since openSession() below takes the same mutex.
        QMutexLocker lock(&m_mutex);
        // Removed before the digest is checked, so a wrong response uses the challenge up, and a
        // right one cannot be sent twice.
        if (!m_challenges.removeOne(challenge))
            return std::nullopt;
        password = m_password;
    }
    if (response != expectedResponse(challenge, password))
        return std::nullopt;
    return openSession();
}

bool WebSessions::checkPassword(const QHostAddress &client, const QString &password)
{
    const QDateTime when = now();
    QMutexLocker lock(&m_mutex);
    if (password != m_password)
        return false;
    // A new login from the same address replaces the time of the earlier one.
    m_passwordLogins.insert(client.toString(), when);
    return true;
}

bool WebSessions::clientLoggedIn(const QHostAddress &client)
{
    const QDateTime when = now();
    QMutexLocker lock(&m_mutex);
    // Without a password each client passes, and no entry is made for it.
    if (m_password.isEmpty())
        return true;
    const auto login = m_passwordLogins.find(client.toString());
    if (login == m_passwordLogins.end() || !isFresh(*login, when))
        return false;
    *login = when;
    return true;
}

// The kind, the password and the count of issued challenges survive.
void WebSessions::forgetAll()
{
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
    m_challenges.clear();
    m_passwordLogins.clear();
}

// Just looks: stale sessions are left out but not erased, and fresh ones are not renewed.
QStringList WebSessions::activeSessions() const
{
    const QDateTime when = now();
    QMutexLocker lock(&m_mutex);
    QStringList active;
    for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
        if (isFresh(session.value(), when))
            active.append(session.key());
    }
    return active;
}

int WebSessions::challengesIssued() const
{
    QMutexLocker lock(&m_mutex);
    return m_challengesIssued;
}

QString WebSessions::expectedResponse(const QString &challenge, const QString &password)
{
    QByteArray bytes;
    const QString text = challenge + QLatin1Char('-') + password;
    for (const QChar c : text) {
        // Each unit goes in low byte first: "a" gives 61 00, and "€" (U+20AC) becomes "." and
        // gives 2E 00. A character made of two UTF-16 units counts as two dots.
        const char16_t unit = c.unicode() > 0xff ? u'.' : c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return challenge + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
