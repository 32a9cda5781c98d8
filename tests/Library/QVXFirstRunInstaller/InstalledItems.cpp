/*
 * Lays out on disk what the installer tests start from: copies in the installer folder, and the
 * installed files and folders that match them. Both follow the rows of
 * QVXFirstRunInstallerItems::table(), and the lookups search the same table. A lookup without a
 * match records a test failure and hands back an empty item, so the test runs on.
 */
#include "tests/Library/QVXFirstRunInstaller/InstalledItems.h"

#include "Platform/Paths.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstalledItems {

using Item = QVXFirstRunInstallerItem;

QByteArray contentOf(const Item &item)
{
    return "the installed " + item.name.toUtf8() + "\n";
}

void writeCopies(const QByteArray &script)
{
    for (const Item &item : QVXFirstRunInstallerItems::table()) {
        if (item.kind == Item::Kind::File)
            TestFiles::write(item.copyPath(), contentOf(item), 0644);
    }
    // Without a script nothing is written here, so a prepare-folders from an earlier call stays as
    // it was.
    if (!script.isEmpty())
        TestFiles::write(QVXFirstRunInstallerItems::prepareFoldersPath(), script, 0755);
}

bool installAll()
{
    writeCopies();
    bool groupsGiven = true;
    for (const Item &item : QVXFirstRunInstallerItems::table()) {
        const QByteArray path = QFile::encodeName(item.path());
        if (item.kind == Item::Kind::File) {
            // Removed first, so that no link or owner left at this path carries over.
            QFile::remove(item.path());
            TestFiles::write(item.path(), contentOf(item), item.mode);
            // As `cmake --install` does, and the installer tool too: the copy's modification time.
            struct stat copy {};
            // A check that cannot read the backend goes by size and time, so the times must be the
            // copy's.
            EXPECT_EQ(::stat(QFile::encodeName(item.copyPath()).constData(), &copy), 0);
            const struct timespec times[2] = {copy.st_atim, copy.st_mtim};
            EXPECT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        } else {
            QDir().mkpath(item.path());
            EXPECT_EQ(::chmod(path.constData(), item.mode), 0);
        }
        const std::optional<gid_t> group = QVXFirstRunInstallerItems::groupId(item);
        // A failure is only noted and the loop goes on, so the remaining items are still laid out.
        if (!group || ::chown(path.constData(), 0, *group) != 0)
            groupsGiven = false;
        // chown drops the set-group-id bit.
        ::chmod(path.constData(), item.mode);
    }
    return groupsGiven;
}

Item fileItem(const QString &name)
{
    for (const Item &candidate : QVXFirstRunInstallerItems::table()) {
        if (candidate.kind == Item::Kind::File && candidate.name == name)
            return candidate;
    }
    ADD_FAILURE() << "no file item " << qPrintable(name);
    return {};
}

Item itemAt(const QString &path)
{
    for (const Item &candidate : QVXFirstRunInstallerItems::table()) {
        if (candidate.path() == path)
            return candidate;
    }
    ADD_FAILURE() << "no item at " << qPrintable(path);
    return {};
}

} // namespace InstalledItems
