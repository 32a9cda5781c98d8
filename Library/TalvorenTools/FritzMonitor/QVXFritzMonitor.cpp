/*
 * Keeps a connection to a Fritz!Box call monitor going and turns the events it sends into reports.
 * connectNow() resolves the host on a pool thread, hostResolved() opens the stream, and its bytes
 * pass through the line buffer to processLine(), which updates the connection table, may start a
 * number lookup and calls report(). A lookup result comes back through LookupReceiver, which
 * merges it and queues a second report to the main thread. Lost or failed connections end in
 * scheduleReconnect(). m_running gates reports and reconnections, while m_connectAttempt tells the
 * current resolution from an outdated one.
 */
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"

#include "Library/TalvorenTools/FritzMonitor/FritzMonitorErrors.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorStream.h"
#include "Library/TalvorenTools/FritzMonitor/QVXHostAdditions.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/DistributedNotificationCenter.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

// Receives the lookup results on the lookup threads: merges them into their
// record under the table's lock and hands the repeat report to the main
// thread. Outlives the monitor safely: it holds the table, not the monitor.
class QVXFritzMonitor::LookupReceiver final : public QVXPhoneNumberLookupDelegate
{
public:
    LookupReceiver(std::shared_ptr<QVXFritzMonitorConnections> connections, QVXFritzMonitor *monitor)
        : m_connections(std::move(connections)), m_monitor(monitor)
    {
    }

    void numberLookupFoundResult(const std::optional<QVariantMap> &result, const std::shared_ptr<void> &context) override
    {
        const auto record = std::static_pointer_cast<QVXFritzMonitorConnectionRecord>(context);
        QCoreApplication *application = QCoreApplication::instance();
        // The merge answers nothing when the record already has its lookup outcome, so a second
        // result for one call brings no further report.
        if (!m_connections->mergeLookupResult(record, result) || !application)
            return;
        // The repeat shows the call as it stands when it is reported: a line
        // handled meanwhile must not be followed by an older state of its call.
        const QPointer<QVXFritzMonitor> monitor = m_monitor;
        // The application object is the context because it lives on the main thread and outlasts
        // the monitor, which may be gone by the time this runs.
        QMetaObject::invokeMethod(
            application, [monitor, connections = m_connections, record] {
                if (monitor)
                    monitor->report(connections->repeatReport(record));
            },
            Qt::QueuedConnection);
    }

private:
    const std::shared_ptr<QVXFritzMonitorConnections> m_connections;
    const QPointer<QVXFritzMonitor> m_monitor;
};

// What the pool thread hands to hostResolved(): error is filled only when address stays empty, and
// addressesAndNames only when it is set.
struct QVXFritzMonitor::HostResolution
{
    QString hostName;
    std::optional<QHostAddress> address;
    QVXError error;
    QStringList addressesAndNames;
};

namespace {

QString defaultBoxHost()
{
    const QString name = NetworkTargets::standardBoxHostName();
    if (!name.isEmpty())
        return name;
    const QHostAddress factory = NetworkTargets::factoryAddress();
    return factory.isNull() ? QString() : factory.toString();
}

void logNoHost()
{
    Log::tagged(QVXFritzMonitorLogTag, QStringLiteral("Fritz!Box not found at default name and address!"));
}

bool onMainThread()
{
    // Without an application object there is no main thread to hand work to, so the caller counts
    // as being on it and stopMonitoring() acts directly.
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// The report for other programs: without the picture and the address-book people.
QVariantMap distributedCopy(QVariantMap connection)
{
    connection.remove(QVXPhoneNumberLookupImageDataKey);
    connection.remove(QVXPhoneNumberLookupAddressBookMatchesArrayKey);
    return connection;
}

} // namespace

std::unique_ptr<QVXFritzMonitor> QVXFritzMonitor::fritzMonitorWithHost(const QString &host,
                                                                       std::shared_ptr<QVXTelephoneNumbering> numbering)
{
    if (!numbering)
        return nullptr;
    // The default is only checked here, not stored: m_boxHost stays empty, and connectNow() looks
    // the default up afresh at each connection.
    if (host.isEmpty() && defaultBoxHost().isEmpty()) {
        logNoHost();
        return nullptr;
    }
    return std::unique_ptr<QVXFritzMonitor>(new QVXFritzMonitor(host, std::move(numbering)));
}

std::unique_ptr<QVXFritzMonitor> QVXFritzMonitor::fritzMonitorWithTelephoneNumbering(
    std::shared_ptr<QVXTelephoneNumbering> numbering)
{
    return fritzMonitorWithHost(QString(), std::move(numbering));
}

QVXFritzMonitor::QVXFritzMonitor(QString host, std::shared_ptr<QVXTelephoneNumbering> numbering)
    : m_boxHost(std::move(host))
    , m_numbering(std::move(numbering))
    , m_connections(std::make_shared<QVXFritzMonitorConnections>())
{
    m_lookupReceiver = std::make_shared<LookupReceiver>(m_connections, this);
    // This must happen on the constructing thread, since Qt lets an object be moved only from the
    // thread it lives in. From then on, calls queued to it run on the main thread.
    if (QCoreApplication *application = QCoreApplication::instance())
        moveToThread(application->thread());
    m_wakeSubscription = NotificationCenter::defaultCenter().addObserver(
        QVXWorkspaceDidWakeNotification, nullptr, [this](const Notification &) {
            // Runs woke() at once when the notification arrives on the monitor's own thread and
            // queues it there otherwise, as the timers must not be touched from elsewhere.
            QMetaObject::invokeMethod(this, [this] { woke(); }, Qt::AutoConnection);
        });
}

QVXFritzMonitor::~QVXFritzMonitor()
{
    // The observer and the reset and retry timers hold a bare this, so they are shut off before
    // the members they use go away.
    m_wakeSubscription.cancel();
    m_running = false;
    m_resetTimer.reset();
    m_retryTimer.reset();
    m_dropTimers.clear();
    delete m_stream;
}

void QVXFritzMonitor::setTelephoneNumbering(std::shared_ptr<QVXTelephoneNumbering> numbering)
{
    m_numbering = std::move(numbering);
}

void QVXFritzMonitor::startMonitoring()
{
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

void QVXFritzMonitor::start()
{
    m_running = true;
    if (!m_resetTimer)
        m_resetTimer = Clock::current()->createTimer([this] { resetTimerFired(); });
    // A second start() reuses the timer, but still drops the present stream and connects again
    // through connectNow().
    m_resetTimer->start(ResetInterval, true);
    connectNow();
}

void QVXFritzMonitor::stopMonitoring()
{
    // Cleared at once, even off the main thread, so that report(), streamBytes() and
    // hostResolved() stop acting before the queued part has run.
    m_running = false;
    const auto stop = [this] {
        // If this was queued behind an earlier start(), that start has set the flag again, so it
        // is cleared here too.
        m_running = false;
        if (m_resetTimer)
            m_resetTimer->stop();
        if (m_retryTimer)
            m_retryTimer->stop();
        for (const auto &timer : m_dropTimers)
            timer->stop();
        // Outdates a resolution still under way: hostResolved() compares the numbers and ignores
        // its result, even if the monitor has been started again meanwhile.
        ++m_connectAttempt;
        m_resolving = false;
        dropStream();
        m_lineBuffer.clear();
        // updateStatus() takes a missing reset timer to mean stopped. Were the timer kept, the
        // status would become an error instead of not open.
        m_resetTimer.reset();
        updateStatus();
    };
    if (onMainThread())
        stop();
    else
        QMetaObject::invokeMethod(this, stop, Qt::QueuedConnection);
}

std::optional<std::chrono::milliseconds> QVXFritzMonitor::pendingRetryDelay() const
{
    if (!m_retryTimer || !m_retryTimer->isActive())
        return std::nullopt;
    return m_pendingRetryDelay;
}

void QVXFritzMonitor::connectNow()
{
    if (!m_running)
        return;
    // A reset or wake may come while a retry is pending; without this stop the retry would soon
    // tear down the connection begun here.
    if (m_retryTimer)
        m_retryTimer->stop();
    dropStream();
    m_lineBuffer.clear();
    const QString host = m_boxHost.isEmpty() ? defaultBoxHost() : m_boxHost;
    // No retry is scheduled in this case; the next attempt comes with the reset timer, which a
    // wake can bring forward.
    if (host.isEmpty()) {
        logNoHost();
        Log::info(QVXFritzMonitorLogTag, QStringLiteral("FritzMonitor: no host to monitor! (%1)").arg(m_boxHost));
        updateStatus();
        return;
    }
    // Name resolution may block for seconds: not on the main thread.
    m_resolving = true;
    updateStatus();
    // Only the latest resolution counts: if attempt 4 is still resolving when attempt 5 begins,
    // the result of 4 is ignored in hostResolved().
    const quint64 attempt = ++m_connectAttempt;
    const QPointer<QVXFritzMonitor> self(this);
    QThreadPool::globalInstance()->start([self, host, attempt] {
        HostResolution resolution;
        resolution.hostName = host;
        const Result<QHostAddress> address = NetworkTargets::resolveFirst(host);
        if (address.ok()) {
            resolution.address = *address;
            // The first address is the one connected to. The full list only feeds the host
            // addresses in the records, and when it cannot be had, the first address stands in for
            // it.
            const Result<QList<QHostAddress>> all = NetworkTargets::resolve(host);
            resolution.addressesAndNames = QVXHostAdditions::addressesAndNames(host, all.valueOr({*address}));
        } else {
            resolution.error = address.error();
        }
        if (QCoreApplication *application = QCoreApplication::instance()) {
            // self is tested on the main thread, where the monitor is also deleted, so it cannot
            // vanish between the test and the call.
            QMetaObject::invokeMethod(
                application, [self, attempt, resolution] {
                    if (self)
                        self->hostResolved(attempt, resolution);
                },
                Qt::QueuedConnection);
        }
    });
}

void QVXFritzMonitor::hostResolved(quint64 attempt, const HostResolution &resolution)
{
    if (attempt != m_connectAttempt || !m_running)
        return;
    m_resolving = false;
    if (!resolution.address) {
        Log::error(QVXFritzMonitorLogTag,
                   QStringLiteral("connect: no input stream (%1)").arg(resolution.error.localizedDescription()));
        // A host that does not resolve counts toward the same limit as stream errors and waits
        // with the same growing pause.
        countError(resolution.error);
        scheduleReconnect();
        return;
    }
    // Set before the stream opens, because processLine() passes it to apply() for the records of
    // new calls.
    m_hostAddresses = resolution.addressesAndNames;
    Log::info(QVXFritzMonitorLogTag, QStringLiteral("connect: monitoring host %1/%2")
                                         .arg(resolution.hostName, resolution.address->toString()));
    m_stream = new QVXFritzMonitorStream(this);
    connect(m_stream, &QVXFritzMonitorStream::opened, this, &QVXFritzMonitor::streamOpened);
    connect(m_stream, &QVXFritzMonitorStream::bytesAvailable, this, &QVXFritzMonitor::streamBytes);
    connect(m_stream, &QVXFritzMonitorStream::endEncountered, this, &QVXFritzMonitor::streamEnded);
    connect(m_stream, &QVXFritzMonitorStream::errorOccurred, this, &QVXFritzMonitor::streamFailed);
    m_stream->open(*resolution.address, NetworkTargets::port(NetworkTargets::Port::CallMonitor));
    updateStatus();
}

void QVXFritzMonitor::streamOpened()
{
    // Opening clears the error count but not the retry pause, which depends on how long the
    // connection lasts from m_openedAt on.
    m_errorCounter = 0;
    m_openedAt = Clock::current()->now();
    updateStatus();
    Log::info(QVXFritzMonitorLogTag, QStringLiteral("connected to the call monitor of %1").arg(m_boxHost));
}

void QVXFritzMonitor::streamBytes(const QByteArray &bytes)
{
    // The lines carry the callers' numbers: only when debugging.
    Log::debug(QVXFritzMonitorLogTag, QStringLiteral("Fritz!Monitor: %1").arg(QString::fromUtf8(bytes)));
    const FritzMonitorLineBuffer::Lines lines = m_lineBuffer.append(bytes);
    if (lines.dropped > 0) {
        Log::error(QVXFritzMonitorLogTag, QStringLiteral("%1 line(s) longer than %2 bytes dropped")
                                              .arg(lines.dropped)
                                              .arg(FritzMonitorLineBuffer::DefaultLimit));
    }
    for (const QByteArray &line : lines.complete) {
        // A delegate may stop the monitor while a line is being reported; the lines left from the
        // same chunk are then not processed.
        if (!m_running)
            return;
        processLine(line);
    }
}

void QVXFritzMonitor::streamEnded()
{
    Log::info(QVXFritzMonitorLogTag, QStringLiteral("the box closed the call-monitor connection"));
    // An end by the box is not counted as an error, yet it waits with the same growing pause.
    scheduleReconnect();
}

void QVXFritzMonitor::streamFailed(const QVXError &error)
{
    Log::error(QVXFritzMonitorLogTag, QStringLiteral("error %1").arg(error.toString()));
    countError(error);
    scheduleReconnect();
}

void QVXFritzMonitor::countError(const QVXError &error)
{
    // The test is for equality, so a run of failures is presented once, at the tenth, and not
    // again until an opened stream has reset the count. The call is queued so that the delegate is
    // reached only after the caller has scheduled its reconnection.
    if (++m_errorCounter == ErrorsBeforePresenting)
        QMetaObject::invokeMethod(this, [this, error] { presentError(error); }, Qt::QueuedConnection);
}

void QVXFritzMonitor::scheduleReconnect()
{
    dropStream();
    m_lineBuffer.clear();
    const QDateTime now = Clock::current()->now();
    // A connection that lasted 60 s resets the pause; one lost after 59 s keeps the grown one.
    // m_openedAt is cleared afterwards, so that a later attempt that never opens is not measured
    // against this opening.
    if (m_openedAt.isValid() && m_openedAt.secsTo(now) >= StableConnection.count())
        m_nextRetryDelay = FirstRetryDelay;
    m_openedAt = QDateTime();
    if (!m_running) {
        updateStatus();
        return;
    }
    if (!m_retryTimer)
        m_retryTimer = Clock::current()->createTimer([this] { connectNow(); });
    // The pause in force is kept apart because m_nextRetryDelay is at once doubled for the attempt
    // after it. Repeated failures wait 1, 2, 4, 8, 16, 32 and then 60 s, as 64 is cut to the
    // longest pause.
    m_pendingRetryDelay = m_nextRetryDelay;
    m_retryTimer->start(m_pendingRetryDelay, false);
    m_nextRetryDelay = std::min<std::chrono::milliseconds>(m_nextRetryDelay * 2, LongestRetryDelay);
    updateStatus();
}

void QVXFritzMonitor::dropStream()
{
    if (!m_stream)
        return;
    // m_stream is emptied first, so code reached from close() no longer finds the stream.
    // Disconnecting before closing keeps a deliberate close from being taken for a lost connection
    // and scheduling a retry.
    QVXFritzMonitorStream *stream = std::exchange(m_stream, nullptr);
    stream->disconnect(this);
    stream->close();
    // Possibly inside one of its own signals.
    stream->deleteLater();
}

void QVXFritzMonitor::resetTimerFired()
{
    // Only a DISCONNECT schedules the removal of a record, so calls whose end was missed, for
    // instance during a reconnection, would otherwise stay in the table.
    m_connections->dropStale(Clock::current()->now(), UnendedCallLifetime);
    connectNow();
}

void QVXFritzMonitor::woke()
{
    // Moves the reset timer forward instead of connecting directly, so a wake takes the same path
    // as the regular reset. After a stop there is no timer and nothing happens.
    if (m_running && m_resetTimer)
        m_resetTimer->fireIn(WakeDelay);
}

// apply() calls this while holding the table's lock, so nothing here may call a method of
// m_connections: they take the same lock and would deadlock.
QString QVXFritzMonitor::lookupNumberFor(const QString &remoteNumber) const
{
    const QString keypad = QVXTelephoneNumberingString::vanityNumber(remoteNumber);
    if (!m_numbering)
        return keypad;
    return QVXTelephoneNumberingString::telephoneNumberByRemovingLinePrefixes(keypad, m_numbering->linePrefixes());
}

void QVXFritzMonitor::processLine(const QByteArray &line)
{
    const auto parsed = FritzMonitorEvent::parse(line);
    // A line that cannot be used is at most logged; the connection stays open and the next line is
    // handled as usual.
    if (const auto *problem = std::get_if<FritzMonitorEvent::Problem>(&parsed)) {
        switch (problem->kind) {
        case FritzMonitorEvent::Problem::Kind::Empty:
            break;
        case FritzMonitorEvent::Problem::Kind::UnknownType:
            Log::info(QVXFritzMonitorLogTag, problem->text);
            break;
        case FritzMonitorEvent::Problem::Kind::TooFewFields:
        case FritzMonitorEvent::Problem::Kind::UndecodableText:
            Log::error(QVXFritzMonitorLogTag, problem->text);
            break;
        }
        return;
    }
    // Only a connection that stayed up starts the pauses anew (scheduleReconnect):
    // a box that writes one line and closes must not be asked again every second.
    const auto &event = std::get<FritzMonitorEvent>(parsed);
    const std::optional<QVXFritzMonitorConnections::Change> change = m_connections->apply(
        event, m_hostAddresses, Clock::current()->now(),
        [this](const QString &remoteNumber) { return lookupNumberFor(remoteNumber); });
    if (!change)
        return;
    if (change->ended)
        scheduleDrop(event.connectionId);
    // The record itself is the lookup's context, so a late result reaches its own call even if a
    // newer one has taken the connection ID. The repeat report is queued to this thread and
    // therefore follows the report made below.
    if (!change->lookupNumber.isEmpty() && m_numbering) {
        QVXTelephoneNumberingLookup::startLookupForNumber(m_numbering, change->lookupNumber, m_lookupReceiver,
                                                          change->record);
    }
    report(change->report);
}

void QVXFritzMonitor::scheduleDrop(const QString &connectionId)
{
    // Finished timers are cleared out here rather than in their own callback, where a timer would
    // destroy itself while running.
    std::erase_if(m_dropTimers, [](const std::unique_ptr<ClockTimer> &timer) { return !timer->isActive(); });
    // Held weakly so that a waiting timer does not keep the table alive after the monitor has
    // gone.
    const std::weak_ptr<QVXFritzMonitorConnections> connections = m_connections;
    auto timer = Clock::current()->createTimer([connections, connectionId] {
        if (const auto alive = connections.lock())
            alive->dropEnded(connectionId);
    });
    timer->start(EndedCallLifetime, false);
    m_dropTimers.push_back(std::move(timer));
}

void QVXFritzMonitor::report(const QVariantMap &connection)
{
    // Catches queued repeat reports too: one still waiting when the monitor stops goes no further.
    if (!m_running)
        return;
    if (m_delegate)
        m_delegate->connectionStateChanged(*this, connection);
    else
        Log::info(QVXFritzMonitorLogTag, QStringLiteral("no delegate to notify"));
    NotificationCenter::defaultCenter().post(QVXFritzMonitorConnectionStateChangedNotification, this, connection);
    const VoidResult posted = DistributedNotificationCenter::defaultCenter().post(
        QVXFritzMonitorConnectionStateChangedNotification, QString(), distributedCopy(connection));
    if (!posted.ok())
        Log::error(QVXFritzMonitorLogTag, QStringLiteral("distributed notification: %1").arg(posted.error().toString()));
    if (m_callScripts)
        m_callScripts->runScriptsForConnection(connection);
}

void QVXFritzMonitor::presentError(const QVXError &error)
{
    const QVXError presented = FritzMonitorErrors::errorToPresent(error);
    if (presented.domain() != QVXFritzMonitorErrorDomain)
        Log::error(QVXFritzMonitorLogTag, QStringLiteral("error handed to app unchanged: %1").arg(error.toString()));
    if (m_delegate)
        m_delegate->presentError(*this, presented);
}

bool QVXFritzMonitor::attemptRecoveryFromError(const QVXError &error, int optionIndex)
{
    Log::error(QVXFritzMonitorLogTag,
               QStringLiteral("attemptRecoveryFromError: index %1 error %2").arg(optionIndex).arg(error.toString()));
    // Other errors have no choices here and count as not handled.
    if (!error.is(QVXFritzMonitorErrorDomain, QVXFritzMonitorConnectionFailedError))
        return false;
    switch (optionIndex) {
    case QVXFritzMonitorRecoveryRestartMonitor:
        // Handled only if there is a delegate and it reports success.
        return m_delegate && m_delegate->enableCapiSupport(*this);
    case QVXFritzMonitorRecoverySwitchOffMonitor: {
        const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
        defaults->setValue(QVXCallMonitorErrored, true);
        defaults->setValue(QVXEnableCallMonitor, false);
        return true;
    }
    case QVXFritzMonitorRecoveryIgnore:
        return true;
    default:
        return false;
    }
}

void QVXFritzMonitor::updateStatus()
{
    // The order decides: an existing stream speaks for itself, a resolution under way counts as
    // opening, and a reset timer with neither means waiting to reconnect. monitorStatus() reads
    // only the stored value, so this must run after each change to these three.
    int status = QVXFritzMonitorStatusNotOpen;
    if (m_stream)
        status = m_stream->status();
    else if (m_resolving)
        status = QVXFritzMonitorStatusOpening;
    else if (m_resetTimer)
        status = QVXFritzMonitorStatusError;
    m_status = status;
}
