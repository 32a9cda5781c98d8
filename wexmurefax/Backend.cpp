/*
 * Chooses between the device listing and sending a job by the number of arguments, and gathers
 * what a job needs before handing it on. For a job the data is first copied into a fresh work
 * folder; then the options, copies, device URI and settings fill one request. FaxJob runs that
 * request, and its result is the exit code. A failure while taking in the data ends the run with
 * an ERROR line, whereas a bad device URI travels on inside the request.
 */
#include "wexmurefax/Backend.h"

#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/DeviceListing.h"
#include "wexmurefax/FaxJob.h"
#include "wexmurefax/FaxRecordText.h"
#include "wexmurefax/JobWorkFolder.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>

#include <cups/backend.h>
#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Backend {
namespace {

// CUPS reads status output line by line, so a line break in a job title would otherwise begin a
// status line of its own.
QString argument(char **argv, int index) { return FaxRecordText::withoutControlCharacters(QFile::decodeName(argv[index])); }

// Copies the job data into the work folder: standard input, or the named file.
bool takeInJobData(int argc, char **argv, const JobWorkFolder &folder)
{
    const QByteArray path = QFile::encodeName(folder.jobData());
    // O_EXCL makes the open fail if the name already exists, and mode 0600 keeps the job data from
    // other accounts.
    BackendFiles::FileDescriptor copy(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.isValid()) {
        StatusLines::write(QByteArrayLiteral("ERROR: unable to open temporary file: ") + std::strerror(errno));
        return false;
    }
    // Six counts the program name and five arguments, so no file was named and the data comes on
    // standard input. With seven, argv[6] is the file.
    if (argc == 6) {
        if (const VoidResult copied = BackendFiles::copyContents(STDIN_FILENO, copy.get()); !copied.ok()) {
            StatusLines::write(QStringLiteral("ERROR: unable to write to temporary file: ") + copied.error().localizedDescription());
            return false;
        }
        StatusLines::debug(QStringLiteral("file stream copied to %1").arg(folder.jobData()));
        return true;
    }
    const Result<BackendFiles::FileDescriptor> input = BackendFiles::openRegularFile(QFile::decodeName(argv[6]));
    // A failed open and a failed copy end in the same VoidResult, so one message below serves
    // both.
    const VoidResult copied = input.ok() ? BackendFiles::copyContents(input->get(), copy.get()) : VoidResult(input.error());
    if (!copied.ok()) {
        StatusLines::write(QStringLiteral("ERROR: unable to copy to temporary file: ") + copied.error().localizedDescription());
        return false;
    }
    StatusLines::debug(QStringLiteral("input file copied to %1").arg(folder.jobData()));
    return true;
}

void readDeviceURI(char **argv, FaxJobRequest &request)
{
    const char *uri = cupsBackendDeviceURI(argv);
    // The result is null when neither DEVICE_URI nor argv[0] holds a URI. The message is stored
    // instead of written, and the job goes on to FaxJob with it.
    if (!uri) {
        request.deviceURIError = "ERROR: Missing device URI on command-line and no DEVICE_URI environment variable!";
        return;
    }
    char scheme[64], user[256], host[1024], resource[1024];
    int port = 0;
    // Values above HTTP_URI_STATUS_OK are mere warnings, such as a missing resource, and are
    // accepted. Values below it are errors, among them a part too long for its buffer.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                        resource, sizeof resource)
        < HTTP_URI_STATUS_OK) {
        request.deviceURIError = "ERROR: The device URI cannot be read: "
            + FaxRecordText::withoutControlCharacters(QString::fromUtf8(uri)).toUtf8();
        return;
    }
    // A password in the user part stays out of the log.
    const QString userName = QString::fromUtf8(user).section(QLatin1Char(':'), 0, 0);
    StatusLines::debug(QStringLiteral("URI decoding: method '%1' user '%2' host '%3' port %4 resource '%5'")
                           .arg(QString::fromUtf8(scheme), FaxRecordText::withoutControlCharacters(userName),
                                FaxRecordText::withoutControlCharacters(QString::fromUtf8(host)))
                           .arg(port)
                           .arg(FaxRecordText::withoutControlCharacters(QString::fromUtf8(resource))));
    request.host = FaxRecordText::withoutControlCharacters(QString::fromUtf8(host));
}

int runJob(int argc, char **argv, FaxTransmitter &transmitter)
{
    StatusLines::debug(QStringLiteral("starting wexmurefax v%1").arg(QLatin1String(Version)));
    StatusLines::write(QByteArrayLiteral("INFO: Daten vorbereiten..."));

    JobWorkFolder folder;
    if (const VoidResult created = folder.create(); !created.ok()) {
        StatusLines::write(QStringLiteral("ERROR: ") + created.error().localizedDescription());
        return CUPS_BACKEND_FAILED;
    }
    if (!takeInJobData(argc, argv, folder))
        return CUPS_BACKEND_FAILED;

    QString listed = QStringLiteral("%1 arguments:").arg(argc);
    // Entries 0 to 4 are the program name, job id, user, title and copies. The options in argv[5]
    // are only marked by the word "opts", and argv[6] exists only with seven arguments.
    for (int i = 0; i < 5; ++i)
        listed += QStringLiteral(" \"%1\"").arg(argument(argv, i));
    listed += QStringLiteral(" opts");
    if (argc == 7)
        listed += QStringLiteral(" \"%1\"").arg(argument(argv, 6));
    StatusLines::debug(listed);

    FaxJobRequest request;
    const CupsJobOptions options = CupsJobOptions::parse(argv[5]);
    request.options = FaxJobOptions::fromOptions(options);
    request.job = FaxJobContext{argument(argv, 1), request.options.jobUUID, argument(argv, 2), argument(argv, 3)};
    bool copiesGiven = false;
    request.copies = QByteArray(argv[4]).trimmed().toInt(&copiesGiven);
    // Text, an empty argument, a number too large for int, 0 and negative numbers all become one
    // copy; " 2 " is trimmed and gives 2.
    if (!copiesGiven || request.copies < 1) {
        StatusLines::debug(QStringLiteral("copies \"%1\" taken as 1").arg(argument(argv, 4)));
        request.copies = 1;
    }
    StatusLines::debug(QStringLiteral("Starting job %1").arg(request.job.jobID));
    readDeviceURI(argv, request);
    StatusLines::debug(QStringLiteral("%1 cups options").arg(options.count()));
    request.settings = FaxSettings::read();
    // The work folder is a local of this function, so it outlives the job that uses it and goes
    // only after run() has returned.
    return FaxJob(std::move(request), transmitter, folder).run();
}

} // namespace

int run(int argc, char **argv, FaxTransmitter &transmitter, CapiBoxProbe &probe)
{
    // CUPS starts a backend without arguments to ask for its devices; argc is then 1 for the
    // program name.
    if (argc == 1) {
        DeviceListing::list_devices(probe, false, stdout, stderr);
        return CUPS_BACKEND_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "-v") == 0) {
        std::printf("wexmurefax version %s\n", Version);
        // Puts the version line out before the probe starts its work.
        std::fflush(stdout);
        DeviceListing::list_devices(probe, true, stdout, stderr);
        return CUPS_BACKEND_OK;
    }
    if (argc == 6 || argc == 7)
        return runJob(argc, argv, transmitter);
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return CUPS_BACKEND_FAILED;
}

} // namespace Backend
