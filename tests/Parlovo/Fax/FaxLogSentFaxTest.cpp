// A job of the log finds its sent fax through the store's entry of the user's job.
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Fax/FaxLogSentFax.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreContext.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A job read from the log is looked up by its user and job number in a store filled by hand. It
// must give either the full path of the PDF or one of two errors: no entry for that user's job, or
// an entry whose file is not there.
TEST(FaxLogSentFaxTest, TheEntryOfTheUsersJobNamesThePdf)
{
    TemporaryEnvironment environment;
    StoreContext store;
    const QString folder = *QVXFritzDataManager::basePathForSentFaxes();
    // Every call adds an entry, but only some put a file on disk, which is what tells the two
    // errors apart. An ASSERT that fails in here leaves only the lambda, not the test.
    auto sent = [&](const QString &user, const QString &jobId, const QString &fileName, bool withFile) {
        FaxListEntry::insert(store, {{ListEntryKey::userName, user}, {ListEntryKey::jobId, jobId},
                                     {ListEntryKey::fileName, fileName}, {ListEntryKey::faxType, QStringLiteral("S")}});
        if (withFile) {
            QFile file(folder + QLatin1Char('/') + fileName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    sent(QStringLiteral("alice"), QStringLiteral("17"), QStringLiteral("alice_17_a.pdf"), true);
    // The entry says john-doe and the log's job below says john_doe; the lookup must still bring
    // the two together.
    sent(QStringLiteral("john-doe"), QStringLiteral("5"), QStringLiteral("john-doe_5_b.pdf"), true);
    sent(QStringLiteral("alice"), QStringLiteral("18"), QStringLiteral("alice_18_gone.pdf"), false);
    sent(QStringLiteral("alice"), QStringLiteral("19"), QStringLiteral("../alice_19.pdf"), false);

    struct Case
    {
        QString uid;
        QString jobId;
        QString path;  // empty: the error code
        int error = 0;
    };
    // The log names a job "Job 17" where the store holds "17". Bob's case uses a job number that
    // exists for alice only, so a lookup by number alone would wrongly find her fax.
    for (const Case &c : {Case{QStringLiteral("alice"), QStringLiteral("Job 17"), QStringLiteral("alice_17_a.pdf")},
                          Case{QStringLiteral("john_doe"), QStringLiteral("Job 5"), QStringLiteral("john-doe_5_b.pdf")},
                          Case{QStringLiteral("bob"), QStringLiteral("Job 17"), {}, FaxLogSentFaxNoEntry},
                          Case{QStringLiteral("alice"), QStringLiteral("Job 20"), {}, FaxLogSentFaxNoEntry},
                          Case{QStringLiteral("alice"), QStringLiteral("Job 18"), {}, FaxLogSentFaxNoFile},
                          Case{QStringLiteral("alice"), QStringLiteral("Job 19"), {}, FaxLogSentFaxNoFile}}) {
        FaxJob job;
        job.uid = c.uid;
        job.jobId = c.jobId;
        const Result<QString> path = FaxLogSentFax::pathFor(store, job);
        if (c.error == 0) {
            ASSERT_TRUE(path.ok()) << qPrintable(c.uid + QLatin1Char(' ') + c.jobId);
            EXPECT_EQ(*path, folder + QLatin1Char('/') + c.path);
        } else {
            // The error's domain and code are both compared, so a failure of another kind does not
            // pass.
            ASSERT_FALSE(path.ok()) << qPrintable(c.uid + QLatin1Char(' ') + c.jobId);
            EXPECT_TRUE(path.error().is(FaxLogSentFaxErrorDomain, c.error)) << qPrintable(c.uid + QLatin1Char(' ') + c.jobId);
        }
    }
}

} // namespace
