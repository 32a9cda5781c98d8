/*
 * Runs a download job: main() prepares the libcurl handle once, then sends each item through
 * download(), which checks the item, opens its destination, points the handle at the URL and
 * transfers. Incoming bytes reach receive(), which passes them through a Sink to either a
 * PartialFile or a byte array in memory. Results and errors go to the delegate through
 * performDelegate(), so they arrive on the client's thread. An item that fails doesn't stop the
 * ones after it, except when its local file can't be opened, which ends the job.
 */
#include "Parlovo/FTP/DownloadOperation.h"

#include "Platform/Log.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A download's local file: written under a hidden temporary name beside the
// target and renamed over it only when the transfer succeeded, so a failed
// download leaves nothing behind and never a half file under the real name.
class PartialFile
{
public:
    explicit PartialFile(const QString &target) : m_target(target) {}
    ~PartialFile() { discard(); }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Gives 0 or the errno of the failure.
    int open()
    {
        const QFileInfo info(m_target);
        m_temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".part-XXXXXX"));
        // mkostemp() replaces the six X's in place, so m_temporary holds the real name afterwards.
        // The file lies in the target's own folder because rename() can't move a file across file
        // systems.
        m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
        return m_fd < 0 ? errno : 0;
    }

    bool write(const char *data, size_t length)
    {
        // write() may take only part of the data, so the loop goes on from where it stopped; a
        // signal that interrupts it before any byte was written only causes a retry.
        while (length > 0) {
            const ssize_t written = ::write(m_fd, data, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            length -= static_cast<size_t>(written);
        }
        return true;
    }

    bool commit()
    {
        // Closing comes before the rename because close() can still report a failed write, and
        // such a file must not replace the target.
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (closed && ::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) == 0) {
            // With the name cleared, the later discard() in the destructor finds nothing to
            // unlink.
            m_temporary.clear();
            return true;
        }
        discard();
        return false;
    }

    // Can be called repeatedly and after commit(): the descriptor and the name are reset once
    // dealt with.
    void discard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
        m_temporary.clear();
    }

private:
    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
};

// Where receive() puts the bytes of one transfer: `file` wins if set, otherwise `data` with its
// limit. It points at locals of download() and owns nothing.
struct Sink
{
    PartialFile *file = nullptr;
    QByteArray *data = nullptr;
    qsizetype dataLimit = 0;
    bool tooLarge = false;
};

// libcurl's write callback. Returning a count other than the one delivered makes libcurl end the
// transfer with CURLE_WRITE_ERROR.
size_t receive(char *bytes, size_t size, size_t count, void *target)
{
    const size_t length = size * count;
    auto *sink = static_cast<Sink *>(target);
    if (sink->file)
        return sink->file->write(bytes, length) ? length : 0;
    if (sink->data) {
        // Compares with the room left instead of adding up sizes, and refuses the whole chunk:
        // with a limit of 1000 and 900 bytes held, a chunk of 101 is refused and one of 100 still
        // fits.
        if (static_cast<qsizetype>(length) > sink->dataLimit - sink->data->size()) {
            sink->tooLarge = true;
            return 0;  // ends the transfer
        }
        sink->data->append(bytes, static_cast<qsizetype>(length));
        return length;
    }
    return 0;
}

} // namespace

DownloadOperation::DownloadOperation(CURL *handle, const QVariantList &filesToDownload,
                                     DownloadOperationProtocol *delegate, const QString &password, int tag,
                                     Context context)
    : FtpOperation(handle, password, tag, std::move(context),
                   delegate ? delegate->ftpDelegateLifetime() : std::weak_ptr<const void>()),
      m_filesToDownload(filesToDownload), m_delegate(delegate)
{
}

void DownloadOperation::main()
{
    // Options stay on the handle between transfers, so the shared ones are set once for the whole
    // job.
    setCurlBasicSettings();
    curl_easy_setopt(handle(), CURLOPT_UPLOAD, 0L);
    for (const QVariant &entry : std::as_const(m_filesToDownload)) {
        // A cancelled job stops here without downloadDidFinish().
        if (isCancelled())
            return;
        if (download(entry.toMap()) == ItemOutcome::EndJob)
            return;
    }
    performDelegate([this] { m_delegate->downloadDidFinish(*this); });
}

// Takes the item by value because the received bytes are put into this copy; m_filesToDownload
// stays as it was given.
DownloadOperation::ItemOutcome DownloadOperation::download(QVariantMap item)
{
    const QString remote = item.value(QVXDownloadOpRemoteFileKey).toString();
    const QString local = item.value(QVXDownloadOpLocalFileKey).toString();
    const bool toData = local.isEmpty() && item.contains(QVXDownloadOpDataKey);

    const Result<FtpUrl> url = FtpUrl::parse(remote);
    if (!url.ok()) {
        fail(url.error());
        return ItemOutcome::Failed;
    }
    if (url->isFolder()) {
        fail(errorForStatus(CURLE_REMOTE_FILE_NOT_FOUND, remote, QStringLiteral("a folder, not a file")));
        return ItemOutcome::Failed;
    }
    if (local.isEmpty() && !toData) {
        fail(errorForStatus(CURLE_WRITE_ERROR, remote, QStringLiteral("nowhere to put the file")));
        return ItemOutcome::Failed;
    }

    std::optional<PartialFile> file;
    QByteArray received;
    Sink sink;
    if (!local.isEmpty()) {
        file.emplace(local);
        if (const int error = file->open(); error != 0) {
            Log::error(QStringLiteral("CurlFTP"), QStringLiteral("Couldn't open file %1 errno %2 (%3)")
                                                      .arg(local)
                                                      .arg(error)
                                                      .arg(QString::fromLocal8Bit(std::strerror(error))));
            fail(QVXError(QVXPOSIXErrorDomain, error,
                          QStringLiteral("Couldn't open file %1: %2").arg(local, QString::fromLocal8Bit(std::strerror(error))),
                          {{QVXUrlString, remote}}));
            // No downloadDidFinish() follows this failure, unlike after ItemOutcome::Failed, where
            // main() goes on.
            return ItemOutcome::EndJob;
        }
        sink.file = &*file;
    } else {
        sink.data = &received;
        sink.dataLimit = settings().maxDataBytes;
    }

    if (const VoidResult target = setTarget(*url); !target.ok()) {
        fail(target.error());
        return ItemOutcome::Failed;
    }
    curl_easy_setopt(handle(), CURLOPT_WRITEFUNCTION, receive);
    // Set anew for each item, since `sink` lives only as long as this call.
    curl_easy_setopt(handle(), CURLOPT_WRITEDATA, &sink);
    // A file the server says is too large is not fetched at all.
    curl_easy_setopt(handle(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(file ? 0 : sink.dataLimit));
    // commit() runs only after a complete transfer; on every other path the destructor of `file`
    // removes the temporary file.
    int code = perform();
    if (code == CURLE_OK && file && !file->commit())
        code = CURLE_WRITE_ERROR;
    // Checked before the general failure because a refused chunk comes back from libcurl as
    // CURLE_WRITE_ERROR, which would hide the real reason.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        fail(errorForStatus(CURLE_FILESIZE_EXCEEDED, remote,
                            QStringLiteral("the file is larger than the %1 bytes a download into memory may hold").arg(sink.dataLimit)));
        return ItemOutcome::Failed;
    }
    if (code != CURLE_OK) {
        fail(errorForStatus(code, remote));
        return ItemOutcome::Failed;
    }
    // Bytes already in the item stay in front: "ab" in the item and "cd" received give "abcd".
    if (toData)
        item.insert(QVXDownloadOpDataKey, item.value(QVXDownloadOpDataKey).toByteArray() + received);
    performDelegate([this, item] { m_delegate->downloadDidFinishFile(*this, item); });
    return ItemOutcome::Done;
}

void DownloadOperation::fail(const QVXError &error)
{
    // An errno from opening the local file is no libcurl code and must not end up in
    // curlErrorCode().
    if (error.domain() == QVXCurlDomain)
        recordStatus(error.code());
    performDelegate([this, error] { m_delegate->downloadDidFail(*this, error); });
}
