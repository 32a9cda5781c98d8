/*
 * Finds the box on the network and publishes three results: whether it answers the remote-CAPI
 * probe, its type, and a problem text. Each run works on a worker thread, one at a time, and goes
 * from the configured host to an address, then to the probe, and on to the call monitor or a
 * temporary box model when the probe brings no usable answer. Delegate calls that concern the
 * monitor are passed to the main thread. A run gives way when the stored host changes at its
 * checkpoints, and stop() ends waiting runs before it joins their threads.
 */
#include "Parlovo/Detection/QVXBoxDetection.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxApplicationTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxChecks.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxServiceCodes.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/Ping/SimplePing.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Detection/QVXBoxDetectionDelegate.h"
#include "Platform/Clock.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"

#include <QHostAddress>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");

QString hostSetting()
{
    return UserDefaults::standard()->stringValue(QVXFritzHostNameKey);
}

void storeHost(const QString &host)
{
    if (const VoidResult stored = UserDefaults::standard()->setValue(QVXFritzHostNameKey, host); !stored.ok())
        Log::error(LogTag, stored.error().localizedDescription());
}

bool sameHost(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString ipAddressNotValid() { return Localized::string(QStringLiteral("IP address not valid!")); }
QString ipAddressNotValidOrMonitoringOff() { return Localized::string(QStringLiteral("IP address not valid or monitoring off!")); }
QString faxSupportNotEnabled() { return Localized::string(QStringLiteral("Fax support not enabled in box!")); }

// The answering box's type: the one the application's box model read, when the
// answer comes from that box; else a throw-away model's analysis. The probe
// blocks for it, so detection would wait for a whole analysis of a box it knows.
class KnownBoxTypeAnalysis final : public QVXFritzBoxTypeAnalysis
{
public:
    explicit KnownBoxTypeAnalysis(std::shared_ptr<QVXFritzBox> box)
        : m_box(std::move(box)),
          // A box that answered the probe is there: a short discovery finds its TR-064.
          m_analysis(makeApplicationTypeAnalysis({std::chrono::milliseconds(1000), 2}))
    {
    }

    std::optional<QString> boxTypeStringForHostName(QString &host, int &port) override
    {
        // The known type is used only if the answer's address is among those the model's host
        // resolves to. A `host` that is no address literal parses to a null address, matches none
        // of them and takes the full analysis.
        if (m_box && !m_box->isAnalysisDue() && !m_box->boxTypeString().isEmpty()) {
            const Result<QList<QHostAddress>> addresses = NetworkTargets::resolve(m_box->boxHTTPHostName());
            const QHostAddress answer(host);
            if (addresses.ok() && std::any_of(addresses->begin(), addresses->end(),
                                              [&](const QHostAddress &address) { return address.isEqual(answer); }))
                return m_box->boxTypeString();
        }
        return m_analysis->boxTypeStringForHostName(host, port);
    }

private:
    const std::shared_ptr<QVXFritzBox> m_box;
    const std::unique_ptr<QVXFritzBoxTypeAnalysis> m_analysis;
};

} // namespace

// Where detection found the box: the names it goes by and its addresses.
struct QVXBoxDetection::Host
{
    QStringList names;
    QList<QHostAddress> addresses;

    bool isResolved() const { return !addresses.isEmpty(); }

    // The given name comes first in `names` and the reverse-lookup name, if there is one, last. A
    // name that does not resolve stays in `names` while `addresses` remains empty, which is what
    // isResolved() tests.
    static Host resolving(const QString &name)
    {
        Host host;
        if (name.isEmpty())
            return host;
        host.names.append(name);
        if (const Result<QList<QHostAddress>> resolved = NetworkTargets::resolve(name); resolved.ok())
            host.addresses = *resolved;
        if (host.isResolved()) {
            if (const Result<QString> reverse = NetworkTargets::reverseLookup(host.addresses.first()); reverse.ok())
                host.names.append(*reverse);
        }
        return host;
    }
};

QVXBoxDetection::QVXBoxDetection(QVXBoxDetectionDelegate &delegate, QObject *parent)
    : QVXBoxDetection(delegate, Options{}, parent)
{
}

QVXBoxDetection::QVXBoxDetection(QVXBoxDetectionDelegate &delegate, Options options, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_probe(std::move(options.probe))
{
    // The default probe makes a new analysis for each call, so it works with the box model the
    // delegate has at that moment.
    if (!m_probe) {
        m_probe = [this](const QString &host, const std::atomic<bool> &stop) {
            KnownBoxTypeAnalysis analysis(m_delegate.fritzBox());
            return QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(host, analysis, &stop);
        };
    }
}

QVXBoxDetection::~QVXBoxDetection()
{
    // The workers use this object's members, so they have to be joined before those are destroyed.
    stop();
}

// --- Results

bool QVXBoxDetection::capiSupportDetected() const
{
    QMutexLocker lock(&m_resultsMutex);
    return m_results.capiSupportDetected;
}

QString QVXBoxDetection::boxTypeString() const
{
    QMutexLocker lock(&m_resultsMutex);
    return m_results.boxTypeString;
}

QString QVXBoxDetection::boxProblemString() const
{
    QMutexLocker lock(&m_resultsMutex);
    return m_results.boxProblemString;
}

void QVXBoxDetection::setBoxTypeString(const QString &type)
{
    Results changed = results();
    changed.boxTypeString = type;
    setResults(changed);
}

void QVXBoxDetection::resetResults()
{
    // The state while a run is under way: support is presumed, and both strings are null, not
    // empty.
    setResults(true, QString(), QString());
}

QVXBoxDetection::Results QVXBoxDetection::results() const
{
    QMutexLocker lock(&m_resultsMutex);
    return m_results;
}

void QVXBoxDetection::setResults(const Results &results)
{
    // Null and empty differ here: no type known yet, against a run that found none.
    const auto differs = [](const QString &a, const QString &b) { return a != b || a.isNull() != b.isNull(); };
    // The old values are taken out under the lock, and the signals follow after its release, so a
    // directly connected slot can call the getters without blocking on the same mutex. A type
    // going from null to "" is signalled although QString's == calls the two equal.
    Results before;
    {
        QMutexLocker lock(&m_resultsMutex);
        before = m_results;
        m_results = results;
    }
    if (before.capiSupportDetected != results.capiSupportDetected)
        emit capiSupportDetectedChanged(results.capiSupportDetected);
    if (differs(before.boxTypeString, results.boxTypeString))
        emit boxTypeStringChanged(results.boxTypeString);
    if (differs(before.boxProblemString, results.boxProblemString))
        emit boxProblemStringChanged(results.boxProblemString);
}

// --- Threads

void QVXBoxDetection::detectBox()
{
    startThread("detection", [this] { run(); });
}

void QVXBoxDetection::enableCapiSupport()
{
    startThread("switching on", [this] { switchOn(); });
}

void QVXBoxDetection::startThread(const char *what, std::function<void()> body)
{
    // Held from the m_stopping check until the worker is in the list, so stop() either prevents a
    // thread or finds it there to join.
    std::lock_guard lock(m_workersMutex);
    if (m_stopping) {
        Log::info(LogTag, QStringLiteral("no %1 while quitting").arg(QLatin1String(what)));
        return;
    }
    // Finished threads are joined here so that they do not pile up. The join is short, because
    // `done` is set as the thread's last step.
    for (auto worker = m_workers.begin(); worker != m_workers.end();) {
        if (*worker->done) {
            worker->thread.join();
            worker = m_workers.erase(worker);
        } else {
            ++worker;
        }
    }
    // Shared between the thread and its list entry, as the entry may be moved within the vector
    // while the thread runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(Worker{std::thread([body = std::move(body), done] {
                                   body();
                                   *done = true;
                               }),
                               done});
}

void QVXBoxDetection::stop()
{
    {
        // The order matters. First no new worker may start, then m_stop ends sleeps and the ping,
        // and closing m_mainThread releases workers that wait for the main thread, which may be
        // the very thread that joins them below.
        std::lock_guard lock(m_workersMutex);
        m_stopping = true;
    }
    m_stop = true;
    m_mainThread.close();
    // The workers are swapped out and joined without the mutex: a worker in switchOn() may still
    // call detectBox(), which needs that mutex to learn that it must not start. A second stop()
    // finds an empty list.
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_workersMutex);
        workers.swap(m_workers);
    }
    for (Worker &worker : workers)
        worker.thread.join();
}

bool QVXBoxDetection::isIdle() const
{
    std::lock_guard lock(m_workersMutex);
    return std::all_of(m_workers.begin(), m_workers.end(), [](const Worker &worker) { return bool(*worker.done); });
}

bool QVXBoxDetection::sleep(std::chrono::milliseconds duration) const
{
    return Clock::current()->sleepUnlessStopped(duration, m_stop);
}

// --- A detection run

void QVXBoxDetection::run()
{
    // Runs queue up here instead of overlapping. The flag is checked after the wait, since stop()
    // may have come while an earlier run held the lock.
    std::lock_guard lock(m_detectLock);
    if (!m_stop)
        runLocked();
}

void QVXBoxDetection::runLocked()
{
    // Read before the reset, so that a probe that could not run can put these results back.
    const Results before = results();
    resetResults();

    const QString host = hostSetting();
    Log::info(LogTag, QStringLiteral("detecting the box at %1").arg(host.isEmpty() ? QStringLiteral("(no host)") : host));
    Host target = Host::resolving(host);
    // The search is for an empty setting or a standard name that does not resolve. Any other name
    // that fails to resolve skips it and ends below as an invalid address.
    if (host.isEmpty() || (sameHost(host, NetworkTargets::standardBoxHostName()) && !target.isResolved())) {
        const std::optional<Host> found = findHost(host);
        if (!found) {
            // A stopped ping ends up here as well; it must not be reported as an invalid address.
            if (!m_stop)
                setResults(false, QStringLiteral(""), ipAddressNotValid());
            return;
        }
        // False means that another host was stored, so this run ends without results of its own.
        // An unresolved find is not settled and falls through to the branch that drops the
        // monitor.
        if (found->isResolved() && !settledOnHost(*found, host))
            return;
        target = *found;
    }
    // A new host was stored meanwhile: the run its change started decides.
    if (!sameHost(hostSetting(), host) || m_stop)
        return;

    if (!target.isResolved()) {
        onMainThread([this] { m_delegate.dropMonitor(); });
        setResults(false, QStringLiteral(""), ipAddressNotValid());
        return;
    }
    // The monitor and the probe go to the host as configured when it resolves by
    // itself, else to the address detection found it at.
    const QString reachable = Host::resolving(host).isResolved() ? host : target.addresses.first().toString();
    bool withMonitor = false;
    // After a call monitor error none is installed; `withMonitor` stays false, and a probe without
    // answers then leads to askTemporaryBox().
    if (!UserDefaults::standard()->boolValue(QVXCallMonitorErrored)) {
        // The lambda writes a local variable by reference, so the call has to be over before the
        // run goes on. When it could not be made, the run ends.
        if (!onMainThread([&] { withMonitor = m_delegate.installMonitorForHost(reachable); }))
            return;
    }
    probeAndDecide(target, host, reachable, withMonitor, before);
}

std::optional<QVXBoxDetection::Host> QVXBoxDetection::findHost(const QString &host)
{
    const QString standardName = NetworkTargets::standardBoxHostName();
    // For a host that is set, the caller has already tried the standard name in vain, so only an
    // empty setting tries it here.
    if (host.isEmpty()) {
        if (Host named = Host::resolving(standardName); named.isResolved())
            return named;
    }

    const QHostAddress factory = NetworkTargets::factoryAddress();
    // Nothing is returned when the factory address stays silent. If it answers but has no reverse
    // name, the result is a Host without addresses, which the caller treats as unresolved.
    const Result<int> answered = SimplePing(factory.toString(), 1, int(PingTimeout.count()), &m_stop);
    if (!answered.ok() || *answered == 0) {
        Log::info(LogTag, QStringLiteral("no box at the default name %1 or the default address %2")
                              .arg(standardName, factory.toString()));
        return std::nullopt;
    }
    const Result<QString> name = NetworkTargets::reverseLookup(factory);
    if (!name.ok()) {
        Log::error(LogTag, QStringLiteral("Fritz!Box not found at default name and address!"));
        return Host();
    }
    Host found;
    found.names.append(*name);
    found.addresses.append(factory);
    return found;
}

bool QVXBoxDetection::settledOnHost(const Host &found, const QString &host)
{
    const QString standardName = NetworkTargets::standardBoxHostName();
    const bool standard = std::any_of(found.names.begin(), found.names.end(),
                                      [&](const QString &name) { return sameHost(name, standardName); });
    // True lets the run continue, and that needs the setting to hold the standard name already. An
    // empty setting with a box at the standard name stores that name and returns false.
    if (standard) {
        if (sameHost(host, standardName))
            return true;
        storeHost(standardName);
        return false;
    }
    // Found only by its address: the name it goes by there, unless that says nothing.
    const QString name = found.names.value(found.names.size() - 1);
    // For example, a box known as "mybox" at its address is stored as "mybox", while "localhost"
    // or an empty name stores the address itself.
    storeHost(name.isEmpty() || sameHost(name, QStringLiteral("localhost")) ? found.addresses.first().toString() : name);
    return false;
}

void QVXBoxDetection::probeAndDecide(const Host &target, const QString &host, const QString &reachable, bool withMonitor,
                                     const Results &before)
{
    // Decides in order: a probe that could not run restores the earlier results, an answer from
    // the target settles the run as supported, and no such answer leaves the verdict to the
    // monitor or a temporary model.
    const Result<QVariantList> probed = probeWithRetries(reachable);
    if (m_stop)
        return;
    if (!probed.ok()) {
        Log::error(LogTag, QStringLiteral("the remote-CAPI probe could not run (%1); the results of the run before stay")
                               .arg(probed.error().localizedDescription()));
        setResults(before);
        return;
    }
    // Only the target's own answers count, and of those the first one decides.
    const QVariantList answers = answersFromHost(*probed, target);
    if (!answers.isEmpty()) {
        const QVariantMap answer = answers.first().toMap();
        const QString type = answer.value(QVXFritzBoxTypeKey).toString();
        // Published before the printer queue is set up, so type and support are known meanwhile. A
        // null string means the queue raised no problem; anything else, even an empty string, is
        // stored as the problem text.
        setResults(true, type, QString());
        if (const QString queueProblem = m_delegate.enablePrinterQueueForBox(answer); !queueProblem.isNull())
            setResults(true, type, queueProblem);
        // The box answered at the configured host: the model stays on that host,
        // which the firmware notification is compared with.
        if (const std::shared_ptr<QVXFritzBox> box = m_delegate.fritzBox(); box && box->boxHTTPHostName() != host)
            box->setBoxHTTPHostName(host);
        return;
    }
    if (withMonitor)
        waitForMonitor(host);
    else
        askTemporaryBox(host, reachable);
}

Result<QVariantList> QVXBoxDetection::probeWithRetries(const QString &host)
{
    // Only the "impossible" error is tried again; success or another error returns at once. The
    // check comes after the probe, so there are at most MostProbeRetries + 1 probes with
    // MostProbeRetries pauses between them. A pause cut short returns the last error.
    for (int retry = 0;; ++retry) {
        Result<QVariantList> probed = m_probe(host, m_stop);
        if (probed.ok() || !probed.error().is(QVXFritzBoxCapiProbeErrorDomain, QVXFritzBoxCapiProbeErrorImpossible)
            || retry == MostProbeRetries)
            return probed;
        Log::info(LogTag, QStringLiteral("the remote-CAPI probe's port is in use; trying again in %1 s")
                              .arg(ProbeRetryDelay.count()));
        if (!sleep(ProbeRetryDelay))
            return probed;
    }
}

QVariantList QVXBoxDetection::answersFromHost(const QVariantList &answers, const Host &host) const
{
    QVariantList fromHost;
    for (const QVariant &answer : answers) {
        const QHostAddress sender(answer.toMap().value(QVXFritzBoxHostAddressKey).toString());
        // QHostAddress::isEqual() is tolerant by default: an IPv4 address also matches its
        // IPv4-mapped IPv6 form, which a strict comparison would reject.
        const bool known = std::any_of(host.addresses.begin(), host.addresses.end(),
                                       [&](const QHostAddress &address) { return address.isEqual(sender); });
        if (known)
            fromHost.append(answer);
        else
            Log::info(LogTag, QStringLiteral("a remote-CAPI answer from %1 is not one of %2's: not taken")
                                  .arg(sender.toString(), host.names.value(0)));
    }
    return fromHost;
}

void QVXBoxDetection::waitForMonitor(const QString &host)
{
    Log::info(LogTag, QStringLiteral("no remote CAPI at %1; waiting for its call monitor").arg(host));
    int status = -1;
    // Polls while the monitor is not open or still opening, with at most MostMonitorWaits pauses
    // and one status query more than that. A stop or a changed host setting leaves without
    // touching the results.
    for (int waits = 0;; ++waits) {
        if (!onMainThread([&] { status = m_delegate.monitorStatus(); }))
            return;
        if ((status != QVXFritzMonitorStatusNotOpen && status != QVXFritzMonitorStatusOpening) || waits == MostMonitorWaits)
            break;
        if (!sleep(MonitorWait) || !sameHost(hostSetting(), host))
            return;
    }
    // A working monitor proves that the box is there, so only fax support is lacking. A monitor
    // still opening when the waits run out counts as not answering.
    const bool answersMonitor = status == QVXFritzMonitorStatusOpen || status == QVXFritzMonitorStatusReading
        || status == QVXFritzMonitorStatusWriting;
    setResults(false, QStringLiteral(""), answersMonitor ? faxSupportNotEnabled() : ipAddressNotValidOrMonitoringOff());
}

void QVXBoxDetection::askTemporaryBox(const QString &host, const QString &reachable)
{
    // The check runs on a model made just for it, reached at `reachable`. The application's model
    // is given the host as configured, and only once the box has answered.
    const std::shared_ptr<QVXFritzBox> temporary = QVXFritzBox::create();
    temporary->invalidate();
    temporary->setThrowAway(true);
    temporary->setBoxHTTPHostName(reachable);
    if (!QVXFritzBoxChecks::boxAnswering(*temporary)) {
        setResults(false, QStringLiteral(""), ipAddressNotValid());
        return;
    }
    setResults(false, QStringLiteral(""), faxSupportNotEnabled());
    if (const std::shared_ptr<QVXFritzBox> box = m_delegate.fritzBox(); box && box->boxHTTPHostName() != host)
        box->setBoxHTTPHostName(host);
}

// --- Switching on

void QVXBoxDetection::switchOn()
{
    resetResults();
    Log::info(LogTag, QStringLiteral("switching the box's call monitor and remote CAPI on"));
    std::shared_ptr<QVXFritzBox> box = m_delegate.fritzBox();
    if (!box) {
        box = QVXFritzBox::create();
        box->invalidate();
        box->setBoxHTTPHostName(hostSetting());
    }
    box->setAllowUI(true);
    // With the password missing no code is dialled, only a beep is requested; the detection at the
    // end follows all the same.
    if (QVXFritzBoxChecks::isPasswordMissing(*box)) {
        m_mainThread.post([this] { m_delegate.beep(); });
    } else {
        using Switch = VoidResult (*)(QVXFritzBox &, bool);
        // Each function is switched off and then on, the monitor before the CAPI. A step that
        // fails is logged and the next one is still tried, while a stop ends the sequence between
        // two steps.
        const std::pair<Switch, bool> steps[] = {
            {QVXFritzBoxServiceCodes::enableMonitor, false},
            {QVXFritzBoxServiceCodes::enableMonitor, true},
            {QVXFritzBoxServiceCodes::enableCAPI, false},
            {QVXFritzBoxServiceCodes::enableCAPI, true},
        };
        for (const auto &[step, on] : steps) {
            if (m_stop)
                return;
            if (const VoidResult switched = step(*box, on); !switched.ok())
                Log::error(LogTag, QStringLiteral("a service code was not dialled: %1").arg(switched.error().localizedDescription()));
        }
    }
    // The detection gets a thread of its own, so this worker can finish. If the pause is
    // interrupted by a stop, none is started.
    if (sleep(DetectionAfterSwitchingOn))
        detectBox();
}
