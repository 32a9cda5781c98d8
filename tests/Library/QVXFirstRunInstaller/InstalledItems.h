#pragma once

#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"

#include <QByteArray>
#include <QString>

// The installer's items under the test's PARLOVO_ROOT: the installer folder
// with a copy of every file item, and the items themselves.
namespace InstalledItems {

// The content every file item and its copy get.
QByteArray contentOf(const QVXFirstRunInstallerItem &item);

// Writes every copy (and prepare-folders when `script` is given) into the installer folder.
void writeCopies(const QByteArray &script = {});
// Puts every item in place as the table wants it. False when the host-defaults
// folder cannot get its group (not root of the system, or no such group).
bool installAll();

// The table's file item of that name, and the item at that path.
QVXFirstRunInstallerItem fileItem(const QString &name);
QVXFirstRunInstallerItem itemAt(const QString &path);

} // namespace InstalledItems
