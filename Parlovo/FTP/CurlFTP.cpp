/*
 * Runs FTP listings, downloads and deletions as operation objects on a pool of one thread. Each
 * operation gets a curl handle of its own and a context holding a copy of the settings, the shared
 * cancel flag and, for queued work, a way to post callbacks to this object's thread. Changed
 * settings therefore reach only operations created afterwards.
 */
#include "Parlovo/FTP/CurlFTP.h"

#include "Platform/CurlGlobal.h"

#include <QMetaObject>

#include <curl/curl.h>

CurlFTP::CurlFTP(QObject *parent) : QObject(parent)
{
    CurlGlobal::ensureInitialised();
    m_queue.setMaxThreadCount(1);
}

CurlFTP::~CurlFTP()
{
    // The flag is raised first so that a running transfer can end early; then the waiting ones are
    // dropped, and only then does the wait begin.
    m_cancelled->store(true);
    m_queue.clear();
    m_queue.waitForDone();
}

void CurlFTP::setTransferSettings(const FtpTransferSettings &settings)
{
    QMutexLocker lock(&m_settingsLock);
    m_settings = settings;
}

FtpTransferSettings CurlFTP::transferSettings() const
{
    QMutexLocker lock(&m_settingsLock);
    return m_settings;
}

void CurlFTP::listDirectory(const QString &url, ListOperationProtocol *delegate, const QString &password, int tag)
{
    enqueue(std::make_shared<ListOperation>(newHandle(), url, delegate, password, tag, context(true)));
}

Result<QList<RemoteFile>> CurlFTP::listDirectorySynchron(const QString &url, const QString &password)
{
    // With no delegate and no post function, main() runs right here and leaves its outcome in the
    // operation.
    const auto operation = std::make_shared<ListOperation>(newHandle(), url, nullptr, password, 0, context(false));
    operation->main();
    if (operation->error())
        return *operation->error();
    return operation->files();
}

void CurlFTP::downloadFiles(const QVariantList &items, DownloadOperationProtocol *delegate, const QString &password,
                            int tag)
{
    enqueue(std::make_shared<DownloadOperation>(newHandle(), items, delegate, password, tag, context(true)));
}

void CurlFTP::deleteFiles(const QStringList &names, const QString &fromURL, DeleteOperationProtocol *delegate,
                          const QString &password, int tag)
{
    enqueue(std::make_shared<DeleteOperation>(newHandle(), names, fromURL, delegate, password, tag, context(true)));
}

bool CurlFTP::waitForQueue(int milliseconds)
{
    return m_queue.waitForDone(milliseconds);
}

CURL *CurlFTP::newHandle()
{
    CurlGlobal::ensureInitialised();
    return curl_easy_init();
}

FtpOperation::Context CurlFTP::context(bool delivered)
{
    FtpOperation::Context context;
    context.settings = transferSettings();
    context.cancelled = m_cancelled;
    if (delivered) {
        // The queue is drained before this object goes, so the pointer outlives every post;
        // callbacks still pending then are dropped with the object.
        context.post = [this](std::function<void()> call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        };
    }
    return context;
}

void CurlFTP::enqueue(std::shared_ptr<FtpOperation> operation)
{
    // The lambda shares ownership, which keeps the operation alive until main() has returned.
    m_queue.start([operation = std::move(operation)] { operation->main(); });
}
