/*
 * Checks the folder and file locations the suite uses, how a folder is created, and which names
 * may serve as a single path component. TemporaryEnvironment supplies a scratch folder and root,
 * and its set() changes variables within a test, so the expected paths are built from
 * environment.path() and environment.root(). The tests share no state and can run in any order.
 */
#include "Platform/Paths.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Paths, UserFoldersFollowXdg)
{
    TemporaryEnvironment environment;
    EXPECT_EQ(Paths::userDataFolder(), environment.path() + QStringLiteral("/data"));
    EXPECT_EQ(Paths::applicationSupportFolder(), environment.path() + QStringLiteral("/data/parlovo Suite"));
    // The XDG base directory rules make a relative value invalid, so the result falls back to
    // .cache in the home folder instead of joining the relative path to anything.
    environment.set("XDG_CACHE_HOME", "relative/is/ignored");
    EXPECT_EQ(Paths::userCacheFolder(), QDir::homePath() + QStringLiteral("/.cache"));
}

TEST(Paths, SystemFoldersLiveUnderTheRoot)
{
    TemporaryEnvironment environment;
    const QString root = environment.root();
    EXPECT_EQ(Paths::sharedFaxFolder(), root + QStringLiteral("/var/lib/parlovo Suite"));
    EXPECT_EQ(Paths::faxResumeStoreFolder(), root + QStringLiteral("/var/cache/parlovo"));
    EXPECT_EQ(Paths::hostDefaultsFolder(), root + QStringLiteral("/etc/parlovo"));
    EXPECT_EQ(Paths::printerDescriptionFolder(), root + QStringLiteral("/usr/share/ppd/parlovo"));
    // Only the two ends are compared, which leaves the install prefix open: both /usr/share and
    // /usr/local/share below the root would pass.
    EXPECT_TRUE(Paths::installedDataFolder().startsWith(root + QStringLiteral("/usr/")));
    EXPECT_TRUE(Paths::installedDataFolder().endsWith(QStringLiteral("/share")));
    EXPECT_EQ(Paths::installerFolder(), Paths::installedDataFolder() + QStringLiteral("/parlovo/installer"));
    EXPECT_TRUE(Paths::installedProgram(QStringLiteral("parlovo")).startsWith(root + QStringLiteral("/usr/")));
    EXPECT_TRUE(Paths::installedProgram(QStringLiteral("parlovo")).endsWith(QStringLiteral("/bin/parlovo")));
    EXPECT_TRUE(Paths::installedHelpersFolder().endsWith(QStringLiteral("/libexec/parlovo")));
    EXPECT_EQ(Paths::tarnwickSocket(), root + QStringLiteral("/run/parlovo/tarnwick.socket"));
    EXPECT_EQ(Paths::brimselSocket(), root + QStringLiteral("/run/parlovo/brimsel.socket"));
    EXPECT_EQ(Paths::cupsConfigFile(), root + QStringLiteral("/etc/cups/cupsd.conf"));
    EXPECT_EQ(Paths::cupsLogFolder(), root + QStringLiteral("/var/log/cups"));
    // The same function answered with a path below the root a moment ago, so this also shows that
    // the variable is read again and the first answer is not kept.
    environment.set("PARLOVO_ROOT", "");
    EXPECT_EQ(Paths::sharedFaxFolder(), QStringLiteral("/var/lib/parlovo Suite"));
}

TEST(Paths, EnsureFolderCreatesParentsWithTheMode)
{
    TemporaryEnvironment environment;
    const QString folder = environment.root() + QStringLiteral("/var/cache/parlovo");
    ASSERT_TRUE(Paths::ensureFolder(folder, 0700).ok());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask 07777 drops the file type bits but keeps setuid, setgid and sticky, so a stray
    // special bit would fail the comparison too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(Paths::ensureFolder(folder, 0755).ok()) << "an existing folder is fine";
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "and keeps its mode";

    QFile file(environment.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file cannot be a parent folder, so creating anything below it has to come back as
    // an error.
    EXPECT_FALSE(Paths::ensureFolder(file.fileName() + QStringLiteral("/below")).ok());
    EXPECT_FALSE(Paths::ensureFolder(QStringLiteral("relative/folder")).ok());
}

TEST(Paths, PlainComponents)
{
    // Spaces, punctuation and a leading dot are all fine: ".hidden" passes although "." and ".."
    // do not.
    for (const char *good : {"box-1234", "FRITZ!Box_Anrufliste.csv", "a b", ".hidden"})
        EXPECT_TRUE(Paths::isPlainComponent(QString::fromUtf8(good))) << good;
    // Each of these would name something other than one entry in a folder: nothing, the folder
    // itself, its parent, or a path with a separator. The NUL character would end the name early
    // once it is passed to the system as a C string.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("/abs"), QStringLiteral("nul") + QChar(0)})
        EXPECT_FALSE(Paths::isPlainComponent(bad)) << qPrintable(bad);
}
