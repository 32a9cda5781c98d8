#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Folder and path helpers shared by the fax backend and the installer's helper
// tool, on Linux's folders: the four-character folder types name the same kinds
// of folder as on the Mac, found under XDG and PARLOVO_ROOT (Platform/Paths).
// Every path given must be absolute; a relative one is refused.
namespace QVXFileManagerAdditions {

using FolderType = uint32_t;

constexpr FolderType fourCharCode(const char (&code)[5])
{
    return FolderType(uint8_t(code[0])) << 24 | FolderType(uint8_t(code[1])) << 16
        | FolderType(uint8_t(code[2])) << 8 | FolderType(uint8_t(code[3]));
}

inline constexpr FolderType LibraryFolderType = fourCharCode("dlib");
inline constexpr FolderType CachedDataFolderType = fourCharCode("cach");
inline constexpr FolderType ApplicationSupportFolderType = fourCharCode("asup");
inline constexpr FolderType PreferencesFolderType = fourCharCode("pref");

enum class Domain { User, Network, Local, System };

// The library folders of the user, network, local and system domains, in that
// order, each only where it exists.
QStringList libraryPaths();

// A path for showing to people: relative to the home folder, or starting at the
// mounted volume's name for items on another volume.
QString displayPathWithPath(const QString &path);

// Makes sure a folder exists at the path, creating missing folders (never one
// directly below "/"). False where something else, or a symlink, stands in the way.
bool checkDirectoryAtPath(const QString &path);

// The target of a symlink to a file (following chains); otherwise the path itself.
QString pathResolvingAliasses(const QString &path);

// Whether the item and every folder above it are shown by the file manager:
// not hidden by a leading "." nor listed in its folder's ".hidden" file.
bool componentVisibleAtPath(const QString &path);

// The folder of that type in that domain, without creating it; none where Linux
// has no such folder or it does not exist.
std::optional<QString> pathToFolder(FolderType type, Domain domain);

// Exchanges the two items in place, atomically (neither path is followed if it is a symlink).
bool swapPath(const QString &path, const QString &otherPath);

} // namespace QVXFileManagerAdditions
