#pragma once

#include "Parlovo/FTP/FtpDelegates.h"
#include "Parlovo/FTP/FtpOperation.h"

#include <QStringList>

// Deletes files of one folder with "DELE" commands, one name at a time over one
// connection, so a refusal can say which file it was for and the other names
// are still deleted.
class DeleteOperation final : public FtpOperation
{
public:
    DeleteOperation(CURL *handle, const QStringList &filesToDelete, const QString &url,
                    DeleteOperationProtocol *delegate, const QString &password, int tag, Context context);

    const QStringList &filesToDelete() const { return m_filesToDelete; }
    const QString &url() const { return m_url; }

    void main() override;

private:
    void fail(const QVXError &error);

    QStringList m_filesToDelete;
    QString m_url;
    DeleteOperationProtocol *m_delegate;
};
