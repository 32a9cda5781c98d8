// A sent fax reaches the fax list by its file name only: the backend names the
// archived copy, the intake makes the PDF of the same base name, and the list
// reads the job from it, for a user name with "_" too.
#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"

#include "Platform/Paths.h"
#include "tests/support/FaxTestDocument.h"
#include "wexmurefax/FaxArchive.h"

#include <QDir>

#include <sys/stat.h>

namespace {

class SentFaxRoadTest : public FaxSyncTest
{
};

TEST_F(SentFaxRoadTest, TheBackendsCopiesBecomeEntriesOfTheirJob)
{
    makeSync();
    const QString account = QStringLiteral("john_doe");
    const QString folder = Paths::sharedFaxFolder() + QLatin1Char('/') + account;
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const FaxArchive archive(FaxJobContext{QStringLiteral("17"), QString(), account, QStringLiteral("Quarterly_Report")});
    const QDateTime failedAt(QDate(2024, 3, 12), QTime(10, 15, 0));
    const QDateTime sentAt(QDate(2024, 3, 12), QTime(10, 20, 30));
    for (const auto &[time, success] : {std::pair{failedAt, false}, std::pair{sentAt, true}}) {
        const QString name = archive.archivedCopyName(time, QStringLiteral("0301234567"), success);
        ASSERT_TRUE(FaxTestDocument::write(folder + QLatin1Char('/') + name,
                                           {FaxTestDocument::textPage(1), FaxTestDocument::textPage(2)}));
    }

    ASSERT_EQ(takeInSentCopies(account).size(), 2);
    // The failed attempt gave way to the job's copy that went through.
    ASSERT_EQ(faxes().size(), 1);
    const FaxListEntry fax = faxes().first();
    EXPECT_EQ(fax.fileName(), archive.archivedCopyName(sentAt, QStringLiteral("0301234567"), true).replace(
                                  QStringLiteral(".tiff"), QStringLiteral(".pdf")));
    EXPECT_EQ(fax.faxType(), QStringLiteral("S"));
    EXPECT_TRUE(fax.unread());
    EXPECT_EQ(fax.userName(), QStringLiteral("john-doe"));
    EXPECT_EQ(fax.jobId(), QStringLiteral("17"));
    EXPECT_EQ(fax.documentName(), QStringLiteral("Quarterly_Report"));
    EXPECT_EQ(fax.remotePhoneNumber(), QStringLiteral("0301234567"));
    EXPECT_EQ(fax.date(), sentAt);
    EXPECT_EQ(fax.pageCount(), 2);
    EXPECT_EQ(QDir(sentFolder()).entryList(QDir::Files).size(), 1);
}

} // namespace
