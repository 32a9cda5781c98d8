#pragma once

#include "Parlovo/FTP/FtpDelegates.h"
#include "Parlovo/FTP/FtpOperation.h"

// Lists a folder ("ftp://host/a/b/") or one entry of it ("ftp://host/a/b/name",
// sent as "LIST name" in its folder).
class ListOperation final : public FtpOperation
{
public:
    ListOperation(CURL *handle, const QString &ftpURL, ListOperationProtocol *delegate, const QString &password,
                  int tag, Context context);

    const QString &ftpURL() const { return m_ftpURL; }
    // What the last run found; empty when it failed.
    const QList<RemoteFile> &files() const { return m_files; }
    // Why the last run failed, if it did.
    const std::optional<QVXError> &error() const { return m_error; }

    void main() override;

private:
    void fail(const QVXError &error);

    QString m_ftpURL;
    ListOperationProtocol *m_delegate;
    QList<RemoteFile> m_files;
    std::optional<QVXError> m_error;
};
