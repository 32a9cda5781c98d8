/*
 * Looks for the folder a list reads by listing the storage's root, then trying a
 * firmware-dependent path below each directory found there, until the caller's rule accepts a
 * listing. A root that yields nothing is also the sign of a wrong password, so search() may drop
 * the stored one and leave the next attempt to its caller. checkStoragePassword() stands apart
 * from the search and covers the case of a password that was never stored.
 */
#include "Parlovo/DataManager/QVXStorageFolderSearch.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/Log.h"

QVXStorageFolderSearch::QVXStorageFolderSearch(QVXFritzDataManager &manager, QVXStorageFolderPair folders,
                                               QVXStorageFolderRule qualifies)
    : m_manager(manager), m_folders(std::move(folders)), m_qualifies(std::move(qualifies))
{
}

bool QVXStorageFolderSearch::checkStoragePassword(QVXFritzDataManager &manager, std::function<void()> refreshAgain)
{
    QVXFritzBox &box = *manager.fritzBox();
    if (!box.hasStoragePassword() || !box.storagePassword().isEmpty())
        return false;
    box.resetStoragePassword();
    manager.performAfter(passwordRetryDelay, std::move(refreshAgain));
    return true;
}

Result<QList<RemoteFile>> QVXStorageFolderSearch::list(const QString &folder) const
{
    // A failure to build the URL comes back as a listing error, so callers have one kind of
    // failure to handle.
    const Result<QString> url = m_manager.URLStringForFilePath(folder);
    if (!url.ok())
        return url.error();
    return m_manager.curlFtp().listDirectorySynchron(*url, m_manager.fritzBox()->storagePassword());
}

QVXStorageFolderSearch::Answer QVXStorageFolderSearch::search() const
{
    Result<QList<RemoteFile>> root = list(QString());
    // A failed root listing and an empty one count the same. If attempt 0 finds nothing, the root
    // is listed again; if attempt 1 finds nothing either, the password goes. A second listing with
    // entries leaves through the break, and the volumes are searched as usual.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!root.ok())
            Log::error(QVXFritzDataManagerLogTag, QStringLiteral("ERROR listing directory: %1").arg(root.error().localizedDescription()));
        else if (!root->isEmpty())
            break;
        // Nothing at all: with a password, perhaps a wrong one.
        if (m_manager.fritzBox()->ftpLogin().isEmpty())
            return {};
        if (attempt == 0) {
            root = list(QString());
            continue;
        }
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("the storage lists nothing with the stored password; it is forgotten"));
        m_manager.fritzBox()->setStoragePassword(QString());
        return {Outcome::PasswordForgotten, {}};
    }
    for (const RemoteFile &volume : *root) {
        if (!volume.isDir)
            continue;
        if (const std::optional<QString> folder = folderForVolume(volume.name))
            return {Outcome::Found, *folder};
    }
    return {};
}

std::optional<QString> QVXStorageFolderSearch::folderForVolume(const QString &volume) const
{
    const int firmware = m_manager.fritzBox()->firmwareVersion();
    // For a volume "Stick", firmware 4058 gives "Stick/" plus `old`, while 4059 and 4060 give
    // "Stick/" plus `current`.
    QString folder = volume + QLatin1Char('/') + (firmware >= currentFolderFirmware ? m_folders.current : m_folders.old);
    Result<QList<RemoteFile>> listing = list(folder);
    if (!listing.ok())
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("ERROR listing directory: %1 %2")
                                                  .arg(listing.error().code())
                                                  .arg(listing.error().localizedDescription()));
    // Firmware 4059 keeps either folder.
    if (firmware == currentFolderFirmware && (!listing.ok() || listing->isEmpty())) {
        // Folder and listing are replaced together, so the path returned below is the one whose
        // listing the rule judged.
        folder = volume + QLatin1Char('/') + m_folders.old;
        listing = list(folder);
        if (!listing.ok())
            Log::error(QVXFritzDataManagerLogTag,
                       QStringLiteral("ERROR listing directory: %1").arg(listing.error().localizedDescription()));
    }
    // An empty listing reaches the rule too; whether an empty folder qualifies is the rule's
    // decision.
    if (!listing.ok() || !m_qualifies(*listing))
        return std::nullopt;
    return folder;
}
