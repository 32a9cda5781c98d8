/*
 * Turns the call monitor's records into something the user sees. A record enters through
 * connectionStateChanged, passes the filter and reaches present, which picks a notification or a
 * window and keeps that choice in m_shown under the connection id. A record that marks the call as
 * ended also starts a timer, and its firing takes the call out of the map unless the record has
 * changed meanwhile. An entry in m_shown is what makes a call count as shown, so closing a call
 * ends with erasing it.
 */
#include "Parlovo/App/QVXCallEventPresenter.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/CallEvents/QVXCallEventFilter.h"
#include "Parlovo/CallEvents/QVXCallNotifier.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindow.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindowController.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <tuple>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");

} // namespace

QVXCallEventPresenter::QVXCallEventPresenter(std::shared_ptr<QVXCallNotifier> notifier, QObject *parent)
    : QObject(parent), m_notifier(std::move(notifier))
{
}

QVXCallEventPresenter::~QVXCallEventPresenter()
{
    closeAll();
}

QStringList QVXCallEventPresenter::shownConnections() const
{
    QStringList ids;
    for (const auto &[id, shown] : m_shown)
        ids.append(id);
    return ids;
}

QVXFritzMonitorWindowController *QVXCallEventPresenter::windowController(const QString &connectionId) const
{
    const auto found = m_shown.find(connectionId);
    return found == m_shown.end() ? nullptr : found->second.controller;
}

void QVXCallEventPresenter::connectionStateChanged(const QVariantMap &connection)
{
    const QString connectionId = connection.value(QVXFritzMonitorConnectionIDKey).toString();
    const bool ended = isEndedConnection(connection.value(QVXFritzMonitorConnectionTypeKey).toInt());
    const bool shown = m_shown.count(connectionId) > 0;
    // A filtered call that was not shown leaves no entry behind. One already shown keeps its last
    // state on the screen until its end arrives.
    if (!QVXCallEventFilter::shouldShow(connection, *UserDefaults::standard())) {
        // What is on the screen must still go at the call's end.
        if (shown && ended)
            present(connectionId, connection);
        return;
    }
    present(connectionId, connection);
}

void QVXCallEventPresenter::present(const QString &connectionId, const QVariantMap &connection)
{
    const std::shared_ptr<UserDefaults> settings = UserDefaults::standard();
    auto found = m_shown.find(connectionId);
    // A call keeps the way it was first shown while that way is there.
    const bool wantsNotification = found != m_shown.end() ? found->second.way == Way::Notification
                                                          : settings->boolValue(QVXUseDesktopNotificationsKey);
    // A call first shown as a notification moves to a window when the server is gone at its next
    // record. A call first shown in a window stays there, even if the user has switched
    // notifications on since.
    const Way way = wantsNotification && m_notifier->isAvailable() ? Way::Notification : Way::Window;
    if (found != m_shown.end() && found->second.way != way)
        close(connectionId);
    bool first = false;
    // close() above may have erased the entry that found pointed to, so found is set anew here.
    // first is true for a new call and for one that has just changed its way.
    std::tie(found, first) = m_shown.try_emplace(connectionId);
    if (first) {
        Log::info(LogTag, QStringLiteral("call %1 shown %2").arg(connectionId, way == Way::Notification
                                                                           ? QStringLiteral("as a desktop notification")
                                                                           : QStringLiteral("in a window")));
    }
    Shown &shown = found->second;
    shown.way = way;
    // A further record cancels a close that is pending. If that record is an ended one too,
    // scheduleClose starts the full 10 s again.
    shown.closeTimer.reset();

    const bool ended = isEndedConnection(connection.value(QVXFritzMonitorConnectionTypeKey).toInt());
    if (way == Way::Notification) {
        m_notifier->show(connection);
    } else {
        if (!shown.controller)
            shown.controller = new QVXFritzMonitorWindowController(this);
        shown.controller->setConnection(connection);
        if (!ended && !settings->boolValue(QVXFritzMonitorNoFadingKey))
            shown.controller->setShouldFadeWindow(true);
    }
    if (ended)
        scheduleClose(connectionId, connection);
}

// Needs the entry that present has just made, as at() throws without one. The ended record is
// copied into the callback to be compared when the time is up.
void QVXCallEventPresenter::scheduleClose(const QString &connectionId, const QVariantMap &ended)
{
    Shown &shown = m_shown.at(connectionId);
    // Handed on: closing drops the timer, which must not happen inside its own callback.
    shown.closeTimer = Clock::current()->createTimer([this, connectionId, ended] {
        QMetaObject::invokeMethod(this, [this, connectionId, ended] { closeTimerFired(connectionId, ended); },
                                  Qt::QueuedConnection);
    });
    shown.closeTimer->start(CloseAfterEnd, false);
}

// The comparison covers the gap between the timer's firing and this queued call: a record that
// came in then has already replaced the window's record. A notification has no controller, so it
// skips the comparison.
void QVXCallEventPresenter::closeTimerFired(const QString &connectionId, const QVariantMap &ended)
{
    const auto found = m_shown.find(connectionId);
    if (found == m_shown.end())
        return;
    // A later report of the call (its lookup came in) that changed the record keeps the window.
    if (found->second.controller && found->second.controller->connection() != ended)
        return;
    if (found->second.way == Way::Notification) {
        // The server lets an ended call's notification expire by itself.
        m_notifier->forget(connectionId);
        m_shown.erase(found);
        return;
    }
    close(connectionId);
}

void QVXCallEventPresenter::close(const QString &connectionId)
{
    const auto found = m_shown.find(connectionId);
    if (found == m_shown.end())
        return;
    if (found->second.way == Way::Notification) {
        m_notifier->close(connectionId);
    } else if (QVXFritzMonitorWindowController *controller = found->second.controller) {
        controller->close();
        controller->deleteLater();
    }
    // Comes last because closeAll passes a reference to the key stored in this very entry, so
    // connectionId must not be read after it. Erasing also drops a timer still running.
    m_shown.erase(found);
}

void QVXCallEventPresenter::closeAll()
{
    // close erases the entry, so each round starts from the new beginning instead of advancing an
    // iterator that is no longer valid.
    while (!m_shown.empty())
        close(m_shown.begin()->first);
}
