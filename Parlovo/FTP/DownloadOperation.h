#pragma once

#include "Parlovo/FTP/FtpDelegates.h"
#include "Parlovo/FTP/FtpOperation.h"

#include <QVariantList>

// Keys of a download item (a QVariantMap).
// The ftp:// URL of the file (plain text, see FtpUrl); required.
inline const QString QVXDownloadOpRemoteFileKey = QStringLiteral("Remote");
// The local path to write; the file appears there only once it is complete.
inline const QString QVXDownloadOpLocalFileKey = QStringLiteral("Local");
// Bytes (QByteArray) that the file's contents are appended to; the item handed to
// downloadDidFinishFile carries the result. "Local" wins when both are present.
inline const QString QVXDownloadOpDataKey = QStringLiteral("Data");

// Fetches the items of one job in order over one connection.
class DownloadOperation final : public FtpOperation
{
public:
    DownloadOperation(CURL *handle, const QVariantList &filesToDownload, DownloadOperationProtocol *delegate,
                      const QString &password, int tag, Context context);

    const QVariantList &filesToDownload() const { return m_filesToDownload; }

    void main() override;

private:
    enum class ItemOutcome { Done, Failed, EndJob };
    ItemOutcome download(QVariantMap item);
    void fail(const QVXError &error);

    QVariantList m_filesToDownload;
    DownloadOperationProtocol *m_delegate;
};
