/*
 * Carries one fax job from its checked request to the backend's exit code. FaxJob::run goes
 * through prepareCall, preparePages and sendCopies in that order, and the first that yields an
 * exit code ends the job; the archive is written after that, whatever the code. The resume store
 * is the shared state between attempts: it holds the copy to start with, the pages of it already
 * sent and the name of the archived copy. The transmitter is handed that store for each call, so
 * its contents are read again after the call.
 */
#include "wexmurefax/FaxJob.h"

#include "Platform/Clock.h"
#include "wexmurefax/CapiControllerSelection.h"
#include "wexmurefax/FaxArchive.h"
#include "wexmurefax/FaxRecordText.h"
#include "wexmurefax/FaxTransmitter.h"
#include "wexmurefax/JobCancellation.h"
#include "wexmurefax/JobWorkFolder.h"
#include "wexmurefax/StatusLines.h"

#include <QFileInfo>

#include <cups/backend.h>

namespace {

// The pause between copies is slept in slices of this length, so a cancel is noticed after about
// 100 ms and not after the full ten seconds.
constexpr std::chrono::milliseconds PauseStep{100};
constexpr qsizetype StationIdentifierBytes = 21;
constexpr qsizetype MaxHostBytes = 128;

// Statuses the fax call has already explained in its own lines.
bool toldByTheCall(int status)
{
    // A status left out here gets an extra NOTICE with its number in sendCopies, except
    // FaxCallClearedNormal, which is treated separately there.
    switch (status) {
    case FaxCallFatalCapiError:
    case FaxCallTerminatedUnspecified:
    case FaxCallRejected:
    case FaxCallNoAnswer:
    case FaxCallNoUserResponding:
    case FaxCallUserBusy:
    case FaxCallClearedOtherCause:
    case FaxCallB3Connected:
    case FaxCallLineActive:
    case FaxCallDialling:
        return true;
    default:
        return false;
    }
}

} // namespace

// The log and the store are built from m_request.job and not from the parameter, which has been
// moved from by then; m_request must therefore stay declared before them. The transmitter and the
// folder are kept by reference and must outlive the job. The archive file starts as the raw job
// data, so a job that ends before its pages are made still has something to archive.
FaxJob::FaxJob(FaxJobRequest request, FaxTransmitter &transmitter, const JobWorkFolder &folder)
    : m_request(std::move(request)),
      m_transmitter(transmitter),
      m_folder(folder),
      m_log(m_request.job),
      m_store(m_request.job),
      m_pages(folder.path(), [] { return JobCancellation::isCancelled(); }),
      m_archiveFile(folder.jobData())
{
}

int FaxJob::run()
{
    // Read first: a sent job's entry is gone by the time it is archived.
    const QString earlierCopy = m_store.archivedCopy();
    // An empty optional means "go on"; a value is the exit code and skips the later steps. The
    // lambda lets all of these early ends meet in the cleanup and archiving below.
    const int code = [this] {
        if (const std::optional<int> ended = prepareCall())
            return *ended;
        if (const std::optional<int> ended = preparePages())
            return *ended;
        return sendCopies();
    }();
    // The archive reads the joined document or the job data, so the single pages can go first.
    m_pages.removePages();
    archive(code, earlierCopy);
    if (code != CUPS_BACKEND_OK) {
        StatusLines::debug(QStringLiteral("finished with error result: %1").arg(code));
        // Pages are counted within the copy being sent, as the store restarts the count at 0 for
        // each new copy.
        if (const int sent = m_store.jobStartPage(); sent > 0)
            StatusLines::write(QStringLiteral("NOTICE: wexmurefax: %1 pages successfully transmitted so far.").arg(sent));
    }
    return code;
}

// Archiving has no say in the exit code: when no copy could be made, the method just returns, and
// an earlier attempt's copy stays where it is.
void FaxJob::archive(int code, const QString &earlierCopy)
{
    const FaxArchive archive(m_request.job);
    const Result<QString> copy = archive.copyFaxFile(m_archiveFile, m_log.number(), code == CUPS_BACKEND_OK);
    if (!copy.ok() || copy->isEmpty())
        return;
    // One copy per job: this attempt's replaces the one an earlier attempt left.
    if (!earlierCopy.isEmpty() && earlierCopy != *copy)
        archive.removeFailedCopy(earlierCopy);
    // CUPS tries a failed or stopped job again, so the next attempt must find this copy.
    if (code == CUPS_BACKEND_FAILED || code == CUPS_BACKEND_STOP)
        m_store.setArchivedCopy(*copy);
}

// The exit code tells CUPS who has to act. A bad device URI stops the queue, since other jobs
// would meet it too; a bad number cancels this job, since a retry would read the same options; a
// failed controller lookup returns FAILED, so it can be tried again. On success m_call is complete
// except for the page count, which sendCopies sets for each call.
std::optional<int> FaxJob::prepareCall()
{
    const FaxJobOptions &options = m_request.options;
    const FaxSettings &settings = m_request.settings;
    if (!m_request.deviceURIError.isEmpty()) {
        StatusLines::write(m_request.deviceURIError);
        return CUPS_BACKEND_STOP;
    }
    // The limit counts UTF-8 bytes, not characters: 128 bytes pass, 129 are refused.
    if (m_request.host.isEmpty() || m_request.host.toUtf8().size() > MaxHostBytes) {
        StatusLines::write(QByteArrayLiteral("ERROR: The device URI names no box"));
        return CUPS_BACKEND_STOP;
    }
    switch (options.phoneState) {
    case FaxJobOptions::Number::Absent:
        StatusLines::write(QByteArrayLiteral("ERROR: No fax number provided"));
        return CUPS_BACKEND_CANCEL;
    case FaxJobOptions::Number::Invalid:
        StatusLines::write(QByteArrayLiteral("ERROR: The fax number holds characters that cannot be dialled"));
        return CUPS_BACKEND_CANCEL;
    case FaxJobOptions::Number::Valid:
        break;
    }
    // A missing prefix is fine and leaves options.prefix empty; only one that was given but cannot
    // be read ends the job.
    if (options.prefixState == FaxJobOptions::Number::Invalid) {
        StatusLines::write(QByteArrayLiteral("ERROR: The fax prefix holds characters that cannot be dialled"));
        return CUPS_BACKEND_CANCEL;
    }
    const std::optional<QString> destination = faxDestinationNumber(options.prefix, options.phone, settings.telephoneCountry);
    if (!destination) {
        StatusLines::write(QStringLiteral("ERROR: The fax number %1 cannot be dialled; is the country in the fax settings set?")
                               .arg(options.prefix + options.phone));
        return CUPS_BACKEND_CANCEL;
    }
    StatusLines::debug(QStringLiteral("fax prefix %1").arg(options.prefix));
    StatusLines::debug(QStringLiteral("fax number %1").arg(*destination));
    StatusLines::debug(QStringLiteral("fax to %1").arg(options.faxTo));
    // Set before the controller lookup, whose failure already logs a session result.
    m_log.setNumber(*destination);

    const QString calling = options.callingMSN.value_or(settings.callingMSN);
    StatusLines::debug(QStringLiteral("src MSN %1").arg(calling));
    StatusLines::debug(QStringLiteral("paper name %1").arg(options.format.paperOption));
    StatusLines::debug(QStringLiteral("resolution %1").arg(options.format.resolutionOption));

    QString controllerType = options.controllerType.value_or(settings.controllerType);
    if (controllerType.isEmpty()) {
        StatusLines::debug(QStringLiteral("Default CAPI controller type not found"));
        controllerType = QVXCapiControllerTypeS0Extern;
    } else if (!options.controllerType) {
        StatusLines::debug(QStringLiteral("Using default CAPI controller type"));
    }
    // The lookup below goes through the same transmitter, so the host has to be set first.
    m_transmitter.setCapiHost(m_request.host);
    // With an unknown controller type these defaults go into the call unchanged; the job does not
    // end here for it.
    int controller = 0;
    CapiLineChoice line;
    if (const std::optional<CapiLineChoice> choice = capiLineChoiceFor(controllerType)) {
        line = *choice;
        const Result<int> found = m_transmitter.controllerForType(line.type);
        if (!found.ok()) {
            // The selection has told CUPS already.
            m_log.faxLogSessionResult(QVXFaxLogDocumentFailed, found.error().localizedDescription());
            return CUPS_BACKEND_FAILED;
        }
        controller = *found;
    } else {
        StatusLines::debug(QStringLiteral("Unknown CAPI controller type"));
    }
    StatusLines::debug(QStringLiteral("Using CAPI controller type %1: %2").arg(controllerType).arg(controller));

    const QString station = options.localFaxNumber.value_or(settings.faxNumber);
    const QString header = options.localHeaderInfo.value_or(settings.localHeaderInfo);
    StatusLines::debug(QStringLiteral("local station identifier '%1'").arg(station));
    StatusLines::debug(QStringLiteral("local fax header info '%1'").arg(header));
    StatusLines::debug(QStringLiteral("fax number %1 to %2 from %3").arg(*destination, options.faxTo, calling));

    // Kept for sendCopies, which points to the box's event log when a VoIP call was cleared
    // normally.
    m_voip = line.voip;
    m_call.controller = static_cast<quint32>(controller);
    m_call.cipValue = line.cipValue;
    m_call.capiHost = m_request.host;
    m_call.localStationIdentifier = FaxRecordText::truncatedUtf8(station.toUtf8(), StationIdentifierBytes);
    m_call.headerInfo = CapiConnectionSettings::headerInfoFor(header);
    m_call.callingNumber = calling.toUtf8();
    m_call.destinationNumber = destination->toUtf8();
    // The path stays the same for the whole job; sendCopies writes the pages still to send there
    // before each call.
    m_call.fileToSend = m_folder.send();
    return std::nullopt;
}

// Converts the job data once for all copies and settles m_sides, the pages of one copy.
std::optional<int> FaxJob::preparePages()
{
    const Result<int> made = m_pages.convert(m_folder.jobData(), m_request.options.format);
    if (!made.ok()) {
        StatusLines::debug(made.error().localizedDescription());
        // A cancel can end the converter midway and make a good document look unusable, so it is
        // ruled out before the job is given up for good.
        if (made.error().is(QVXPlatformErrorDomain, FaxPages::DocumentUnusable) && !JobCancellation::isCancelled())
            return documentUnusable(made.error());
        return preparationFailed();
    }
    // Without a usable total from the options, all pages made count as one copy.
    m_sides = m_request.options.sidesPerCopy(m_request.copies, *made).value_or(*made);
    StatusLines::debug(QStringLiteral("%1 pages to fax").arg(m_sides));
    // Of job data that holds every copy, the last copy; the whole document is what gets archived.
    const int first = *made - m_sides + 1;
    // With 6 pages made and 3 sides per copy, first is 6 - 3 + 1 = 4, yet the archive document is
    // joined from pages 1 to 6 only when m_sides is 6; here it holds pages 4 to 6.
    if (!m_pages.join(first, *made, m_folder.document()).ok())
        return preparationFailed();
    // Switched only after the join succeeded; until then the job data is what gets archived.
    m_archiveFile = m_folder.document();
    return std::nullopt;
}

// Sends the copies from the one the store names, counted from 0. Each pass either moves the store
// on to the next copy or returns; on the last copy, where left is 1, every path returns. The end
// of the loop is thus reached only when there was no copy left to start with.
int FaxJob::sendCopies()
{
    const int copies = m_request.copies;
    const int pages = m_pages.pageCount();
    for (int copy = m_store.jobStartCopy(); copy < copies; ++copy) {
        const int left = copies - copy;  // this one included
        if (JobCancellation::isCancelled())
            return cancelled();
        const int sent = m_store.jobStartPage();
        StatusLines::debug(QStringLiteral("job start page %1 total sides %2 sides %3").arg(sent).arg(m_sides).arg(pages));
        if (sent >= m_sides) {
            // A copy that went through before the run was retried.
            if (left == 1)
                return assumeFinalSuccess(-1);
            m_store.setJobStart(copy + 1, 0);
            continue;
        }
        // Skips the pages the far end already has. With 6 pages made, 3 sides per copy and 1 sent,
        // this joins pages 5 to 6, and pageCount below is 3 - 1 = 2.
        if (!m_pages.join(pages - m_sides + sent + 1, pages, m_folder.send()).ok())
            return preparationFailed();
        StatusLines::debug(QStringLiteral("_capiConnection.localHeaderInfo %1 flen %2")
                               .arg(m_call.headerInfoText())
                               .arg(m_call.headerInfo.size()));
        if (copies > 1)
            StatusLines::debug(QStringLiteral("transmitting file %1 starting with page %2 copy %3 of %4")
                                   .arg(m_folder.send())
                                   .arg(sent + 1)
                                   .arg(copy + 1)
                                   .arg(copies));
        else
            StatusLines::debug(QStringLiteral("transmitting file %1 starting with page %2").arg(m_folder.send()).arg(sent + 1));
        // Without the raised priority the fax is still sent; the failure is only reported.
        if (!m_transmitter.raisePriority())
            StatusLines::write(QByteArrayLiteral("set_realtime () failed."));

        m_call.pageCount = m_sides - sent;
        FaxCallReport report;
        const int status = m_transmitter.transmit(m_call, m_log, m_store, report);

        if (status == TransmitFaxSucceeded && left > 1) {
            StatusLines::write(QStringLiteral("NOTICE: wexmurefax: Transmission succeeded normally, start of next copy, %1 of %2 remaining")
                                   .arg(left - 1)
                                   .arg(copies));
            m_log.faxLogSessionResult(QVXFaxLogDocumentSentNextCopy);
            // Recorded before the pause, so that a cancel or the end of the process during it does
            // not send this copy again.
            m_store.setJobStart(copy + 1, 0);
            if (!pauseBetweenCopies())
                return cancelled();
            continue;
        }
        if (status == TransmitFaxSucceeded) {
            StatusLines::debug(QStringLiteral("Fax transmission succeeded normally"));
            StatusLines::write(QStringLiteral("PAGE: total %1").arg(copies * m_sides));
            m_log.faxLogSessionResult(QVXFaxLogDocumentSent);
            // The job is finished, so its resume entry goes; on the failure paths it stays for the
            // next attempt.
            m_store.removeJobStartPage();
            return CUPS_BACKEND_OK;
        }
        // The call ended with an error, but the store, read anew, says that all pages of this copy
        // went through. It counts as sent, since a retry would deliver it twice.
        if (m_store.jobStartPage() >= m_sides && left > 1) {
            StatusLines::write(QStringLiteral("NOTICE: wexmurefax: Restarting transmission with start of next copy, %1 of %2 remaining")
                                   .arg(left - 1)
                                   .arg(copies));
            m_log.faxLogSessionResult(QVXFaxLogDocumentSentWithMinorErrorsNextCopy);
            m_store.setJobStart(copy + 1, 0);
            if (!pauseBetweenCopies())
                return cancelled();
            continue;
        }
        // Asked before the cancel check, so a last copy that is fully sent is reported as sent
        // even when the job was cancelled meanwhile.
        if (m_store.jobStartPage() >= m_sides)
            return assumeFinalSuccess(QVXFaxLogDocumentSentWithMinorErrors);
        // The call ended because CUPS cancelled the job.
        if (JobCancellation::isCancelled())
            return cancelled();

        if (status == FaxCallClearedNormal && m_voip)
            StatusLines::write(QByteArrayLiteral("NOTICE: Please look at the box event log to see the detailed reason."));
        else if (status != FaxCallClearedNormal && !toldByTheCall(status))
            StatusLines::write(QStringLiteral("NOTICE: wexmurefax: transmitting fax failed with status %1").arg(status));
        // The one ERROR line of the attempt: CUPS shows it while the job waits for its retry.
        StatusLines::write(QStringLiteral("ERROR: Fax to %1 not sent: %2")
                               .arg(QString::fromUtf8(m_call.destinationNumber), describeFailedCall(status, report)));
        m_log.faxLogSessionResult(QVXFaxLogDocumentFailed);
        // The store keeps the pages sent so far, and the retry resumes after them.
        return CUPS_BACKEND_FAILED;
    }
    // Every copy went through in earlier runs.
    return assumeFinalSuccess(-1);
}

// documentCode is the result to log for a call just made; -1 means that this run made no call for
// the copy, so there is no session result to log.
int FaxJob::assumeFinalSuccess(int documentCode)
{
    StatusLines::debug(QStringLiteral("We assume final success!"));
    StatusLines::write(QStringLiteral("PAGE: total %1").arg(m_sides));
    if (documentCode >= 0)
        m_log.faxLogSessionResult(documentCode);
    m_store.removeJobStartPage();
    return CUPS_BACKEND_OK;
}

// Returns false when the job was cancelled. Ten seconds in steps of 100 ms make 100 rounds, each
// of which looks for a cancel before it sleeps.
bool FaxJob::pauseBetweenCopies() const
{
    const std::shared_ptr<Clock> clock = Clock::current();
    for (auto waited = std::chrono::milliseconds(0); waited < PauseBetweenCopies; waited += PauseStep) {
        if (JobCancellation::isCancelled())
            return false;
        clock->sleepFor(PauseStep);
    }
    // Catches a cancel that came during the last slice.
    return !JobCancellation::isCancelled();
}

// Shared end for pages that could not be made or joined: a cancel is logged as such, anything else
// gets the ERROR line and may be retried.
int FaxJob::preparationFailed()
{
    // A cancel ends a running efix or tiffcp.
    if (JobCancellation::isCancelled())
        return cancelled();
    StatusLines::write(QByteArrayLiteral("ERROR: Error preparing fax file"));
    return CUPS_BACKEND_FAILED;
}

int FaxJob::documentUnusable(const QVXError &why)
{
    // The conversion filter passes nothing on for a document it cannot convert and still ends with
    // 0. Empty job data therefore means the conversion failed earlier, and the page converter's
    // own message would mislead the user.
    const bool empty = QFileInfo(m_folder.jobData()).size() == 0;
    StatusLines::write(QStringLiteral("ERROR: The document cannot be faxed: %1")
                           .arg(empty ? QStringLiteral("it could not be converted into fax pages") : why.localizedDescription()));
    return CUPS_BACKEND_CANCEL;
}

// Returns FAILED like an ordinary failure but writes no ERROR line; only the log names the cancel.
// The resume entry is left as it is.
int FaxJob::cancelled()
{
    m_log.faxLogSessionResult(QVXFaxLogDocumentFailed, QStringLiteral("Job cancelled"));
    return CUPS_BACKEND_FAILED;
}
