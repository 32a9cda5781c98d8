#pragma once

#include "Parlovo/FTP/FtpDelegates.h"

#include <QList>
#include <QVariantMap>

// What a list's synchronisation does with the storage client's results for the
// tags it owns (QVXFtpTag). The data manager receives every callback, does
// what belongs to all lists (logging failures, the first-run rule at the end of
// a download job, the follow-up refreshes) and hands the rest to the handler
// registered for the tag's high four bits; `index` is the tag's low four bits
// (for QVXFtpTagTamMeta the answering machine). Results of a tag nobody
// registered are ignored. All calls come on the main thread; every method is
// optional.
class QVXFtpTagHandler
{
public:
    virtual ~QVXFtpTagHandler() = default;

    virtual void directoryDidList(const ListOperation &operation, const QList<RemoteFile> &directoryList)
    {
        Q_UNUSED(operation) Q_UNUSED(directoryList)
    }
    virtual void directoryListDidFail(const ListOperation &operation, const QVXError &error)
    {
        Q_UNUSED(operation) Q_UNUSED(error)
    }
    // One item of a download job arrived (with "Data" for an item fetched into memory).
    virtual void downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item, int index)
    {
        Q_UNUSED(operation) Q_UNUSED(item) Q_UNUSED(index)
    }
    // The job is over; called before the manager's first-run rule and save.
    virtual void downloadDidFinish(const DownloadOperation &operation, int index)
    {
        Q_UNUSED(operation) Q_UNUSED(index)
    }
    virtual void downloadDidFail(const DownloadOperation &operation, const QVXError &error, int index)
    {
        Q_UNUSED(operation) Q_UNUSED(error) Q_UNUSED(index)
    }
    virtual void deleteDidFinish(const DeleteOperation &operation) { Q_UNUSED(operation) }
    virtual void deleteDidFail(const DeleteOperation &operation, const QVXError &error)
    {
        Q_UNUSED(operation) Q_UNUSED(error)
    }
};
