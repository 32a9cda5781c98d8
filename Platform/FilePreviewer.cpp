/*
 * Asks a preview service on the session bus to show or close files, and tracks whether the service
 * has an owner and whether a preview counts as open. The constructor sets the first availability;
 * the bus watcher then reports owner changes to setAvailable. showFile and close do nothing while
 * the service is absent, otherwise they send through call and update m_open without waiting for
 * the answer.
 */
#include "Platform/FilePreviewer.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QUrl>

namespace {

const QString LogTag = QStringLiteral("FilePreviewer");

} // namespace

FilePreviewer &FilePreviewer::shared()
{
    static FilePreviewer *previewer = [] {
        auto *made = new FilePreviewer; // lives as long as the process
        if (QCoreApplication *application = QCoreApplication::instance())
            made->setParent(application);
        return made;
    }();
    return *previewer;
}

FilePreviewer::FilePreviewer()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::info(LogTag, QStringLiteral("no session bus (%1): files are not previewed").arg(bus.lastError().message()));
        return;
    }
    // Watching starts before the question below, so an owner change in between still arrives as a
    // signal. An empty new owner means the name was given up.
    auto *watcher = new QDBusServiceWatcher(serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { setAvailable(!newOwner.isEmpty()); });
    // One question to the bus itself, never to the previewer.
    m_available = bus.interface()->isServiceRegistered(serviceName);
}

void FilePreviewer::setAvailable(bool available)
{
    // Cleared ahead of the equality test: without an owner there is no preview left to close.
    if (!available)
        m_open = false;
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

void FilePreviewer::showFile(const QString &path, quint64 parentWindow, bool closeIfShown)
{
    if (!m_available || path.isEmpty())
        return;
    call(QStringLiteral("ShowFile"),
         {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), qint32(parentWindow), closeIfShown});
    m_open = !(closeIfShown && m_open);
}

void FilePreviewer::close()
{
    if (!m_available || !m_open)
        return;
    m_open = false;
    call(QStringLiteral("Close"), {});
}

void FilePreviewer::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, method);
    message.setArguments(arguments);
    // Otherwise the bus could launch the service for this message; now a call without an owner
    // ends as an error in the handler below.
    message.setAutoStartService(false);
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *watcher) {
        // Deleted later because the watcher is still emitting its signal here.
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (!reply.isError())
            return;
        Log::error(LogTag, QStringLiteral("the previewer refused %1: %2").arg(method, reply.error().message()));
        // Takes back what showFile assumed when it sent the call.
        if (method == QStringLiteral("ShowFile"))
            m_open = false;
    });
}
