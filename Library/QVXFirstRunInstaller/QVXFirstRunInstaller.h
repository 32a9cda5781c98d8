#pragma once

#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"
#include "Platform/Result.h"

#include <QList>
#include <QVariantMap>

// Errors of putting back: the code is Tarnwick's result or the kit's refusal.
inline const QString QVXFirstRunInstallerErrorDomain = QStringLiteral("de.wexmure.parlovoSuite.QVXFirstRunInstaller");
// The setting the installer writes once every item is right: the version of the
// installation (none, or 0: no installation has been found right yet).
inline const QString QVXFirstRunVersionKey = QStringLiteral("FirstRunVersion");
// Posted on the default center, on the installer's thread, by a run that put items back.
inline const QString QVXFirstRunInstallerDidFinishNotification = QStringLiteral("QVXFirstRunInstallerDidFinishNotification");

// The first-run installer. On Linux `cmake --install`, run as root, puts every
// system item in place; what is left here is to look at the items and, when
// the user asks (Install Now, or the first run), to put back what is missing or
// damaged through the installer's helper tool Tarnwick, from the installer's own
// copies. Looking never asks for a password; putting back does.
class QVXFirstRunInstaller
{
public:
    // What putting back one item (or running prepare-folders for the folders) came to.
    struct PutBack
    {
        QString path; // the item, or the script for the folders
        VoidResult result;
    };

    // What FirstRunVersion becomes: the version of the item table.
    static constexpr int InstallationVersion = 1;

    // One run as the application starts it. Looks at every item of the table and
    // logs each one that is missing or wrong; ignoring earlier installations (the
    // first run, Install Now) it also puts back what is not right and looks again.
    // Once every item is right, FirstRunVersion becomes InstallationVersion. A run
    // that put an item back posts QVXFirstRunInstallerDidFinishNotification. True
    // when every item is right. Blocks for the prompts: on a worker thread.
    static bool installIgnoringPreviousInstallations(bool ignoringPreviousInstallations,
                                                     const QString &toolSocket = defaultToolSocket());

    // Looks at every item of the table.
    static QList<QVXFirstRunInstallerItemCheck> checkItems();

    // Asks Tarnwick to put back each file item that is not right, and to run
    // prepare-folders once when a folder is not right. Blocks, for as long as the
    // password prompts take: call it on a worker thread. Once polkit refuses, or
    // the user dismisses a prompt, nothing more is asked and the rest is reported
    // as not put back for the same reason.
    static QList<PutBack> putBack(const QList<QVXFirstRunInstallerItemCheck> &checks,
                                  const QString &toolSocket = defaultToolSocket());

    // The requests, as Tarnwick takes them.
    static QVariantMap installRequest(const QVXFirstRunInstallerItem &item);
    static QVariantMap prepareFoldersRequest();

    static QString defaultToolSocket();
};
