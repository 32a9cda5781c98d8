// The sent faxes follow "Sent Faxes": one entry per PDF whose name parses, with
// what the name tells, and a job's failed attempt giving way to a newer copy.
#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"

#include <QFileInfo>

namespace {

// The base name without an extension, so that a test can append ".pdf", "_U.pdf" for a failed
// attempt, or ".tiff".
const QString report = QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567_Report");

class SentFaxesTest : public FaxSyncTest
{
protected:
    // The base class goes first, since makeSync() takes its model from the box fixture that is
    // prepared there.
    void SetUp() override
    {
        FaxSyncTest::SetUp();
        makeSync();
    }

    // Page counts come back from a pool after the reading itself, so a test may look at
    // pageCount() only once this has returned. A failed assertion here leaves only this helper,
    // and the calling test goes on.
    void refresh()
    {
        m_sync->refreshSentFaxes();
        ASSERT_TRUE(waitForPageCounts());
    }
};

TEST_F(SentFaxesTest, EachCopyBecomesAnEntryWithWhatItsNameTells)
{
    writeSent(report + QStringLiteral(".pdf"), 2);
    // Split at "_" this gives nine pieces: pieces six to eight form the title, and the ninth, "U",
    // is the failed mark.
    writeSent(QStringLiteral("alice_18_2024.03.12_11.00.00_Dr. Muster_Quarterly_Report_2024_U.pdf"));
    refresh();

    const std::optional<FaxListEntry> sent = fax(report + QStringLiteral(".pdf"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->faxType(), QStringLiteral("S"));
    EXPECT_TRUE(sent->unread());
    EXPECT_EQ(sent->userName(), QStringLiteral("alice"));
    EXPECT_EQ(sent->jobId(), QStringLiteral("17"));
    EXPECT_EQ(sent->date(), QDateTime(QDate(2024, 3, 12), QTime(10, 15), Qt::LocalTime));
    EXPECT_EQ(sent->documentName(), QStringLiteral("Report"));
    EXPECT_EQ(sent->remotePhoneNumber(), QStringLiteral("0301234567"));
    // The lookup starter of the fixture only records the number and never answers, so no name is
    // filled in.
    EXPECT_TRUE(sent->name().isEmpty());
    EXPECT_EQ(sent->pageCount(), 2);

    const std::optional<FaxListEntry> failed = fax(QStringLiteral("alice_18_2024.03.12_11.00.00_Dr. Muster_Quarterly_Report_2024_U.pdf"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->faxType(), QStringLiteral("U"));
    // A failed attempt enters the list as already read, unlike a fax that went through.
    EXPECT_FALSE(failed->unread());
    // A title with "_" stays whole; the sender that is no number is a name, not looked up.
    EXPECT_EQ(failed->documentName(), QStringLiteral("Quarterly_Report_2024"));
    EXPECT_EQ(failed->name(), QStringLiteral("Dr. Muster"));
    EXPECT_TRUE(failed->remotePhoneNumber().isEmpty());
    EXPECT_EQ(failed->pageCount(), 1);

    EXPECT_EQ(m_lookups, QStringList{QStringLiteral("0301234567")});

    // Read again, nothing changes and nothing is looked up again.
    refresh();
    EXPECT_EQ(faxes().size(), 2);
    // An entry made anew on the second reading would have recorded its number a second time.
    EXPECT_EQ(m_lookups.size(), 1);
}

TEST_F(SentFaxesTest, FilesOfOtherShapesAreNotListed)
{
    // What the sent-fax copy filter writes, names of too few fields or with a bad date, and hidden files.
    writeSent(QStringLiteral("alice_Job_17_Report - 2010-03-01 14:05:07 +0100.pdf"));
    writeSent(QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567.pdf"));
    writeSent(QStringLiteral("alice_17_2024.13.12_10.15.00_0301234567_Report.pdf"));
    writeSent(QStringLiteral("alice_17_2024.03.12_10.15_0301234567_Report.pdf"));
    // Without the leading dot this name would parse, so it checks that hidden files are passed
    // over.
    writeSent(QStringLiteral(".alice_17_2024.03.12_10.15.00_0301234567_Report.pdf"));
    // The content is a real PDF and the base name is well formed, so the extension alone keeps
    // this file out.
    ASSERT_TRUE(writePdf(sentFile(report + QStringLiteral(".tiff")), 1));
    refresh();
    EXPECT_TRUE(faxes().isEmpty());
}

TEST_F(SentFaxesTest, AnEntryGoesWithItsPdf)
{
    writeSent(report + QStringLiteral(".pdf"));
    refresh();
    ASSERT_EQ(faxes().size(), 1);
    ASSERT_TRUE(QFile::remove(sentFile(report + QStringLiteral(".pdf"))));
    refresh();
    EXPECT_TRUE(faxes().isEmpty());
}

// Copies of one job: "U" is a failed attempt.
TEST_F(SentFaxesTest, AFailedAttemptGivesWayToANewerCopyOfItsJob)
{
    // Both names share user "alice" and job "17" and lie five minutes apart, which makes them two
    // copies of one job.
    const QString olderFailed = QStringLiteral("alice_17_2024.03.12_10.15.00_030_Report_U.pdf");
    const QString newerSent = QStringLiteral("alice_17_2024.03.12_10.20.00_030_Report.pdf");
    const struct
    {
        const char *what;
        QList<QStringList> arrivals;  // the PDFs that appear before each reading
    } cases[] = {
        {"the failed attempt read first", {{olderFailed}, {newerSent}}},
        {"the older failed attempt arriving after the newer copy", {{newerSent}, {olderFailed}}},
        {"both at once", {{olderFailed, newerSent}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Entries left over from a case that failed are cleared here; after a passing case the
        // list is already empty.
        for (const FaxListEntry &each : faxes())
            each.remove();
        for (const QStringList &arrival : c.arrivals) {
            for (const QString &name : arrival)
                writeSent(name);
            refresh();
        }
        // Whatever the order of arrival, the end is the same: one entry for the newer copy, and
        // the PDF of the older attempt deleted along with its entry.
        EXPECT_EQ(faxList(), QStringList{QStringLiteral("S ") + newerSent});
        EXPECT_FALSE(QFileInfo::exists(sentFile(olderFailed)));
        EXPECT_TRUE(QFileInfo::exists(sentFile(newerSent)));
        ASSERT_TRUE(fax(newerSent));
        EXPECT_TRUE(fax(newerSent)->unread());
        // The next case starts from an empty folder; a copy left behind would be there before its
        // first arrival and spoil the order being tested.
        ASSERT_TRUE(QFile::remove(sentFile(newerSent)));
        refresh();
    }
}

// All three names belong to user "alice" and job "17". Only a failed attempt can be replaced, and
// only by a newer copy, so the two successful ones stay side by side, and the failure of 2 June
// 2025, being the newest, stays as well.
TEST_F(SentFaxesTest, ASuccessfulCopyNeverGivesWay)
{
    const QString first = QStringLiteral("alice_17_2024.03.12_10.15.00_030_Report.pdf");
    // CUPS gave the job id again after a reinstall.
    const QString again = QStringLiteral("alice_17_2025.06.01_09.00.00_040_Invoice.pdf");
    const QString newerFailed = QStringLiteral("alice_17_2025.06.02_09.00.00_040_Invoice_U.pdf");
    writeSent(first);
    refresh();
    writeSent(again);
    refresh();
    EXPECT_EQ(faxList(), (QStringList{QStringLiteral("S ") + first, QStringLiteral("S ") + again}));

    writeSent(newerFailed);
    refresh();
    EXPECT_EQ(faxList(), (QStringList{QStringLiteral("S ") + first, QStringLiteral("S ") + again,
                                      QStringLiteral("U ") + newerFailed}));
    for (const QString &name : {first, again, newerFailed})
        EXPECT_TRUE(QFileInfo::exists(sentFile(name)));
}

TEST_F(SentFaxesTest, DeletingAFailedAttemptRemovesItForGood)
{
    writeSent(report + QStringLiteral("_U.pdf"));
    // A second fax of another job shows that the deletion takes only the entry it was given.
    writeSent(QStringLiteral("bob_3_2024.03.12_10.15.00_030_Other.pdf"));
    refresh();
    ASSERT_TRUE(fax(report + QStringLiteral("_U.pdf")));

    m_sync->deleteFax({fax(report + QStringLiteral("_U.pdf"))->handle()});
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_manager->waitForTasks(0); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(sentFile(report + QStringLiteral("_U.pdf"))));
    // Another reading would bring the entry back if its PDF were still in the folder, since
    // entries are made from the files found there.
    refresh();
    EXPECT_EQ(faxList(), QStringList{QStringLiteral("S bob_3_2024.03.12_10.15.00_030_Other.pdf")});
}

} // namespace
