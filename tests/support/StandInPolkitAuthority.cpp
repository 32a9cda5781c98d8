/*
 * Answers polkit authorization checks on a bus from a table that the test fills in. A call arrives
 * at the exported object on a separate thread, is reduced to a Check and goes to decide(), which
 * records it and picks an answer; the object then translates that into polkit's result. The table
 * and the recorded checks are shared with the test's thread under m_mutex, so answers may be
 * changed while the authority is running.
 */
#include "tests/support/StandInPolkitAuthority.h"

#include "Platform/Authorization/PolkitTypes.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QThread>
#include <QUuid>

// The object on the bus; QtDBus calls its slot on the authority's thread.
class StandInPolkitAuthorityObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PolicyKit1.Authority")

public:
    explicit StandInPolkitAuthorityObject(StandInPolkitAuthority &authority) : m_authority(authority) {}

public slots:
    Polkit::AuthorizationResult CheckAuthorization(const Polkit::Subject &subject, const QString &actionId,
                                                   const QMap<QString, QString> &, uint flags, const QString &)
    {
        StandInPolkitAuthority::Check check;
        check.action = actionId;
        check.subjectKind = subject.kind;
        // A detail the subject does not carry reads as 0 here. For the uid 0 would mean root, so a
        // missing one is stored as -1 instead.
        check.pid = subject.details.value(QStringLiteral("pid")).value<quint32>();
        check.startTime = subject.details.value(QStringLiteral("start-time")).value<quint64>();
        check.uid = subject.details.contains(QStringLiteral("uid")) ? subject.details.value(QStringLiteral("uid")).value<qint32>() : -1;
        check.interactionAllowed = (flags & Polkit::AllowUserInteraction) != 0;

        Polkit::AuthorizationResult result;
        switch (m_authority.decide(check)) {
        case StandInPolkitAuthority::Answer::Authorized:
            result.isAuthorized = true;
            break;
        // Leaves the result as it was constructed, with neither flag set here.
        case StandInPolkitAuthority::Answer::NotAuthorized:
            break;
        case StandInPolkitAuthority::Answer::Challenge:
            result.isChallenge = true;
            break;
        case StandInPolkitAuthority::Answer::Dismissed:
            // A dismissed prompt sets neither flag; only this detail tells it apart from a plain
            // refusal.
            result.details.insert(Polkit::DismissedDetail, QStringLiteral("true"));
            break;
        }
        return result;
    }

private:
    StandInPolkitAuthority &m_authority;
};

StandInPolkitAuthority::StandInPolkitAuthority(const QString &busAddress)
    : m_connectionName(QStringLiteral("stand-in-polkit-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_thread(std::make_unique<QThread>())
{
    // QtDBus must know how to marshal the subject and result types before it can export a slot
    // that uses them, so this precedes registerObject.
    Polkit::registerTypes();
    m_thread->start();
    m_object = new StandInPolkitAuthorityObject(*this);
    m_object->moveToThread(m_thread.get());
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // Evaluated left to right: the object is in place before the name appears on the bus, and
    // m_running is true only if all three steps succeed.
    m_running = bus.isConnected()
        && bus.registerObject(Polkit::AuthorityPath, m_object, QDBusConnection::ExportAllSlots)
        && bus.registerService(Polkit::ServiceName);
}

StandInPolkitAuthority::~StandInPolkitAuthority()
{
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(Polkit::ServiceName);
    bus.unregisterObject(Polkit::AuthorityPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    QMetaObject::invokeMethod(m_object, &QObject::deleteLater);
    m_thread->quit();
    m_thread->wait();
}

void StandInPolkitAuthority::answer(const QString &action, Answer withoutInteraction, Answer withInteraction)
{
    QMutexLocker lock(&m_mutex);
    // A second call for the same action replaces its earlier pair of answers.
    m_answers.insert(action, {withoutInteraction, withInteraction});
}

QList<StandInPolkitAuthority::Check> StandInPolkitAuthority::checks() const
{
    QMutexLocker lock(&m_mutex);
    return m_checks;
}

StandInPolkitAuthority::Answer StandInPolkitAuthority::decide(const Check &check)
{
    QMutexLocker lock(&m_mutex);
    // Recorded before the lookup, so checks for actions without an entry show up too.
    m_checks.append(check);
    const auto found = m_answers.constFind(check.action);
    if (found == m_answers.constEnd())
        return Answer::NotAuthorized;
    // With the pair Challenge and Authorized, a caller that forbids a prompt gets Challenge and
    // one that allows it gets Authorized.
    return check.interactionAllowed ? found->second : found->first;
}

#include "StandInPolkitAuthority.moc"
