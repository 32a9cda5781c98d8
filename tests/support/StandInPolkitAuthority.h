#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

class QThread;
class StandInPolkitAuthorityObject;

// polkit's authority for a test: owns org.freedesktop.PolicyKit1 on the bus at
// `busAddress` (the test's system bus, TestDesktopSession::systemBus()) and
// answers CheckAuthorization from the test's table, on a thread of its own, so
// code under test may block on any thread of the test process while it asks.
// Records every check with its subject. Actions not in the table are refused.
class StandInPolkitAuthority
{
public:
    enum class Answer {
        Authorized,
        NotAuthorized,
        Challenge, // not authorized, obtainable with a prompt
        Dismissed, // a prompt was shown and dismissed
    };

    struct Check
    {
        QString action;
        QString subjectKind;
        quint32 pid = 0;
        quint64 startTime = 0;
        qint32 uid = -1;
        bool interactionAllowed = false;
    };

    explicit StandInPolkitAuthority(const QString &busAddress);
    ~StandInPolkitAuthority();
    StandInPolkitAuthority(const StandInPolkitAuthority &) = delete;
    StandInPolkitAuthority &operator=(const StandInPolkitAuthority &) = delete;

    bool isRunning() const { return m_running; }

    // The answers for `action`, when the caller does not allow a prompt and when it does.
    void answer(const QString &action, Answer withoutInteraction, Answer withInteraction);
    // Granted with or without a prompt.
    void grant(const QString &action) { answer(action, Answer::Authorized, Answer::Authorized); }

    QList<Check> checks() const;

    // Called on the authority's thread.
    Answer decide(const Check &check);

private:
    mutable QMutex m_mutex;
    QHash<QString, QPair<Answer, Answer>> m_answers;
    QList<Check> m_checks;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    StandInPolkitAuthorityObject *m_object = nullptr;
    bool m_running = false;
};
