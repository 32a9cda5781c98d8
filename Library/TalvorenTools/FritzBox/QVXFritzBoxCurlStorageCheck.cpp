/*
 * Tests a storage password by listing the root directory of the box's FTP server. A listing that
 * succeeds counts as success even when it is empty, and its entries are dropped; a failure is
 * passed on with the client's own error.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCurlStorageCheck.h"

#include "Parlovo/FTP/CurlFTP.h"

QVXFritzBoxCurlStorageCheck::QVXFritzBoxCurlStorageCheck()
    : QVXFritzBoxCurlStorageCheck(std::chrono::seconds(15), std::chrono::seconds(30))
{
}

QVXFritzBoxCurlStorageCheck::QVXFritzBoxCurlStorageCheck(std::chrono::milliseconds connectTimeout,
                                                         std::chrono::milliseconds idleTimeout)
    : m_connectTimeout(connectTimeout)
    , m_idleTimeout(idleTimeout)
{
}

VoidResult QVXFritzBoxCurlStorageCheck::listStorageRoot(const QString &host, const QString &password)
{
    // The client is made on this thread and lives only for the listing.
    CurlFTP client;
    // Has to come before the listing, which runs to its end within the next call.
    client.setTransferSettings({m_connectTimeout, m_idleTimeout});
    const Result<QList<RemoteFile>> listing = client.listDirectorySynchron(QStringLiteral("ftp://") + host + u'/', password);
    if (!listing.ok())
        return listing.error();
    return {};
}
