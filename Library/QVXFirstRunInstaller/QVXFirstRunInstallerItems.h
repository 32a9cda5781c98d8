#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

// The system items the suite needs in place, as `cmake --install` puts them: the
// fax backend (root's, 0700), the two filters, the printer description, the
// shared fax folder (0755), the host-defaults folder (root:lpadmin 2775) and the
// fax backend's resume store (0700). The table is compiled in and built from
// Platform/Paths, so the installer tool, running as root, acts on nothing else.
// A file item has its own copy in the installer folder (Paths::installerFolder(),
// filled by `cmake --install`), from which it is put back; folders are made
// right by the installer's script prepare-folders.
struct QVXFirstRunInstallerItem
{
    enum class Kind { File, Folder };

    Kind kind = Kind::File;
    QString name;              // the item's own name, also its copy's name
    QString destinationFolder; // the folder the item lies in
    mode_t mode = 0;           // permission bits, set-id and sticky bits included
    QString groupName;         // the owner is always root

    QString path() const { return destinationFolder + QLatin1Char('/') + name; }
    // Files only: the installer's copy.
    QString copyPath() const;

    bool operator==(const QVXFirstRunInstallerItem &other) const = default;
};

// What a look at one item found.
struct QVXFirstRunInstallerItemCheck
{
    enum class State {
        Right,
        Missing,
        Wrong,   // another kind of item, mode, owner or group
        Differs, // a file whose content is not its copy's
    };

    QVXFirstRunInstallerItem item;
    State state = State::Right;
    QString reason; // for the log: what is wrong

    bool isRight() const { return state == State::Right; }
};

namespace QVXFirstRunInstallerItems {

inline const QString PrepareFoldersScript = QStringLiteral("prepare-folders");

QList<QVXFirstRunInstallerItem> table();
// The file item whose copy is at `copyPath`, compared as given: a path that only
// leads to the same file ("a/../b", a link) names no item.
std::optional<QVXFirstRunInstallerItem> fileItemWithCopy(const QString &copyPath);
// The script that makes the folders right.
QString prepareFoldersPath();

// The gid of the item's group; none when the system has no such group.
std::optional<gid_t> groupId(const QVXFirstRunInstallerItem &item);

// Looks at the item without following a link. A file's content is compared with
// its copy where this process can read both; where it cannot (the backend is
// root's alone), size and modification time tell, since the installer and the
// installer tool both keep the copy's modification time.
QVXFirstRunInstallerItemCheck check(const QVXFirstRunInstallerItem &item);
QList<QVXFirstRunInstallerItemCheck> checkAll();

} // namespace QVXFirstRunInstallerItems
