/*
 * Keeps one CUPS printer queue for faxing in step with the box that was found.
 * enablePrinterQueueForBox takes the detection's answer, derives the host, asks lpstat what
 * exists, and then leaves the queue alone, creates it or updates it. Both changes end in
 * administer, which runs lpadmin and, after success, stores the date of the printer description
 * file. The next call compares that date, so a newly installed description leads to an update even
 * when the host is the same. Two flags of the object keep repeated calls from logging the same
 * error again.
 */
#include "Parlovo/PrinterQueue/QVXFaxPrinterQueue.h"

#include "Parlovo/PrinterQueue/QVXLpstatOutput.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/QVXTaskWrapper.h"
#include "Platform/UserDefaults.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "wexmurefax/FaxRecordText.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSysInfo>

#include <cups/cups.h>

namespace {

const QString LogTag = QStringLiteral("QVXFaxPrinterQueue");
// Milliseconds the connection to the scheduler may take before it counts as not running.
constexpr int SchedulerConnectMs = 5000;

// The host goes in exactly as deviceHost gives it; enablePrinterQueueForBox later compares that
// same text with what follows the scheme in lpstat's output.
QString deviceURI(const QString &host) { return QVXFaxPrinterScheme + host; }

QStringList option(const QString &nameAndValue) { return {QStringLiteral("-o"), nameAndValue}; }

// Last among lpadmin's arguments, so a call can be repeated without it.
QStringList policyOption() { return option(QStringLiteral("printer-op-policy=") + QVXFaxPrinterOperationPolicy); }

// The backend resumes a fax only when CUPS runs the failed job again.
QStringList errorPolicyOption() { return option(QStringLiteral("printer-error-policy=retry-job")); }

// Both sides of the date comparison pass through here: a file changed at 12:00:00.750 counts as
// 12:00:00 and so equals its stored date.
QDateTime toSeconds(const QDateTime &date)
{
    // Settings keep whole seconds.
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

// The object's options with the gaps filled in: an empty path or location, or missing settings, is
// replaced by the system's own in programs(). It is resolved once for each call of
// enablePrinterQueueForBox and handed on, so all steps of that call work with the same files and
// settings.
struct QVXFaxPrinterQueue::Programs
{
    QString lpstat;
    QString lpadmin;
    // The file given to lpadmin with "-P"; its modification date tells whether the queue is out of
    // date.
    QString printerDescription;
    std::shared_ptr<UserDefaults> defaults;
    // The text for lpadmin's "-L", by default the name of this computer.
    QString location;
};

QVXFaxPrinterQueue::QVXFaxPrinterQueue() = default;
QVXFaxPrinterQueue::QVXFaxPrinterQueue(Options options) : m_options(std::move(options)) {}

QVXFaxPrinterQueue::Programs QVXFaxPrinterQueue::programs() const
{
    Programs programs;
    programs.lpstat = m_options.lpstat.isEmpty() ? Paths::lpstatProgram() : m_options.lpstat;
    programs.lpadmin = m_options.lpadmin.isEmpty() ? Paths::lpadminProgram() : m_options.lpadmin;
    programs.printerDescription =
        m_options.printerDescription.isEmpty() ? Paths::printerDescriptionFile() : m_options.printerDescription;
    programs.defaults = m_options.defaults ? m_options.defaults : UserDefaults::standard();
    programs.location = m_options.location.isEmpty() ? QSysInfo::machineHostName() : m_options.location;
    return programs;
}

QString QVXFaxPrinterQueue::notInstalledProblem() { return Localized::string(QStringLiteral("FaxPrinterNotInstalled")); }
QString QVXFaxPrinterQueue::administratorProblem() { return Localized::string(QStringLiteral("FaxPrinterNeedsAdministrator")); }
QString QVXFaxPrinterQueue::notRunningProblem() { return Localized::string(QStringLiteral("PrintingSystemNotRunning")); }

// The pattern has to match the whole name: "fritz.box" passes, while "a/b", "a:1" or a name with a
// space does not. An accepted name therefore cannot add a path, port or query to the device URI.
bool QVXFaxPrinterQueue::isPlainHostName(const QString &name)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9.-]+")));
    return !name.isEmpty() && name.size() <= MostHostNameCharacters && plain.match(name).hasMatch();
}

// Prefers the name, falls back to the address when the name is missing or not plain, and gives
// nothing when the address cannot be read either.
std::optional<QString> QVXFaxPrinterQueue::deviceHost(const QVariantMap &answer)
{
    // The name comes from a reverse lookup: whoever answers for the address chooses it.
    const QString name = answer.value(QVXFritzBoxHostNameKey).toString();
    if (isPlainHostName(name))
        return name;
    const QHostAddress address(answer.value(QVXFritzBoxHostAddressKey).toString());
    if (address.isNull())
        return std::nullopt;
    // A URI needs brackets around an IPv6 address to tell its colons from a port: fd00::1 becomes
    // [fd00::1].
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return address.toString();
}

// Control characters are removed before the cut, so the limit counts only characters that are
// kept; the prefix comes on top of it.
QString QVXFaxPrinterQueue::queueDescription(const QString &boxType)
{
    // The type comes from the box's pages.
    return QStringLiteral("parlovo ") + FaxRecordText::withoutControlCharacters(boxType).left(MostBoxTypeCharacters);
}

QVXTaskResult QVXFaxPrinterQueue::lpstat(const Programs &programs, const QStringList &arguments) const
{
    QVXTaskWrapper::Options options;
    options.timeout = LpstatTimeout;
    options.stop = m_options.stop;
    return QVXTaskWrapper::run(programs.lpstat, arguments, options);
}

// Without a readable date the caller cannot show that the queue is current and updates it;
// administer then stores no date.
std::optional<QDateTime> QVXFaxPrinterQueue::descriptionDate(const Programs &programs) const
{
    const QFileInfo description(programs.printerDescription);
    const QDateTime modified = description.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return toSeconds(modified);
}

bool QVXFaxPrinterQueue::schedulerAnswers()
{
    // The scheduler lpstat and lpadmin talk to: CUPS_SERVER, else client.conf, read anew.
    cupsSetServer(nullptr);
    // Blocking, with a time limit and no cancel flag. Being able to connect is the whole test: no
    // request is sent, and the connection is closed at once.
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                SchedulerConnectMs, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

// Called after lpadmin has failed. When the scheduler can be reached, the failure is put down to
// missing rights; otherwise the printing system is reported as not running.
QString QVXFaxPrinterQueue::failureProblem() const { return schedulerAnswers() ? administratorProblem() : notRunningProblem(); }

// Compares the queue with the box's answer and makes at most one change. An outcome without a
// problem text and without a change covers a queue that is already right, an answer without a host
// and a stopped lpadmin, so callers cannot tell these apart.
QVXFaxPrinterQueueOutcome QVXFaxPrinterQueue::enablePrinterQueueForBox(const QVariantMap &answer)
{
    const Programs found = programs();
    if (!QFileInfo(found.printerDescription).isFile()) {
        // Logged once until the file has been found again, which resets the flag below; the
        // problem is still returned on each call.
        if (!std::exchange(m_toldNotInstalled, true))
            Log::error(LogTag, QStringLiteral("the fax printer's description %1 is not installed: no fax printer queue")
                                   .arg(found.printerDescription));
        return {QVXFaxPrinterQueueOutcome::Action::None, notInstalledProblem()};
    }
    m_toldNotInstalled = false;
    const std::optional<QString> host = deviceHost(answer);
    if (!host) {
        Log::error(LogTag, QStringLiteral("the box's answer names no host: the fax printer queue is left as it is"));
        return {};
    }

    const QVXTaskResult listed = lpstat(found, {QStringLiteral("-a")});
    if (!listed.succeeded()) {
        // lpstat also fails when there is no queue at all.
        if (!schedulerAnswers())
            return {QVXFaxPrinterQueueOutcome::Action::None, notRunningProblem()};
        return create(found, *host, answer.value(QVXFritzBoxTypeKey).toString());
    }
    // The name found here, not the constant, goes to the device query and to update().
    const std::optional<QString> queue = QVXLpstatOutput::listedQueue(listed.standardOutput, QVXFaxPrinterQueueName);
    if (!queue)
        return create(found, *host, answer.value(QVXFritzBoxTypeKey).toString());

    // A failed query or a device with another scheme leaves no current host. That never equals the
    // wanted one, so the queue is updated.
    const QVXTaskResult device = lpstat(found, {QStringLiteral("-v"), *queue});
    const std::optional<QString> current =
        device.succeeded() ? QVXLpstatOutput::deviceAfterScheme(device.standardOutput, QVXFaxPrinterScheme) : std::nullopt;
    if (current == *host) {
        const std::optional<QDateTime> date = descriptionDate(found);
        const QDateTime stored = found.defaults->value(QVXPPDModificationDateKey).toDateTime();
        // Current only if both dates are known and equal to the second. When no date was ever
        // stored, the queue is updated once and the date is saved then.
        if (date && stored.isValid() && toSeconds(stored) == *date)
            return {};
    }
    return update(found, *queue, *host);
}

// Describes the new queue in full. The description, the location and the sharing setting are
// passed here only, not by update().
QVXFaxPrinterQueueOutcome QVXFaxPrinterQueue::create(const Programs &programs, const QString &host, const QString &boxType)
{
    // "-E" after "-p": enabled and accepting jobs. A shared fax queue would let
    // every computer on the network send faxes at the user's cost.
    const QStringList arguments = QStringList{QStringLiteral("-p"), QVXFaxPrinterQueueName,
                                              QStringLiteral("-D"), queueDescription(boxType),
                                              QStringLiteral("-P"), programs.printerDescription,
                                              QStringLiteral("-E"),
                                              QStringLiteral("-v"), deviceURI(host),
                                              QStringLiteral("-L"), programs.location}
        + errorPolicyOption() + option(QStringLiteral("printer-is-shared=false"));
    return administer(programs, QVXFaxPrinterQueueOutcome::Action::Created, arguments,
                      QStringLiteral("the fax printer queue %1 was created for %2").arg(QVXFaxPrinterQueueName, deviceURI(host)));
}

// Passes just what can become outdated, plus the error policy. lpadmin leaves the attributes it is
// not given, so a location or description the user has changed stays.
QVXFaxPrinterQueueOutcome QVXFaxPrinterQueue::update(const Programs &programs, const QString &queue, const QString &host)
{
    const QStringList arguments = QStringList{QStringLiteral("-p"), queue,
                                              QStringLiteral("-P"), programs.printerDescription,
                                              QStringLiteral("-v"), deviceURI(host)}
        + errorPolicyOption();
    return administer(programs, QVXFaxPrinterQueueOutcome::Action::Updated, arguments,
                      QStringLiteral("the fax printer queue %1 was updated for %2").arg(queue, deviceURI(host)));
}

// Runs lpadmin for create and update and turns its result into the outcome. The text in done is
// logged only when lpadmin succeeded.
QVXFaxPrinterQueueOutcome QVXFaxPrinterQueue::administer(const Programs &programs, QVXFaxPrinterQueueOutcome::Action action,
                                                         const QStringList &arguments, const QString &done)
{
    QVXTaskWrapper::Options options;
    options.timeout = LpadminTimeout;
    options.stop = m_options.stop;
    // The first try includes the operation policy. Only if the error output names that policy is
    // the same call repeated without it, so a printing system lacking the policy still gets its
    // queue.
    QVXTaskResult result = QVXTaskWrapper::run(programs.lpadmin, arguments + policyOption(), options);
    // The scheduler names the policy it does not know, in any language.
    if (!result.succeeded() && QString::fromUtf8(result.standardError).contains(QVXFaxPrinterOperationPolicy)) {
        // Only the message is limited to once for this object; the second run of lpadmin happens
        // each time the policy is refused.
        if (!std::exchange(m_toldPolicyUnknown, true))
            Log::error(LogTag, QStringLiteral("the printing system does not know the operation policy %1: fax jobs run "
                                              "under its default policy, which takes the user's name on trust")
                                   .arg(QVXFaxPrinterOperationPolicy));
        result = QVXTaskWrapper::run(programs.lpadmin, arguments, options);
    }
    // Tested before the failure branch, because a requested stop is no error: nothing is logged,
    // no problem is reported and the stored date stays as it was.
    if (result.stopped)
        return {};
    if (!result.succeeded()) {
        // A program that never started has neither a timeout nor output, so that case gives its
        // own reason; after a timeout the limit is named instead of the output's last line.
        const QString why = result.started ? (result.timedOut ? QStringLiteral("it did not end within %1 s").arg(LpadminTimeout.count())
                                                              : QVXTaskWrapper::lastLine(result.standardError))
                                           : result.whyNotStarted;
        // The reason can be text printed by another program, so it is escaped before it goes into
        // the log.
        Log::error(LogTag, QStringLiteral("the fax printer queue was not changed: %1").arg(Log::escaped(why)));
        return {QVXFaxPrinterQueueOutcome::Action::None, failureProblem()};
    }
    Log::info(LogTag, done);
    // Stored only after success: a failed update leaves the old date, and the next call finds the
    // difference again and retries.
    if (const std::optional<QDateTime> date = descriptionDate(programs))
        programs.defaults->setValue(QVXPPDModificationDateKey, *date);
    return {action, QString()};
}
