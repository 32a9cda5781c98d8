// The user's lines of the shared fax log reach the user's own copy, each once
// and only when whole; the copy keeps what the shared log lost.
#include "tests/Parlovo/Fax/FaxTestSupport.h"

#include "Parlovo/Fax/QVXFaxLogIntake.h"
#include "wexmurefax/FaxLog.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A line as the backend writes it.
QByteArray backendLine(const QString &user, const QString &job, const QByteArray &entry, int second = 0)
{
    // The lines come from the backend's own formatter, so the intake is tested on the form it
    // really meets. The date is fixed, and the second tells lines of one job apart.
    FaxLog log(FaxJobContext{job, QString(), user, QStringLiteral("Report")});
    log.setNumber(QStringLiteral("0301234567"));
    return log.formatLine(QDateTime(QDate(2024, 3, 12), QTime(10, 15, second)), entry);
}

QByteArray dialing(const QString &user, const QString &job, int second = 0)
{
    return backendLine(user, job, QByteArrayLiteral("Document 'Report'\t5\tDialing"), second);
}

// The shared log and the user's copy have the same file name, so the copy lies in a subfolder of
// the temporary folder. SetUp makes that folder but no copy, which leaves the first run to create
// it.
class FaxLogIntakeTest : public ::testing::Test
{
protected:
    QString shared() const { return m_folder.filePath(QStringLiteral("wexmurefax.log")); }
    QString own() const { return m_folder.filePath(QStringLiteral("own/wexmurefax.log")); }

    void SetUp() override { ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("own"))); }

    Result<int> copy(const QString &account) { return QVXFaxLogIntake::copyUserLines(shared(), own(), account); }

    QTemporaryDir m_folder;
};

TEST_F(FaxLogIntakeTest, OnlyTheUsersWholeLinesAreCopiedEachOnce)
{
    const QByteArray first = dialing(QStringLiteral("alice"), QStringLiteral("17"));
    const QByteArray bobs = dialing(QStringLiteral("bob"), QStringLiteral("18"));
    // "alice_doe" begins with the account's name, so a comparison by prefix would wrongly take
    // this line.
    const QByteArray doesLine = dialing(QStringLiteral("alice_doe"), QStringLiteral("19"));
    const QByteArray fiveFields = QByteArrayLiteral("2024-03-12 10:15:00.000 Job 17 alice\n");
    // Split at blanks, the line above ends with the user as its fifth field and is left out. With
    // one more field after the user the line counts and is copied.
    const QByteArray sixFields = QByteArrayLiteral("2024-03-12 10:15:00.000 Job 17 alice x\n");
    const QByteArray second = backendLine(QStringLiteral("alice"), QStringLiteral("17"),
                                          QByteArrayLiteral("Connection\t101\tLine connection established"), 1);
    const QByteArray third = backendLine(QStringLiteral("alice"), QStringLiteral("17"),
                                         QByteArrayLiteral("Page 1\t0\tTransmitted successful"), 2);
    // The backend is still writing the third line.
    ASSERT_TRUE(writeFile(shared(), first + bobs + doesLine + fiveFields + sixFields + second + third.left(20)));

    Result<int> copied = copy(QStringLiteral("alice"));
    ASSERT_TRUE(copied.ok()) << copied.error().localizedDescription().toStdString();
    EXPECT_EQ(*copied, 3);
    EXPECT_EQ(readFile(own()), first + sixFields + second);

    // The shared log now has the third line whole. The three lines copied before are recognised,
    // so the count is 1 and the new line goes to the end.
    ASSERT_TRUE(writeFile(shared(), first + bobs + doesLine + fiveFields + sixFields + second + third));
    copied = copy(QStringLiteral("alice"));
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, 1);
    EXPECT_EQ(readFile(own()), first + sixFields + second + third);

    copied = copy(QStringLiteral("alice"));
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, 0);
    EXPECT_EQ(readFile(own()), first + sixFields + second + third);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(own()).constData(), &info), 0);
    // The mask drops the file type and keeps the permission bits. The owner may read and write,
    // others nothing.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FaxLogIntakeTest, AnAccountWithUnderscoreIsMatchedWhole)
{
    const QByteArray johns = dialing(QStringLiteral("john"), QStringLiteral("5"));
    // Here the shorter name belongs to someone else: cutting the account at "_" would fetch the
    // line of john.
    const QByteArray does = dialing(QStringLiteral("john_doe"), QStringLiteral("6"));
    ASSERT_TRUE(writeFile(shared(), johns + does));
    ASSERT_TRUE(copy(QStringLiteral("john_doe")).ok());
    EXPECT_EQ(readFile(own()), does);
}

TEST_F(FaxLogIntakeTest, TheCopyKeepsLinesTheSharedLogRotatedAway)
{
    const QByteArray old = dialing(QStringLiteral("alice"), QStringLiteral("3"));
    const QByteArray rotated = dialing(QStringLiteral("alice"), QStringLiteral("4"));
    const QByteArray now = dialing(QStringLiteral("alice"), QStringLiteral("5"));
    // The copy's last line lost its end somehow; it gets one.
    ASSERT_TRUE(writeFile(own(), old.chopped(1)));
    // The line in the ".0" file is in neither the count nor the expected copy: the intake takes
    // its lines from the current log.
    ASSERT_TRUE(writeFile(shared() + QStringLiteral(".0"), rotated));
    ASSERT_TRUE(writeFile(shared(), old + now));

    const Result<int> copied = copy(QStringLiteral("alice"));
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, 1);
    EXPECT_EQ(readFile(own()), old + now);
}

TEST_F(FaxLogIntakeTest, MissingAndUnreadableFiles)
{
    // No shared log yet: nothing, and no copy is made.
    Result<int> copied = copy(QStringLiteral("alice"));
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, 0);
    EXPECT_FALSE(QFile::exists(own()));

    // A copy that cannot be read is left as it is rather than begun anew.
    ASSERT_TRUE(writeFile(shared(), dialing(QStringLiteral("alice"), QStringLiteral("17"))));
    const QString target = m_folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeFile(target, QByteArrayLiteral("not the user's log\n")));
    // The copy's path is a link to a readable file. The intake must fail, and neither replace the
    // link nor write through it.
    ASSERT_TRUE(QFile::link(target, own()));
    copied = copy(QStringLiteral("alice"));
    EXPECT_FALSE(copied.ok());
    EXPECT_TRUE(QFileInfo(own()).isSymLink());
    EXPECT_EQ(readFile(target), QByteArrayLiteral("not the user's log\n"));
}

} // namespace
