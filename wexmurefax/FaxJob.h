#pragma once

#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/FaxJobContext.h"
#include "wexmurefax/FaxJobOptions.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/FaxPages.h"
#include "wexmurefax/FaxSettings.h"
#include "wexmurefax/JobStore.h"

#include <QString>

#include <chrono>
#include <optional>

class FaxTransmitter;
class JobWorkFolder;

// Everything a job run starts from, taken from the command line, the device
// URI, the options and the settings.
struct FaxJobRequest
{
    FaxJobContext job;
    int copies = 1;
    QString host;             // of the device URI
    QByteArray deviceURIError; // the ERROR line when the URI is missing or names no box
    FaxJobOptions options;
    FaxSettings settings;
};

// One job run after its data was taken in: checks what the job asks for,
// makes the fax pages once, sends every copy still to send (resuming after
// the pages and copies the resume store holds), tells CUPS how it went, logs
// the outcome, archives the document and returns the backend's exit code
// (CUPS_BACKEND_OK, _FAILED, _STOP or _CANCEL).
class FaxJob
{
public:
    static constexpr std::chrono::seconds PauseBetweenCopies{10};

    FaxJob(FaxJobRequest request, FaxTransmitter &transmitter, const JobWorkFolder &folder);

    int run();

private:
    // The steps up to the calls; an exit code when the job ends before them.
    std::optional<int> prepareCall();
    std::optional<int> preparePages();
    int sendCopies();
    // The copy counts as sent without (another) call.
    int assumeFinalSuccess(int documentCode);
    bool pauseBetweenCopies() const;
    int preparationFailed();
    // The document can never give fax pages: CUPS is to cancel the job, not retry it.
    int documentUnusable(const QVXError &why);
    int cancelled();
    // Leaves the job's archived copy for the user's application.
    void archive(int code, const QString &earlierCopy);

    FaxJobRequest m_request;
    FaxTransmitter &m_transmitter;
    const JobWorkFolder &m_folder;
    FaxLog m_log;
    JobStore m_store;
    FaxPages m_pages;
    CapiConnectionSettings m_call;
    bool m_voip = false;
    int m_sides = 0;        // pages of one copy
    QString m_archiveFile;  // the document once prepared, else the job data
};
