#pragma once

#include "Parlovo/FTP/RemoteFile.h"
#include "Platform/QVXError.h"

#include <QList>
#include <QVariantMap>

#include <memory>

class ListOperation;
class DownloadOperation;
class DeleteOperation;

// Lets an operation tell on the main thread whether its delegate still exists,
// so a delegate that goes away before its callbacks arrive simply gets none.
class FtpDelegateLifetime
{
public:
    FtpDelegateLifetime() = default;
    FtpDelegateLifetime(const FtpDelegateLifetime &) {}
    FtpDelegateLifetime &operator=(const FtpDelegateLifetime &) { return *this; }

    std::weak_ptr<const void> ftpDelegateLifetime() const { return m_token; }

private:
    std::shared_ptr<const char> m_token = std::make_shared<const char>('\0');
};

// Callbacks of the storage client, all optional, all on the thread that owns the
// client; the operation's tag() says which request they answer.
class ListOperationProtocol : public FtpDelegateLifetime
{
public:
    virtual ~ListOperationProtocol() = default;
    virtual void directoryDidList(const ListOperation &operation, const QList<RemoteFile> &directoryList)
    {
        Q_UNUSED(operation) Q_UNUSED(directoryList)
    }
    virtual void directoryListDidFail(const ListOperation &operation, const QVXError &error)
    {
        Q_UNUSED(operation) Q_UNUSED(error)
    }
};

class DownloadOperationProtocol : public FtpDelegateLifetime
{
public:
    virtual ~DownloadOperationProtocol() = default;
    // One item of the job arrived; an item with "Data" carries the bytes there.
    virtual void downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item)
    {
        Q_UNUSED(operation) Q_UNUSED(item)
    }
    // The job is over (after its last item, also for an empty job).
    virtual void downloadDidFinish(const DownloadOperation &operation) { Q_UNUSED(operation) }
    virtual void downloadDidFail(const DownloadOperation &operation, const QVXError &error)
    {
        Q_UNUSED(operation) Q_UNUSED(error)
    }
};

class DeleteOperationProtocol : public FtpDelegateLifetime
{
public:
    virtual ~DeleteOperationProtocol() = default;
    virtual void deleteDidFinish(const DeleteOperation &operation) { Q_UNUSED(operation) }
    virtual void deleteDidFail(const DeleteOperation &operation, const QVXError &error)
    {
        Q_UNUSED(operation) Q_UNUSED(error)
    }
};
