// The user's archived copies become PDFs in "Sent Faxes" once they are whole:
// only this user's own, regular, visible and settled copies are taken, and a
// copy that gives no PDF stays where it is.
#include "tests/Parlovo/Fax/FaxTestSupport.h"

#include "Parlovo/Fax/QVXArchivedCopyIntake.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using FaxTestDocument::Resolution;
using namespace std::chrono_literals;

namespace {

// Base name without a suffix: copies add ".tiff" and the expected PDFs ".pdf". The part before the
// first "_" names the account, which decides whose copy it is.
const QString report = QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567_Report");

// Gives each test its own folders and a clock that moves only when the test advances it, so
// settling takes no real waiting and can be checked to the second.
class ArchivedCopyIntakeTest : public ::testing::Test
{
protected:
    // Puts the manual clock in place before a test can make an intake, then creates the folders
    // that copies are read from and PDFs are written to.
    void SetUp() override
    {
        Clock::install(m_clock);
        ASSERT_TRUE(QDir().mkpath(shared()));
        ASSERT_TRUE(QDir().mkpath(m_environment.path() + QStringLiteral("/sent")));
    }

    QString shared() const { return Paths::sharedFaxFolder(); }
    QString sent() const { return m_environment.path() + QStringLiteral("/sent"); }
    QString sentFile(const QString &name) const { return sent() + QLatin1Char('/') + name; }

    // The account's subfolder as the backend makes it: 0700, the user's.
    QString userFolder(const QString &account)
    {
        const QString folder = shared() + QLatin1Char('/') + account;
        // This also succeeds for a folder that is already there, so the function may be called
        // repeatedly. Each call sets the mode back to 0700, though, which matters to a test that
        // wants another mode.
        EXPECT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return folder;
    }
    // Writes a whole fax document into the account's folder and returns its path. Tests choose
    // different page counts to tell the resulting PDFs apart.
    QString writeCopy(const QString &account, const QString &name, int pages = 2)
    {
        const QString path = userFolder(account) + QLatin1Char('/') + name;
        EXPECT_TRUE(FaxTestDocument::write(path, a4Pages(pages, Resolution::Fine)));
        return path;
    }

    // What has been seen so far is kept in the intake, so a test must go on using the same object
    // from look to look; a new one starts waiting afresh.
    QVXArchivedCopyIntake intake(const QString &account) { return QVXArchivedCopyIntake(account, shared(), sent()); }

    // Takes the manual clock out again, as the next test brings its own.
    void TearDown() override { Clock::install(nullptr); }

    // Starts from an empty report, so the lists returned hold the outcome of this look alone.
    QVXFaxIntakeReport look(QVXArchivedCopyIntake &intake)
    {
        QVXFaxIntakeReport report;
        intake.look(report);
        return report;
    }
    // Two looks: the first sees the copies, the second, once they had time to
    // settle, takes those that stayed as they were.
    QVXFaxIntakeReport settle(QVXArchivedCopyIntake &intake)
    {
        // The report is dropped on purpose: this look matters only for what the intake remembers
        // from it.
        look(intake);
        // Exactly the delay and no more: a copy that has stayed the same for just that long
        // already counts as settled.
        m_clock->advance(QVXArchivedCopyIntake::defaultSettleDelay);
        return look(intake);
    }

    // Shared with Clock::install, so the fixture can still advance the clock that is in use.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    TemporaryEnvironment m_environment;
};

TEST_F(ArchivedCopyIntakeTest, SettledCopiesBecomePdfsOfTheSameNameAndGo)
{
    const QString sentCopy = writeCopy(QStringLiteral("alice"), report + QStringLiteral(".tiff"));
    // The "_U" belongs to the base name and must come back in the PDF's name. One page here
    // against two above shows that the PDFs were not mixed up.
    const QString failedCopy = writeCopy(QStringLiteral("alice"), report + QStringLiteral("_U.tiff"), 1);
    QVXArchivedCopyIntake copies = intake(QStringLiteral("alice"));

    const QVXFaxIntakeReport first = look(copies);
    EXPECT_TRUE(first.converted.isEmpty());
    EXPECT_EQ(first.waiting.size(), 2);
    // Another look right away: they have not been seen still for long enough.
    m_clock->advance(1s);
    // One second after the first look both copies still wait; the next second completes the delay
    // of two.
    EXPECT_EQ(look(copies).waiting.size(), 2);

    m_clock->advance(1s);
    const QVXFaxIntakeReport second = look(copies);
    // Compared as sets, since the order in which the copies are taken does not matter here.
    EXPECT_EQ(QSet<QString>(second.converted.begin(), second.converted.end()),
              (QSet<QString>{report + QStringLiteral(".pdf"), report + QStringLiteral("_U.pdf")}));
    EXPECT_FALSE(QFileInfo::exists(sentCopy));
    EXPECT_FALSE(QFileInfo::exists(failedCopy));
    // A PDF that is missing or cannot be read gives an empty list, so the check fails with 0 pages
    // instead of reading an empty optional.
    EXPECT_EQ(pdfPageSizes(sentFile(report + QStringLiteral(".pdf"))).value_or(QList<QSizeF>()).size(), 2);
    EXPECT_EQ(pdfPageSizes(sentFile(report + QStringLiteral("_U.pdf"))).value_or(QList<QSizeF>()).size(), 1);
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(sentFile(report + QStringLiteral(".pdf"))).constData(), &made), 0);
    // The mask removes the file type and leaves the permission bits: only the owner may read and
    // write the PDF.
    EXPECT_EQ(made.st_mode & 07777, 0600u);
}

TEST_F(ArchivedCopyIntakeTest, CopiesThatAreNotTakenStayWhereTheyAre)
{
    const QString folder = userFolder(QStringLiteral("alice"));
    const QString withPdf = writeCopy(QStringLiteral("alice"), report + QStringLiteral(".tiff"));
    // A PDF of that name is already there. It must be neither overwritten nor taken as proof that
    // the copy can go.
    ASSERT_TRUE(writeFile(sentFile(report + QStringLiteral(".pdf")), QByteArrayLiteral("the PDF made before")));
    const QString hidden = writeCopy(QStringLiteral("alice"), QStringLiteral(".alice_18_2024.03.12_10.16.00_030_x.tiff"));
    const QString otherUser = writeCopy(QStringLiteral("alice"), QStringLiteral("bob_19_2024.03.12_10.17.00_030_x.tiff"));
    // The account in this name is right, so only the suffix can keep the file from being taken.
    const QString notTiffName = QStringLiteral("alice_20_2024.03.12_10.18.00_030_Letter.pdf");
    ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + notTiffName, QByteArrayLiteral("%PDF-1.4")));

    QVXArchivedCopyIntake copies = intake(QStringLiteral("alice"));
    // Goes past the settle delay, so the copies are not left merely because it was too early.
    const QVXFaxIntakeReport looked = settle(copies);
    EXPECT_TRUE(looked.converted.isEmpty());
    for (const QString &path : {withPdf, hidden, otherUser, folder + QLatin1Char('/') + notTiffName})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(readFile(sentFile(report + QStringLiteral(".pdf"))), QByteArrayLiteral("the PDF made before"));
    // Hidden files are counted as well, so an unfinished file left in the folder would show up
    // here. The one file is the PDF made before.
    EXPECT_EQ(QDir(sent()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ArchivedCopyIntakeTest, ACopyStillGrowingWaitsUntilItStaysTheSame)
{
    const QString path = writeCopy(QStringLiteral("alice"), report + QStringLiteral(".tiff"), 3);
    const QByteArray whole = readFile(path);
    // Cuts the document to its first third, as if it were still being written.
    ASSERT_TRUE(writeFile(path, whole.left(whole.size() / 3)));
    QVXArchivedCopyIntake copies = intake(QStringLiteral("alice"));

    EXPECT_EQ(look(copies).waiting, QStringList{report + QStringLiteral(".tiff")});
    // It grew between the looks: it waits again, from now on.
    m_clock->advance(2s);
    ASSERT_TRUE(writeFile(path, whole.left(2 * whole.size() / 3)));
    // Two seconds have passed, but the size changed, so the delay starts anew. The whole file
    // arrives at second 3 and starts it once more: at second 4 the copy still waits, at second 5
    // it is taken.
    EXPECT_EQ(look(copies).waiting, QStringList{report + QStringLiteral(".tiff")});
    m_clock->advance(1s);
    ASSERT_TRUE(writeFile(path, whole));
    EXPECT_EQ(look(copies).waiting, QStringList{report + QStringLiteral(".tiff")});
    m_clock->advance(1s);
    EXPECT_EQ(look(copies).waiting, QStringList{report + QStringLiteral(".tiff")});
    m_clock->advance(1s);
    EXPECT_EQ(look(copies).converted, QStringList{report + QStringLiteral(".pdf")});
    // All three pages show that the PDF was made from the whole copy and not from one of the
    // shorter states.
    EXPECT_EQ(pdfPageSizes(sentFile(report + QStringLiteral(".pdf"))).value_or(QList<QSizeF>()).size(), 3);
}

TEST_F(ArchivedCopyIntakeTest, ACopyWithoutPagesIsKeptLoggedOnceAndTriedAgain)
{
    const QString path = userFolder(QStringLiteral("alice")) + QLatin1Char('/') + report + QStringLiteral(".tiff");
    // PostScript under a TIFF name: the name and owner are right, and only the content gives no
    // page.
    ASSERT_TRUE(writeFile(path, QByteArrayLiteral("%!PS-Adobe-3.0\n")));
    QVXArchivedCopyIntake copies = intake(QStringLiteral("alice"));
    // Made before the first look, so that it catches the line logged when the conversion fails.
    Log::Capture log;

    QVXFaxIntakeReport looked = settle(copies);
    EXPECT_EQ(looked.kept, QStringList{report + QStringLiteral(".tiff")});
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(sentFile(report + QStringLiteral(".pdf"))));
    EXPECT_TRUE(log.contains(QStringLiteral("archived copy kept: %1.tiff gives no fax page").arg(report)))
        << log.lines().join(u'\n').toStdString();
    // Every further look tries it again, without another line while it stays as it is.
    EXPECT_EQ(look(copies).kept, QStringList{report + QStringLiteral(".tiff")});
    // The copy is reported as kept in both looks, but the log still holds a single line about it.
    EXPECT_EQ(log.lines().filter(QStringLiteral("archived copy kept")).size(), 1);

    // Mended, it is converted.
    ASSERT_TRUE(FaxTestDocument::write(path, a4Pages(1, Resolution::Normal), Resolution::Normal));
    // The mended file differs from the one seen before, so it has to settle again, which takes
    // both looks.
    looked = settle(copies);
    EXPECT_EQ(looked.converted, QStringList{report + QStringLiteral(".pdf")});
}

TEST_F(ArchivedCopyIntakeTest, LinksAndFilesOfOtherAccountsAreLeftAndLogged)
{
    const QString folder = userFolder(QStringLiteral("alice"));
    const QString elsewhere = m_environment.path() + QStringLiteral("/elsewhere.tiff");
    // The target is a proper fax document, so only the link itself can be the reason for leaving
    // it.
    ASSERT_TRUE(FaxTestDocument::write(elsewhere, a4Pages(1, Resolution::Fine)));
    const QString link = folder + QStringLiteral("/alice_21_2024.03.12_10.19.00_030_Linked.tiff");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    QStringList expected{QStringLiteral("alice_21_2024.03.12_10.19.00_030_Linked.tiff")};
    // Giving a file to another account takes root, so this half of the test runs only then, and
    // the expected list grows with it.
    if (::geteuid() == 0) {
        const QString foreign = writeCopy(QStringLiteral("alice"), QStringLiteral("alice_22_2024.03.12_10.20.00_030_Planted.tiff"));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        expected.append(QStringLiteral("alice_22_2024.03.12_10.20.00_030_Planted.tiff"));
    }
    Log::Capture log;
    QVXArchivedCopyIntake copies = intake(QStringLiteral("alice"));
    const QVXFaxIntakeReport looked = settle(copies);

    EXPECT_TRUE(looked.converted.isEmpty());
    // Both count as kept, not as waiting, although the settle delay has passed.
    EXPECT_EQ(QSet<QString>(looked.kept.begin(), looked.kept.end()), QSet<QString>(expected.begin(), expected.end()));
    // Neither the link nor the file it points to may be removed.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QDir(sent()).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Linked.tiff left alone: not a regular file")));
    if (::geteuid() == 0) {
        EXPECT_TRUE(log.contains(QStringLiteral("Planted.tiff left alone: it belongs to another account")));
    }
}

TEST_F(ArchivedCopyIntakeTest, AFolderOthersMayWriteIsNotRead)
{
    // The copy has to be written before the mode is changed, because writeCopy goes through
    // userFolder, which would set 0700 again. In the next line userFolder runs first as the
    // argument, so 0777 is what remains.
    const QString copy = writeCopy(QStringLiteral("alice"), report + QStringLiteral(".tiff"));
    ::chmod(QFile::encodeName(userFolder(QStringLiteral("alice"))).constData(), 0777);
    Log::Capture log;
    QVXArchivedCopyIntake copies = intake(QStringLiteral("alice"));
    // The copy itself is in order and has settled; the folder's mode alone keeps it from being
    // taken.
    EXPECT_TRUE(settle(copies).converted.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(log.contains(QStringLiteral("is not this user's own folder")));
}

// The backend writes "_" in the account name as "-", and keeps each user's copies in the user's folder.
TEST_F(ArchivedCopyIntakeTest, EachAccountTakesOnlyItsOwnCopies)
{
    // Each folder gets one copy of its owner and one strayed copy of the other. "john" is also the
    // start of "john-doe", so comparing only the beginning of the name would take the wrong copy;
    // the name has to match up to the first "_".
    const QString johns = writeCopy(QStringLiteral("john"), QStringLiteral("john_5_2024.03.12_10.15.00_030_Mine.tiff"));
    const QString doesInJohns =
        writeCopy(QStringLiteral("john"), QStringLiteral("john-doe_6_2024.03.12_10.16.00_030_Strayed.tiff"));
    const QString does =
        writeCopy(QStringLiteral("john_doe"), QStringLiteral("john-doe_7_2024.03.12_10.17.00_030_His.tiff"));
    const QString johnsInDoes =
        writeCopy(QStringLiteral("john_doe"), QStringLiteral("john_8_2024.03.12_10.18.00_030_Strayed.tiff"));

    QVXArchivedCopyIntake john = intake(QStringLiteral("john"));
    EXPECT_EQ(settle(john).converted, QStringList{QStringLiteral("john_5_2024.03.12_10.15.00_030_Mine.pdf")});
    QVXArchivedCopyIntake johnDoe = intake(QStringLiteral("john_doe"));
    // The account john_doe is looked up as "john-doe" in file names, while its folder keeps the
    // underscore.
    EXPECT_EQ(settle(johnDoe).converted, QStringList{QStringLiteral("john-doe_7_2024.03.12_10.17.00_030_His.pdf")});

    EXPECT_FALSE(QFileInfo::exists(johns));
    EXPECT_FALSE(QFileInfo::exists(does));
    // The strayed copies stay even after both accounts have looked: john-doe_6 fits the name of
    // john_doe but lies in john's folder, and john_8 the other way round.
    EXPECT_TRUE(QFileInfo::exists(doesInJohns));
    EXPECT_TRUE(QFileInfo::exists(johnsInDoes));
}

} // namespace
