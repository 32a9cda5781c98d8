#pragma once

#include "Parlovo/FTP/DeleteOperation.h"
#include "Parlovo/FTP/DownloadOperation.h"
#include "Parlovo/FTP/ListOperation.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

// The client of the box's storage. Listings, download jobs and deletions are
// queued and run one at a time on a background thread; their callbacks arrive
// on the thread that owns the client, with the caller's tag. URLs are plain
// text ftp:// URLs (see FtpUrl); the host is resolved through NetworkTargets.
// The login is "ftpuser" with the storage password; an empty password leaves
// the login to libcurl's default (anonymous).
class CurlFTP : public QObject
{
    Q_OBJECT

public:
    explicit CurlFTP(QObject *parent = nullptr);
    // Ends a running transfer, drops queued ones and their pending callbacks.
    ~CurlFTP() override;

    void setTransferSettings(const FtpTransferSettings &settings);
    FtpTransferSettings transferSettings() const;

    void listDirectory(const QString &url, ListOperationProtocol *delegate, const QString &password, int tag);
    // Lists on the calling thread, beside the queue.
    Result<QList<RemoteFile>> listDirectorySynchron(const QString &url, const QString &password);
    // Items are QVariantMaps with the keys of DownloadOperation.h.
    void downloadFiles(const QVariantList &items, DownloadOperationProtocol *delegate, const QString &password,
                       int tag);
    void deleteFiles(const QStringList &names, const QString &fromURL, DeleteOperationProtocol *delegate,
                     const QString &password, int tag);

    // Waits until the queue is empty (callbacks may still be pending); for tests and shutdown.
    bool waitForQueue(int milliseconds);

private:
    static CURL *newHandle();
    FtpOperation::Context context(bool delivered);
    void enqueue(std::shared_ptr<FtpOperation> operation);

    QThreadPool m_queue;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    mutable QMutex m_settingsLock;
    FtpTransferSettings m_settings;
};
