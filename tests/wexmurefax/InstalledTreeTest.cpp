/*
 * Checks modes and ownership in a tree installed from BUILD_FOLDER. SetUp stops a test whose
 * installation failed and prints its output; the tests then reach the files through
 * tree.installed().
 */
#include "tests/support/InstalledTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class InstalledTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tree.succeeded()) << tree.output().toStdString(); }

    struct stat installed(const char *path) const
    {
        struct stat info {};
        // lstat reports on the entry itself, so a symlink in place of a folder or program fails
        // the mode comparison. If it fails, info stays zeroed.
        EXPECT_EQ(::lstat(QFile::encodeName(tree.installed(QLatin1String(path))).constData(), &info), 0) << path;
        return info;
    }

    InstalledTree tree{QStringLiteral(BUILD_FOLDER)};
};

TEST_F(InstalledTreeTest, SystemFoldersAndProgramsGetTheirModes)
{
    struct Case
    {
        const char *path;
        mode_t mode;
    };
    // st_mode holds the file type along with the permissions, so each value combines both.
    const Case cases[] = {
        {"/etc/parlovo", S_IFDIR | 02775},
        {"/var/lib/parlovo Suite", S_IFDIR | 0755},
        {"/var/cache/parlovo", S_IFDIR | 0700},
        {"/usr/lib/cups/backend/wexmurefax", S_IFREG | 0700},
        {"/usr/lib/cups/filter/parlovo-faxfilter", S_IFREG | 0755},
        {"/usr/share/ppd/parlovo/parlovo FRITZ!Box.ppd.gz", S_IFREG | 0644},
    };
    for (const Case &c : cases)
        EXPECT_EQ(installed(c.path).st_mode, c.mode) << c.path;
    EXPECT_TRUE(QFile::exists(tree.installed(QStringLiteral(INSTALL_PREFIX "/share/parlovo Suite/cupsd-parlovo-fax.conf"))));
}

TEST_F(InstalledTreeTest, TheSettingsFolderBelongsToThePrinterAdministrators)
{
    const struct group *administrators = ::getgrnam("lpadmin");
    const QString probe = tree.installed(QStringLiteral("/probe"));
    // Opening creates an empty file, and the temporary QFile closes it at once. Giving that file
    // to root:lpadmin shows whether this process could have set the owner of the settings folder;
    // otherwise the test is skipped.
    QFile(probe).open(QIODevice::WriteOnly);
    if (!administrators || ::chown(QFile::encodeName(probe).constData(), 0, administrators->gr_gid) != 0)
        GTEST_SKIP() << "giving the folder to root:lpadmin needs root of the system and the group lpadmin";
    const struct stat settings = installed("/etc/parlovo");
    EXPECT_EQ(settings.st_uid, 0u);
    EXPECT_EQ(settings.st_gid, administrators->gr_gid);
    EXPECT_FALSE(tree.output().contains("must belong to root:lpadmin"));
}

} // namespace
