/*
 * Fetches one FTP listing through libcurl and hands the parsed entries, or the error, to the
 * delegate. main() checks the URL, points the handle at the folder, gathers the answer in a
 * Listing on its own stack and passes the bytes to FtpListing::parse(). Each way out of main()
 * reports through performDelegate(), failures by way of fail().
 */
#include "Parlovo/FTP/ListOperation.h"

#include "Parlovo/FTP/FtpListing.h"
#include "Parlovo/FTP/FtpParse.h"

#include <curl/curl.h>

namespace {

struct Listing
{
    QByteArray bytes;
    qsizetype limit = 0;
    bool tooLarge = false;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *listing = static_cast<Listing *>(target);
    const auto length = static_cast<qsizetype>(size * count);
    // With a limit of 1000 bytes and 900 held, a block of 200 exceeds the remaining 100 and is
    // refused whole. Returning fewer bytes than were offered makes libcurl abort with a write
    // error, so tooLarge keeps the real cause for main().
    if (length > listing->limit - listing->bytes.size()) {
        listing->tooLarge = true;
        return 0;  // ends the transfer
    }
    listing->bytes.append(data, length);
    return size * count;
}

} // namespace

ListOperation::ListOperation(CURL *handle, const QString &ftpURL, ListOperationProtocol *delegate,
                             const QString &password, int tag, Context context)
    : FtpOperation(handle, password, tag, std::move(context),
                   delegate ? delegate->ftpDelegateLifetime() : std::weak_ptr<const void>()),
      m_ftpURL(ftpURL), m_delegate(delegate)
{
}

void ListOperation::main()
{
    // Results of an earlier run are dropped first, so a failed run leaves files() empty.
    m_files.clear();
    m_error.reset();
    setCurlBasicSettings();
    if (m_ftpURL.isEmpty()) {
        fail(errorForStatus(CURLE_COULDNT_RESOLVE_HOST, QString(), QStringLiteral("no URL to list")));
        return;
    }
    const Result<FtpUrl> url = FtpUrl::parse(m_ftpURL);
    if (!url.ok()) {
        fail(url.error());
        return;
    }
    const FtpUrl folder = url->isFolder() ? *url : url->parent();
    if (const VoidResult target = setTarget(folder); !target.ok()) {
        fail(target.error());
        return;
    }
    Listing listing;
    listing.limit = settings().maxListingBytes;
    QByteArray command;
    curl_easy_setopt(handle(), CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(handle(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle(), CURLOPT_WRITEDATA, &listing);
    // For "a/b/name" the target set above is "a/b/", and the entry's name travels as the argument
    // of LIST.
    if (!url->isFolder()) {
        command = "LIST " + url->lastComponent().toUtf8();
        curl_easy_setopt(handle(), CURLOPT_CUSTOMREQUEST, command.constData());
    }
    if (const int code = perform(); code != CURLE_OK) {
        if (listing.tooLarge)
            fail(errorForStatus(CURLE_FILESIZE_EXCEEDED, m_ftpURL,
                                QStringLiteral("the listing is larger than %1 bytes").arg(listing.limit)));
        else
            fail(errorForStatus(code, m_ftpURL));
        return;
    }
    m_files = FtpListing::parse(listing.bytes, m_ftpURL, localWallClockSeconds());
    performDelegate([this] { m_delegate->directoryDidList(*this, m_files); });
}

void ListOperation::fail(const QVXError &error)
{
    // The error is stored before the delegate is called, so error() already answers inside the
    // callback. Only codes from libcurl's domain are recorded as a status.
    m_error = error;
    if (error.domain() == QVXCurlDomain)
        recordStatus(error.code());
    performDelegate([this, error] { m_delegate->directoryListDidFail(*this, error); });
}
