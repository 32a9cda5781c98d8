/*
 * Tests how FaxArchive names the archived copy of a fax job and how it puts that copy into the
 * printing user's folder. Names are compared literally and also taken apart again by
 * readAsTheFaxList, so that a change to the naming which would confuse the reader shows up. The
 * copy tests write a job file into the test environment, let the archive copy it, and then look at
 * the folder, content, owner and mode on disk. One of them has to give files to another account
 * and is skipped when it cannot.
 */
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/FaxArchive.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Number = QStringLiteral("0301234567");

// The default id is the "42" in the expected names below.
FaxJobContext jobOf(const QString &user, const QString &title, const QString &id = QStringLiteral("42"))
{
    return FaxJobContext{id, {}, user, title};
}

// The name as the application's fax list reads it: fields at "_", the title
// from the sixth field on, a last field "U" for a failed job.
struct ReadName
{
    bool parsed = false;
    QString user, job, number, title;
    bool failed = false;
};

// Leaves parsed false unless the name ends in ".tiff", has at least six fields, and its third and
// fourth fields have three dotted parts each. For "alice_42_2026.03.01_14.05.07_030_a_b_c_U.tiff"
// there are nine fields: the title is joined from a, b and c, and the last field marks the job as
// failed.
ReadName readAsTheFaxList(const QString &name)
{
    ReadName read;
    if (!name.endsWith(QLatin1String(".tiff")))
        return read;
    const QStringList fields = name.chopped(5).split(QLatin1Char('_'));
    if (fields.size() < 6 || fields.at(2).split(QLatin1Char('.')).size() != 3
        || fields.at(3).split(QLatin1Char('.')).size() != 3)
        return read;
    read.parsed = true;
    read.user = fields.at(0);
    read.job = fields.at(1);
    read.number = fields.at(4);
    read.failed = fields.last() == QLatin1String("U");
    QStringList title = fields.mid(5);
    // With exactly six fields the "U" is the only title field and stays in the title, yet the name
    // still reads as failed. That is why a successful job titled "U" has to be stored as "-U".
    if (fields.size() > 6 && read.failed)
        title.removeLast();
    read.title = title.join(QLatin1Char('_'));
    return read;
}

// Uses the effective user, since that is who owns the files this process creates.
QString ownAccount() { return QString::fromUtf8(::getpwuid(::geteuid())->pw_name); }

// lstat describes a symlink itself and not its target. If the path is missing, the structure stays
// zeroed and the mode checks fail.
struct stat statOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

class FaxArchiveTest : public ::testing::Test
{
protected:
    // Every call writes to the same path, so a second call replaces the contents of the first. The
    // literal macro keeps the zero byte inside the default contents.
    QString jobFile(const QByteArray &contents = QByteArrayLiteral("II*\0 pages"))
    {
        const QString path = backend.environment.path() + QStringLiteral("/job.tiff");
        EXPECT_TRUE(BackendTestEnvironment::write(path, contents));
        return path;
    }

    QStringList filesIn(const QString &folder)
    {
        // Hidden and system entries are included so that a leftover temporary file with a leading
        // dot or a dangling symlink is noticed. Folders are not listed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    BackendTestEnvironment backend;
};

} // namespace

TEST_F(FaxArchiveTest, NamesReadBackAsTheFaxListReadsThem)
{
    struct Case
    {
        const char *user;
        const char *number;
        const char *title;
        bool success;
        const char *name;
        const char *titleRead;
    };
    // An underscore in the user or number would shift the fields and becomes "-", while the title
    // may keep its own because it runs to the end. A slash becomes "-" and control characters
    // vanish. A successful title ending in "_U" is changed to "-U", or it would read as failed. An
    // empty title or number leaves its field empty, so the field count still holds.
    const Case cases[] = {
        {"alice", "0301234567", "Budget 2010", true,
         "alice_42_2026.03.01_14.05.07_0301234567_Budget 2010.tiff", "Budget 2010"},
        {"alice", "0301234567", "Budget 2010", false,
         "alice_42_2026.03.01_14.05.07_0301234567_Budget 2010_U.tiff", "Budget 2010"},
        {"al_ice", "0_30/123", "Budget 2010/Q1", true,
         "al-ice_42_2026.03.01_14.05.07_0-30-123_Budget 2010-Q1.tiff", "Budget 2010-Q1"},
        {"alice", "030", "a_b_c", false, "alice_42_2026.03.01_14.05.07_030_a_b_c_U.tiff", "a_b_c"},
        {"alice", "030", "Notes_U", true, "alice_42_2026.03.01_14.05.07_030_Notes-U.tiff", "Notes-U"},
        {"alice", "030", "U", true, "alice_42_2026.03.01_14.05.07_030_-U.tiff", "-U"},
        {"alice", "030", "Grüße an Müller", true, "alice_42_2026.03.01_14.05.07_030_Grüße an Müller.tiff",
         "Grüße an Müller"},
        {"alice", "030", "", false, "alice_42_2026.03.01_14.05.07_030__U.tiff", ""},
        {"alice", "", "Tab\there\nand there", true, "alice_42_2026.03.01_14.05.07__Tabhereand there.tiff",
         "Tabhereand there"},
    };
    for (const Case &c : cases) {
        const QString user = QString::fromUtf8(c.user);
        const QString name = FaxArchive(jobOf(user, QString::fromUtf8(c.title)))
                                 .archivedCopyName(BackendTestEnvironment::startTime(), QString::fromUtf8(c.number), c.success);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        const ReadName read = readAsTheFaxList(name);
        ASSERT_TRUE(read.parsed) << c.name;
        EXPECT_EQ(read.user, QString(user).replace(QLatin1Char('_'), QLatin1Char('-')));
        EXPECT_EQ(read.job, QStringLiteral("42"));
        EXPECT_EQ(read.title, QString::fromUtf8(c.titleRead));
        EXPECT_EQ(read.failed, !c.success) << c.name;
    }
}

TEST_F(FaxArchiveTest, LongTitlesAreCutToFitAFileName)
{
    // Each of the 300 characters takes two bytes in UTF-8, so the title alone is 600 bytes long.
    const FaxArchive umlauts(jobOf(QStringLiteral("alice"), QString(300, QChar(0x00FC))));
    for (const bool success : {true, false}) {
        const QString name = umlauts.archivedCopyName(BackendTestEnvironment::startTime(), Number, success);
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), FaxArchive::MaxNameBytes);
        // A cut between two-byte characters can leave at most one byte unused.
        EXPECT_GE(bytes.size(), FaxArchive::MaxNameBytes - 1);
        EXPECT_EQ(QString::fromUtf8(bytes), name) << "cut between characters";
        EXPECT_EQ(readAsTheFaxList(name).failed, !success);
    }

    // A cut that leaves the title ending in "_U" must not read as a failed job.
    const QString head = QStringLiteral("alice_42_2026.03.01_14.05.07_0301234567_");
    // The bytes left for the title once the head and the five of ".tiff" are taken; the head is
    // plain ASCII, so its length equals its bytes. The title's "_U" then fills the last two places
    // exactly, and the rest is cut off. The ending therefore has to be checked after the cut, not
    // before.
    const qsizetype room = FaxArchive::MaxNameBytes - head.size() - 5;
    const QString title = QString(room - 2, QLatin1Char('a')) + QStringLiteral("_U and more");
    const QString name = FaxArchive(jobOf(QStringLiteral("alice"), title))
                             .archivedCopyName(BackendTestEnvironment::startTime(), Number, true);
    EXPECT_EQ(name, head + QString(room - 2, QLatin1Char('a')) + QStringLiteral("-U.tiff"));
    EXPECT_FALSE(readAsTheFaxList(name).failed);
}

TEST_F(FaxArchiveTest, CopiesTheJobIntoTheUsersOwnFolder)
{
    const QString user = ownAccount();
    const FaxArchive archive(jobOf(user, QStringLiteral("Budget 2010/Q1")));
    // Start time, number and title are the same in both calls, so both copies get one name, and
    // the content "second" below proves the replacement.
    ASSERT_TRUE(archive.copyFaxFile(jobFile("first"), Number, false).ok());
    ASSERT_TRUE(archive.copyFaxFile(jobFile("second"), Number, false).ok()) << "the same name is replaced";

    const QString folder = Paths::sharedFaxFolder() + QLatin1Char('/') + user;
    EXPECT_EQ(archive.userFolderPath(), folder);
    const QString name = archive.archivedCopyName(BackendTestEnvironment::startTime(), Number, false);
    EXPECT_EQ(filesIn(folder), QStringList{name}) << "no temporary file left behind";
    EXPECT_EQ(BackendTestEnvironment::contents(folder + QLatin1Char('/') + name), "second");
    // The mask 07777 covers the setuid, setgid and sticky bits too, so none of them may be set
    // either.
    EXPECT_EQ(statOf(folder).st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(folder + QLatin1Char('/') + name).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(folder + QLatin1Char('/') + name).st_uid, ::geteuid());
}

TEST_F(FaxArchiveTest, TheCopyBelongsToThePrintingUser)
{
    const struct passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no account \"nobody\" to print as";
    const QString probe = jobFile();
    // Being root may not be enough, for instance in a container, so the change of owner is tried
    // on a throwaway file before the test relies on it.
    if (::geteuid() != 0 || ::chown(QFile::encodeName(probe).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
        GTEST_SKIP() << "giving files to another account needs root (as CUPS runs the backend)";

    const FaxArchive archive(jobOf(QStringLiteral("nobody"), QStringLiteral("Letter")));
    ASSERT_TRUE(archive.copyFaxFile(jobFile(), Number, true).ok());
    const QString copy = archive.userFolderPath() + QLatin1Char('/')
        + archive.archivedCopyName(BackendTestEnvironment::startTime(), Number, true);
    EXPECT_EQ(statOf(archive.userFolderPath()).st_uid, nobody->pw_uid);
    EXPECT_EQ(statOf(archive.userFolderPath()).st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(copy).st_uid, nobody->pw_uid);
    EXPECT_EQ(statOf(copy).st_gid, nobody->pw_gid);
    EXPECT_EQ(statOf(copy).st_mode & 07777, 0600u);

    // A user folder that belongs to someone else is not written into.
    const QString root = Paths::sharedFaxFolder() + QStringLiteral("/nobody");
    ASSERT_EQ(::chown(QFile::encodeName(root).constData(), 0, 0), 0);
    // The earlier copy is removed so that an empty folder afterwards proves that nothing new was
    // written.
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_FALSE(archive.copyFaxFile(jobFile(), Number, true).ok());
    EXPECT_TRUE(filesIn(root).isEmpty());
}

TEST_F(FaxArchiveTest, RefusesWhatItShouldNotWrite)
{
    const QString user = ownAccount();
    EXPECT_TRUE(FaxArchive(jobOf(user, QStringLiteral("x"))).copyFaxFile(QString(), Number, true).ok())
        << "no job file, nothing to archive";
    EXPECT_TRUE(filesIn(Paths::sharedFaxFolder()).isEmpty());

    // An unknown account, a name that would lead out of the shared folder when used as a path, and
    // no name at all.
    for (const QString &stranger : {QStringLiteral("no-such-account-here"), QStringLiteral(".."), QString()}) {
        EXPECT_FALSE(FaxArchive(jobOf(stranger, QStringLiteral("x"))).copyFaxFile(jobFile(), Number, true).ok());
        // Counts folders as well as files, so not even a folder for the refused user may have been
        // created.
        EXPECT_TRUE(QDir(Paths::sharedFaxFolder()).isEmpty()) << stranger.toStdString();
    }

    // A symlink in place of the user's folder or of the job file is not followed.
    const QString elsewhere = backend.environment.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The link takes the place of the user's folder and points outside the shared one. A copy that
    // followed it would show up in "elsewhere".
    ASSERT_TRUE(QFile::link(elsewhere, Paths::sharedFaxFolder() + QLatin1Char('/') + user));
    const FaxArchive archive(jobOf(user, QStringLiteral("x")));
    EXPECT_FALSE(archive.copyFaxFile(jobFile(), Number, true).ok());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // Removes the link, not its target, so that the next refusal can only come from the linked job
    // file.
    ASSERT_TRUE(QFile::remove(Paths::sharedFaxFolder() + QLatin1Char('/') + user));
    const QString linkedJob = backend.environment.path() + QStringLiteral("/linked.tiff");
    ASSERT_TRUE(QFile::link(jobFile(), linkedJob));
    EXPECT_FALSE(archive.copyFaxFile(linkedJob, Number, true).ok());
    EXPECT_TRUE(backend.status.startingWith("DEBUG: wexmurefax: no archived copy: ").size() >= 1);
}
