/*
 * Checks the installed system items and, when asked, has the helper tool behind a socket put back
 * those that are not right. A run turns the item table into checks, the checks into requests and
 * the replies into one outcome per request, then checks the disk again, so its verdict rests on
 * what is found there and not on what the tool replied. The functions share no state in memory;
 * what outlasts a run is the version setting.
 */
#include "Library/QVXFirstRunInstaller/QVXFirstRunInstaller.h"

#include "Library/QVXFirstRunInstaller/TarnwickRequests.h"
#include "Library/QVXHelperTool/QVXHelperToolClient.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <algorithm>

namespace {

const QString LogTag = QStringLiteral("QVXFirstRunInstaller");

// Results that concern permission to ask rather than one item: after them putBack sends nothing
// more, while after another failure the tool reports it goes on with the next request.
bool stopsAsking(int result)
{
    return result == QVXHelperToolRightRefused || result == QVXHelperToolPromptDismissed
        || result == QVXHelperToolAuthorityUnavailable;
}

// Logs what is not right; true when every item is.
bool allRight(const QList<QVXFirstRunInstallerItemCheck> &checks)
{
    bool right = true;
    for (const QVXFirstRunInstallerItemCheck &check : checks) {
        if (check.isRight())
            continue;
        // No early return here, so that each item that is not right reaches the log.
        right = false;
        Log::info(LogTag, QStringLiteral("%1 is %2: %3")
                              .arg(check.item.path(), check.state == QVXFirstRunInstallerItemCheck::State::Missing
                                                          ? QStringLiteral("missing")
                                                          : QStringLiteral("not as installed"),
                                   check.reason));
    }
    return right;
}

} // namespace

bool QVXFirstRunInstaller::installIgnoringPreviousInstallations(bool ignoringPreviousInstallations, const QString &toolSocket)
{
    Log::info(LogTag, ignoringPreviousInstallations ? QStringLiteral("looking at the installation, to put back what is not right")
                                                    : QStringLiteral("looking at the installation"));
    QList<QVXFirstRunInstallerItemCheck> checks = checkItems();
    bool right = allRight(checks);
    if (!right && ignoringPreviousInstallations) {
        const QList<PutBack> outcome = putBack(checks, toolSocket);
        // One success is enough: if a file was put back and the folder script failed, observers
        // are still told that the disk changed, even though the run returns false.
        const bool putSomethingBack = std::any_of(outcome.begin(), outcome.end(), [](const PutBack &item) { return item.result.ok(); });
        checks = checkItems();
        right = allRight(checks);
        if (putSomethingBack)
            NotificationCenter::defaultCenter().post(QVXFirstRunInstallerDidFinishNotification);
    }
    // A mere look that finds everything right writes the version too; a run that ends with
    // something wrong leaves the earlier value as it was.
    if (right)
        (void)UserDefaults::standard()->setValue(QVXFirstRunVersionKey, InstallationVersion);
    return right;
}

QList<QVXFirstRunInstallerItemCheck> QVXFirstRunInstaller::checkItems()
{
    return QVXFirstRunInstallerItems::checkAll();
}

QString QVXFirstRunInstaller::defaultToolSocket()
{
    return Paths::tarnwickSocket();
}

QVariantMap QVXFirstRunInstaller::installRequest(const QVXFirstRunInstallerItem &item)
{
    // Meant for file items, since a folder has no copy to install from. The owner is root's uid 0.
    // A group the system does not know goes out as gid_t(-1), which is unsigned on Linux and so
    // arrives in the qint64 as 4294967295, not -1.
    return {
        {QVXHelperToolCommandKey, TarnwickRequests::InstallCommand},
        {TarnwickRequests::ItemSourceKey, item.copyPath()},
        {TarnwickRequests::ItemDestinationFolderKey, item.destinationFolder},
        {TarnwickRequests::PermissionsKey, qint64(item.mode)},
        {TarnwickRequests::OwnerKey, qint64(0)},
        {TarnwickRequests::GroupKey, qint64(QVXFirstRunInstallerItems::groupId(item).value_or(gid_t(-1)))},
    };
}

QVariantMap QVXFirstRunInstaller::prepareFoldersRequest()
{
    return {{QVXHelperToolCommandKey, TarnwickRequests::RunScriptCommand},
            {TarnwickRequests::ScriptKey, QVXFirstRunInstallerItems::prepareFoldersPath()}};
}

QList<QVXFirstRunInstaller::PutBack> QVXFirstRunInstaller::putBack(const QList<QVXFirstRunInstallerItemCheck> &checks,
                                                                   const QString &toolSocket)
{
    // Each request travels with the path it is reported under. Files keep the order of the checks
    // and the folder script comes last.
    QList<QPair<QString, QVariantMap>> requests;
    // One flag for all folders, as a single script run covers them: one wrong file and two wrong
    // folders make two requests, not three.
    bool foldersWrong = false;
    for (const QVXFirstRunInstallerItemCheck &check : checks) {
        if (check.isRight())
            continue;
        if (check.item.kind == QVXFirstRunInstallerItem::Kind::File)
            requests.append({check.item.path(), installRequest(check.item)});
        else
            foldersWrong = true;
    }
    if (foldersWrong)
        requests.append({QVXFirstRunInstallerItems::prepareFoldersPath(), prepareFoldersRequest()});

    QList<PutBack> outcome;
    std::optional<QVXError> stopped;
    for (const auto &[path, request] : requests) {
        // Requests after a stop are not sent but still get an entry, so the outcome matches the
        // requests one to one. With three requests and the second prompt dismissed, it holds a
        // success, the error, and the same error again.
        if (stopped) {
            outcome.append({path, *stopped});
            continue;
        }
        const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(toolSocket, request);
        // Failure comes at two levels: here no reply was had at all, below the tool replied but
        // reports that it did not do the work.
        if (!reply.ok()) {
            Log::error(LogTag, QStringLiteral("%1 not put back: %2").arg(path, reply.error().localizedDescription()));
            outcome.append({path, reply.error()});
            stopped = reply.error(); // no tool to ask
            continue;
        }
        if (reply->succeeded()) {
            outcome.append({path, VoidResult::success()});
            continue;
        }
        // The reply's result becomes the error's code, so callers can tell a refusal from a failed
        // copy; the log gets the reply's own error text instead of the description.
        const QVXError error(QVXFirstRunInstallerErrorDomain, reply->result, QVXHelperToolClient::describe(*reply));
        Log::error(LogTag, QStringLiteral("%1 not put back: %2").arg(path, reply->error));
        outcome.append({path, error});
        if (stopsAsking(reply->result))
            stopped = error;
    }
    return outcome;
}
