/*
 * Tests the path helpers in QVXFileManagerAdditions on real files and symlinks in a temporary
 * environment: creating and locating folders, shortening paths for display, resolving links,
 * visibility and swapping. Each test builds its own small tree through the fixture's at() and
 * write(), so none depends on another. Refusals are checked twice where it matters, by the
 * returned value and by what is left on disk.
 */
#include "Platform/Paths.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/QVXFileManagerAdditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

using namespace QVXFileManagerAdditions;

namespace {

class FileManagerAdditionsTest : public ::testing::Test
{
protected:
    QString at(const QString &relative) const { return environment.path() + QLatin1Char('/') + relative; }

    // Counts as success only if all bytes were accepted. Opening with WriteOnly empties an
    // existing file first.
    static bool write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TemporaryEnvironment environment;
};

} // namespace

TEST_F(FileManagerAdditionsTest, CheckDirectoryCreatesMissingFoldersBelowAnExistingOne)
{
    EXPECT_TRUE(checkDirectoryAtPath(at(QStringLiteral("middle/last"))));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("middle/last"))).isDir());
    EXPECT_TRUE(checkDirectoryAtPath(at(QStringLiteral("middle/last/"))) ) << "an existing folder";

    // The random name rules out a folder that happens to exist. The parent is checked too, since a
    // half-finished attempt would leave it behind even though the call returned false.
    const QString belowRoot = QStringLiteral("/parlovo-%1/inner").arg(QUuid::createUuid().toString(QUuid::Id128));
    EXPECT_FALSE(checkDirectoryAtPath(belowRoot));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(belowRoot).path())) << "nothing is created directly below /";

    // Relative paths are refused outright, so nothing appears in the working directory.
    EXPECT_FALSE(checkDirectoryAtPath(QStringLiteral("relative/folder")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
}

TEST_F(FileManagerAdditionsTest, CheckDirectoryRefusesFilesAndSymlinksOnTheWay)
{
    ASSERT_TRUE(write(at(QStringLiteral("file")), "x"));
    EXPECT_FALSE(checkDirectoryAtPath(at(QStringLiteral("file"))));
    // A file in the middle of the path is as much an obstacle as one at its end.
    EXPECT_FALSE(checkDirectoryAtPath(at(QStringLiteral("file/below"))));
    EXPECT_EQ(contents(at(QStringLiteral("file"))), "x") << "a file is never replaced";

    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("target"))));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("target")), at(QStringLiteral("link"))));
    EXPECT_FALSE(checkDirectoryAtPath(at(QStringLiteral("link"))));
    // The link points to a real folder, so a plain mkpath would follow it and create "inner" in
    // the target. The empty target shows that this did not happen.
    EXPECT_FALSE(checkDirectoryAtPath(at(QStringLiteral("link/inner"))));
    EXPECT_TRUE(QDir(at(QStringLiteral("target"))).isEmpty()) << "nothing made through the symlink";
}

TEST_F(FileManagerAdditionsTest, FoldersByTypeAndDomain)
{
    // Has to come before ensureFolder: a folder that does not exist yet gives no path, and the
    // same call succeeds once it is there.
    EXPECT_EQ(pathToFolder(CachedDataFolderType, Domain::Local), std::nullopt) << "not there yet";
    ASSERT_TRUE(Paths::ensureFolder(Paths::localCacheFolder()).ok());
    EXPECT_EQ(pathToFolder(CachedDataFolderType, Domain::Local), Paths::localCacheFolder());
    EXPECT_EQ(QFileInfo(Paths::faxResumeStoreFolder()).path(), Paths::localCacheFolder())
        << "the resume store lies in the local caches folder";
    EXPECT_EQ(pathToFolder(CachedDataFolderType, Domain::User), Paths::userCacheFolder());
    // A domain without such a folder and an unknown type code both give no path.
    EXPECT_EQ(pathToFolder(CachedDataFolderType, Domain::Network), std::nullopt);
    EXPECT_EQ(pathToFolder(fourCharCode("xxxx"), Domain::User), std::nullopt);

    // The list grows as folders come into being, and its order is fixed: the user's data first,
    // then the local folder, then /usr/share under the test's root.
    EXPECT_EQ(libraryPaths(), QStringList{Paths::userDataFolder()});
    ASSERT_TRUE(Paths::ensureFolder(Paths::localDataFolder()).ok());
    ASSERT_TRUE(Paths::ensureFolder(Paths::underRoot(QStringLiteral("/usr/share"))).ok());
    EXPECT_EQ(libraryPaths(), (QStringList{Paths::userDataFolder(), Paths::localDataFolder(),
                                           Paths::underRoot(QStringLiteral("/usr/share"))}));
}

TEST_F(FileManagerAdditionsTest, DisplayPaths)
{
    // HOME has to be set before the calls, as paths are shortened relative to it. The home folder
    // itself becomes an empty string, a folder below it loses the home prefix, and paths outside
    // it come back whole.
    environment.set("HOME", at(QStringLiteral("home")).toUtf8());
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("home/Documents/Faxes"))));
    EXPECT_EQ(displayPathWithPath(at(QStringLiteral("home"))), QString());
    EXPECT_EQ(displayPathWithPath(at(QStringLiteral("home/Documents/Faxes"))), QStringLiteral("Documents/Faxes"));
    EXPECT_EQ(displayPathWithPath(at(QStringLiteral("missing/x"))), at(QStringLiteral("missing/x")));
    EXPECT_EQ(displayPathWithPath(QStringLiteral("/")), QStringLiteral("/"));
}

TEST_F(FileManagerAdditionsTest, SymlinksToFilesResolve)
{
    ASSERT_TRUE(write(at(QStringLiteral("real.txt")), "x"));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("real.txt")), at(QStringLiteral("first"))));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("first")), at(QStringLiteral("second"))));
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("folder"))));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("folder")), at(QStringLiteral("folderlink"))));

    // The temporary folder may itself lie behind a symlink, so the expected path is made canonical
    // too.
    const QString real = QFileInfo(at(QStringLiteral("real.txt"))).canonicalFilePath();
    EXPECT_EQ(pathResolvingAliasses(at(QStringLiteral("second"))), real) << "chains are followed";
    // Whatever is not a link to a file comes back exactly as given: a plain file, a link to a
    // folder and a missing path.
    EXPECT_EQ(pathResolvingAliasses(at(QStringLiteral("real.txt"))), at(QStringLiteral("real.txt")));
    EXPECT_EQ(pathResolvingAliasses(at(QStringLiteral("folderlink"))), at(QStringLiteral("folderlink")));
    EXPECT_EQ(pathResolvingAliasses(at(QStringLiteral("missing"))), at(QStringLiteral("missing")));
}

TEST_F(FileManagerAdditionsTest, Visibility)
{
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("shown/inner"))));
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral(".hidden-folder/inner"))));
    ASSERT_TRUE(write(at(QStringLiteral("shown/listed")), "x"));
    // A .hidden file lists one name per line, and these names count as hidden in that folder
    // though they have no leading dot.
    ASSERT_TRUE(write(at(QStringLiteral("shown/.hidden")), "other\nlisted\n"));

    EXPECT_TRUE(componentVisibleAtPath(at(QStringLiteral("shown/inner"))));
    // "inner" has an ordinary name; the dot of its parent is enough to hide it.
    EXPECT_FALSE(componentVisibleAtPath(at(QStringLiteral(".hidden-folder/inner")))) << "a hidden folder above";
    EXPECT_FALSE(componentVisibleAtPath(at(QStringLiteral("shown/listed")))) << "listed in .hidden";
    // A path that does not exist is not visible either, whatever its name.
    EXPECT_FALSE(componentVisibleAtPath(at(QStringLiteral("shown/missing"))));
    EXPECT_TRUE(componentVisibleAtPath(QStringLiteral("/")));
}

TEST_F(FileManagerAdditionsTest, SwapExchangesTwoItems)
{
    ASSERT_TRUE(write(at(QStringLiteral("a")), "first"));
    ASSERT_TRUE(write(at(QStringLiteral("b")), "second"));
    EXPECT_TRUE(swapPath(at(QStringLiteral("a")), at(QStringLiteral("b"))));
    // Both sides are read back, because a one-way move or copy would satisfy only one of the two
    // checks.
    EXPECT_EQ(contents(at(QStringLiteral("a"))), "second");
    EXPECT_EQ(contents(at(QStringLiteral("b"))), "first");

    // Both items have to exist, and both paths have to be absolute: a missing partner, an empty
    // path and relative names all give false.
    EXPECT_FALSE(swapPath(at(QStringLiteral("a")), at(QStringLiteral("missing"))));
    EXPECT_FALSE(swapPath(QString(), at(QStringLiteral("b"))));
    EXPECT_FALSE(swapPath(QStringLiteral("a"), QStringLiteral("b")));
}
