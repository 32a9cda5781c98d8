/*
 * Keeps one desktop notification per call in step with its events, although the server's id for it
 * arrives only after sending. show() sends an event at once or, while an earlier one is on its
 * way, holds it back; sent() stores the id and then settles what was asked meanwhile. m_calls
 * holds this state per connection, and closes that cannot be matched yet wait in
 * m_closedWhileSending.
 */
#include "Parlovo/CallEvents/QVXCallNotifier.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"

#include <QCoreApplication>

#include <algorithm>

QVXCallNotifier::QVXCallNotifier(std::shared_ptr<DesktopNotifications> notifications, QString desktopEntry, QObject *parent)
    : QObject(parent), m_notifications(std::move(notifications)), m_desktopEntry(std::move(desktopEntry))
{
    connect(m_notifications.get(), &DesktopNotifications::closed, this, [this](uint id, uint) { closed(id); });
}

bool QVXCallNotifier::isAvailable() const
{
    return m_notifications->isRunning();
}

QString QVXCallNotifier::summary(const QVariantMap &connection)
{
    return connection.value(QVXFritzMonitorHeaderLabelKey).toString();
}

QString QVXCallNotifier::body(const QVariantMap &connection, bool markup)
{
    QString text = connection.value(QVXFritzMonitorRemoteInfoKey).toString();
    if (const QString additional = connection.value(QVXFritzMonitorAdditionalRemoteInfoKey).toString(); !additional.isEmpty())
        text += u'\n' + additional;
    text += QStringLiteral("\n%1 %2").arg(connection.value(QVXFritzMonitorLocalLabelKey).toString(),
                                          connection.value(QVXFritzMonitorLocalNumberKey).toString());
    // The ampersand must be replaced first: done last, it would turn a fresh "&lt;" into
    // "&amp;lt;".
    if (!markup)
        return text;
    // Names come from directories and address books: on a markup server they must not become markup.
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

void QVXCallNotifier::show(const QVariantMap &connection)
{
    const QString connectionId = connection.value(QVXFritzMonitorConnectionIDKey).toString();
    // Makes the entry for a new call, so isShowing() is true from here on, before the server has
    // answered.
    Call &call = m_calls[connectionId];
    // A second message sent before the first id is known could not name the one to replace and
    // would appear beside it. Only the newest event is held: if B and C come while A is on its
    // way, C overwrites B and is sent after A.
    if (call.sending) {
        call.next = connection;
        return;
    }
    send(connectionId, connection);
}

void QVXCallNotifier::send(const QString &connectionId, const QVariantMap &connection)
{
    Call &call = m_calls[connectionId];
    call.sending = true;
    const bool ended = isEndedConnection(connection.value(QVXFritzMonitorConnectionTypeKey).toInt());
    DesktopNotifications::Message message;
    message.summary = summary(connection);
    message.body = body(connection, m_notifications->capabilities().contains(DesktopNotifications::BodyMarkupCapability));
    message.image = QImage::fromData(connection.value(QVXPhoneNumberLookupImageDataKey).toByteArray());
    message.desktopEntry = m_desktopEntry;
    message.expireTimeout = ended ? DesktopNotifications::ServerDefaultTimeout : DesktopNotifications::NeverExpires;
    // Still 0 for the call's first message, which asks the server for a new notification; later
    // the known id makes it replace the one shown.
    message.replacesId = call.id;
    // The callback carries the connection id and not a reference to the entry, because other calls
    // may be added to or removed from the hash before the answer comes.
    m_notifications->notify(QCoreApplication::applicationName(), message,
                            [this, connectionId](uint id) { sent(connectionId, id); });
}

void QVXCallNotifier::sent(const QString &connectionId, uint id)
{
    const auto found = m_calls.find(connectionId);
    if (found == m_calls.end())
        return;
    found->sending = false;
    if (id != 0)
        found->id = id;
    const bool closedAlready = id != 0 && m_closedWhileSending.remove(id);
    // With no answer outstanding, no remembered id can be matched any more; clearing the set keeps
    // it from growing with ids that belong to no call.
    if (std::none_of(m_calls.cbegin(), m_calls.cend(), [](const Call &call) { return call.sending; }))
        m_closedWhileSending.clear();
    if (closedAlready) {
        // Gone before we knew its id: a later event of the call makes a new one.
        found->id = 0;
        if (std::optional<QVariantMap> next = std::exchange(found->next, std::nullopt); next && !found->closeWhenSent)
            send(connectionId, *next);
        else
            m_calls.erase(found);
        return;
    }
    if (found->closeWhenSent) {
        m_notifications->close(found->id);
        m_calls.erase(found);
        return;
    }
    if (std::optional<QVariantMap> next = std::exchange(found->next, std::nullopt))
        send(connectionId, *next);
}

void QVXCallNotifier::close(const QString &connectionId)
{
    const auto found = m_calls.find(connectionId);
    if (found == m_calls.end())
        return;
    // The event held back is dropped, and the close itself is left to sent(), which learns the id
    // to close.
    if (found->sending) {
        found->next.reset();
        found->closeWhenSent = true;
        return;
    }
    m_notifications->close(found->id);
    m_calls.erase(found);
}

void QVXCallNotifier::forget(const QString &connectionId)
{
    const auto found = m_calls.find(connectionId);
    // An entry whose message is on its way stays, since sent() needs it to store the id and send
    // the next event.
    if (found != m_calls.end() && !found->sending && !found->next)
        m_calls.erase(found);
}

void QVXCallNotifier::closed(uint id)
{
    bool sending = false;
    for (auto call = m_calls.begin(); call != m_calls.end(); ++call) {
        // An entry being sent must not be erased here. Say notification 7 is shown and its update
        // is on its way when the user closes it: 7 goes into m_closedWhileSending, sent() finds it
        // there, and a waiting event then starts a new notification with id 0.
        if (call->id == id && !call->sending && !call->next) {
            m_calls.erase(call);
            return;
        }
        sending = sending || call->sending;
    }
    if (sending)
        m_closedWhileSending.insert(id);
}
