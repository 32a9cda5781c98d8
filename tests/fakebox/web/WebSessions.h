#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>

// How the box's web interface lets a client in, by firmware generation.
enum class WebLoginKind {
    Password,  // old firmware: no session page; the password comes with the commands
    Open,      // the session page hands out a session to anyone (no password set)
    Challenge, // the session page hands out a challenge; the MD5 response buys a session
};

// The box's side of the login: the sessions it handed out with their last use,
// the challenges it is waiting for a response to, and (old firmware) the
// clients that sent the right password lately. Time is Clock::current(), so a
// test's manual clock ages the box's sessions too. Safe from any thread.
class WebSessions
{
public:
    WebSessions(WebLoginKind kind, QString password, std::chrono::seconds lifetime);

    WebLoginKind kind() const;
    void setKind(WebLoginKind kind);
    QString password() const;
    void setPassword(const QString &password);

    // A session id this box handed out and that was used less than the lifetime
    // ago; a valid one counts as used now.
    bool useSession(const QString &sid);
    // A new session (16 hexadecimal digits, never all zeros).
    QString openSession();
    void closeSession(const QString &sid);

    // A fresh challenge (eight hexadecimal digits) the box waits for a response to.
    QString issueChallenge();
    // "challenge-digest": a challenge this box issued (each is good for one try)
    // and the digest of challenge and password. A new session, or nothing.
    std::optional<QString> answerResponse(const QString &response);

    // Old firmware: the client sent a password with a command.
    bool checkPassword(const QHostAddress &client, const QString &password);
    // Old firmware: the client sent the right password less than the lifetime ago.
    bool clientLoggedIn(const QHostAddress &client);

    // What a reboot does: every session, challenge and login is gone.
    void forgetAll();
    // The sessions that are still valid.
    QStringList activeSessions() const;
    int challengesIssued() const;

    // What the box expects for a challenge: the digest over UTF-16LE text,
    // characters above U+00FF counted as ".".
    static QString expectedResponse(const QString &challenge, const QString &password);

private:
    bool isFresh(const QDateTime &lastUse, const QDateTime &now) const;

    mutable QMutex m_mutex;
    WebLoginKind m_kind;
    QString m_password;
    std::chrono::seconds m_lifetime;
    QMap<QString, QDateTime> m_sessions;
    QStringList m_challenges;
    int m_challengesIssued = 0;
    QMap<QString, QDateTime> m_passwordLogins; // client address -> last use
};
