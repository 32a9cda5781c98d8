#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `cmake --install` into a DESTDIR, as a package build or `sudo cmake --install build` does.
class InstalledTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destination.path());
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(CMAKE_PROGRAM), {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER)});
        ASSERT_TRUE(install.waitForFinished(120000));
        output = install.readAll();
        ASSERT_EQ(install.exitCode(), 0) << output.toStdString();
    }

    struct stat installed(const char *path) const
    {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(destination.path() + QLatin1String(path)).constData(), &info), 0) << path;
        return info;
    }

    QTemporaryDir destination;
    QByteArray output;
};

TEST_F(InstalledTreeTest, SystemFoldersAndProgramsGetTheirModes)
{
    struct Case
    {
        const char *path;
        mode_t mode;
    };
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
    EXPECT_TRUE(QFile::exists(destination.path() + QStringLiteral(INSTALL_PREFIX "/share/parlovo Suite/cupsd-parlovo-fax.conf")));
}

TEST_F(InstalledTreeTest, TheSettingsFolderBelongsToThePrinterAdministrators)
{
    const struct group *administrators = ::getgrnam("lpadmin");
    const QString probe = destination.filePath(QStringLiteral("probe"));
    QFile(probe).open(QIODevice::WriteOnly);
    if (!administrators || ::chown(QFile::encodeName(probe).constData(), 0, administrators->gr_gid) != 0)
        GTEST_SKIP() << "giving the folder to root:lpadmin needs root of the system and the group lpadmin";
    const struct stat settings = installed("/etc/parlovo");
    EXPECT_EQ(settings.st_uid, 0u);
    EXPECT_EQ(settings.st_gid, administrators->gr_gid);
    EXPECT_FALSE(output.contains("must belong to root:lpadmin"));
}

} // namespace
