// The user's log, as the backend's own writer makes it, read into jobs.
#include "tests/Parlovo/Fax/FaxLogTestSupport.h"

#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Each entry is title, code and message joined by "|", the form messagesOf() gives. These are the
// six lines of a one-page fax from dialing to the result.
const QStringList onePageSent = {
    QStringLiteral("Document 'Angebot'|5|Dialing"),
    QStringLiteral("Connection|101|Line connection established"),
    QStringLiteral("Connection|102|Fax connection established"),
    QStringLiteral("Page 1|0|Transmitted successful"),
    QStringLiteral("Connection|103|Disconnected"),
    QStringLiteral("Document 'Angebot'|0|Transmitted successful"),
};

class FaxLogJobsTest : public ::testing::Test
{
protected:
    // The language outlives a test, so it is reset here and the German test does not change the
    // texts the next one expects.
    void TearDown() override { Localized::setLanguage({}); }

    FaxJobs read()
    {
        // What the backend has logged must be taken into the user's log first, as
        // FaxLogJobs::read() reads from there.
        EXPECT_TRUE(m_log.takeIn());
        return FaxLogJobs::read();
    }

    BackendFaxLog m_log;
};

TEST_F(FaxLogJobsTest, ASentOnePageJobShowsNoTrailingPageLineWhetherOrNotAJobFollows)
{
    m_log.exchange(m_log.job(QStringLiteral("17")), 1);
    FaxJobs jobs = read();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(messagesOf(*jobs.first()), onePageSent) << "the last job of the log";

    m_log.exchange(m_log.job(QStringLiteral("18"), QStringLiteral("alice"), QStringLiteral("Rechnung")), 2);
    jobs = read();
    ASSERT_EQ(jobs.size(), 2);
    // Job 17 has moved from first to second, since the newest job comes first. The reference is
    // good as long as this list is not read anew.
    const FaxJob &job = *jobs.at(1);
    EXPECT_EQ(messagesOf(job), onePageSent) << "a job another one follows";
    EXPECT_EQ(job.jobId, QStringLiteral("Job 17"));
    EXPECT_EQ(job.jobNumber(), QStringLiteral("17"));
    EXPECT_EQ(job.uid, QStringLiteral("alice"));
    EXPECT_EQ(job.faxNumber, QStringLiteral("0301234567"));
    EXPECT_EQ(job.title, QStringLiteral("Document 'Angebot'"));
    EXPECT_EQ(job.date, QDateTime(QDate(2024, 3, 12), QTime(10, 15), Qt::LocalTime));
    EXPECT_EQ(job.displayDate(), QStringLiteral("2024-03-12 10:15"));
    ASSERT_NE(job.lastMessage(), nullptr);
    EXPECT_EQ(job.lastMessage()->code, QStringLiteral("0"));
    EXPECT_EQ(job.lastMessage()->message, QStringLiteral("Transmitted successful"));
    // A message points back to the very job that holds it, not to a copy.
    EXPECT_EQ(job.lastMessage()->faxJob, &job);
}

TEST_F(FaxLogJobsTest, EachExchangeOfAJobLosesOnlyItsTrailingPageLine)
{
    // Two copies, and a document whose title says "Page ".
    FaxLog &copies = m_log.job(QStringLiteral("21"), QStringLiteral("alice"), QStringLiteral("Page 1 draft"));
    m_log.exchange(copies, 2, QVXFaxLogDocumentSentNextCopy);
    m_log.exchange(copies, 2);
    // A job still sending its second page.
    FaxLog &sending = m_log.job(QStringLiteral("22"));
    sending.faxLogSessionResult(QVXFaxLogDocumentDialing);
    m_log.wait();
    sending.faxLogConnectionResult(QVXFaxLogConnectionFaxEstablished);
    // Pages are counted from 0 here and shown from 1, so this becomes "Page 1". No result of the
    // document follows, and the page sent must stay in the list.
    sending.faxLogPageResult(0, QVXFaxLogPageSent);

    const FaxJobs jobs = read();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(messagesOf(*jobs.at(0)), (QStringList{QStringLiteral("Document 'Angebot'|5|Dialing"),
                                                    QStringLiteral("Connection|102|Fax connection established"),
                                                    QStringLiteral("Page 1|0|Transmitted successful")}));
    const QStringList shown = messagesOf(*jobs.at(1));
    // Two copies of seven messages each: dialing, two connections, two pages, the disconnect and
    // the document. Index 6 is therefore the last message of the first copy.
    EXPECT_EQ(shown.size(), 14);
    EXPECT_EQ(shown.filter(QStringLiteral("will retry")), QStringList());
    // The first copy's document line has code 3 and does not match the filter. The four pages and
    // the final document line remain.
    EXPECT_EQ(shown.filter(QStringLiteral("|0|Transmitted successful")).size(), 5) << "four pages and the document";
    EXPECT_EQ(shown.value(6), QStringLiteral("Document 'Page 1 draft'|3|Transmitted successful, starting next copy"));
    EXPECT_EQ(shown.last(), QStringLiteral("Document 'Page 1 draft'|0|Transmitted successful"));
}

TEST_F(FaxLogJobsTest, JobsAreNewestFirstAndARetryAfterOtherJobsIsARowOfItsOwn)
{
    FaxLog &retried = m_log.job(QStringLiteral("30"));
    m_log.busy(retried);
    // Job 31 stands between the two attempts of Job 30 and keeps them from being joined into one
    // row.
    m_log.exchange(m_log.job(QStringLiteral("31"), QStringLiteral("alice"), QStringLiteral("Rechnung")), 1);
    m_log.wait(300);
    m_log.exchange(retried, 1);

    const FaxJobs jobs = read();
    QStringList order;
    for (const auto &job : jobs)
        order.append(job->jobId + QLatin1Char(' ') + job->lastMessage()->message);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Job 30 Transmitted successful"),
                                  QStringLiteral("Job 31 Transmitted successful"),
                                  QStringLiteral("Job 30 Transmission failed")}));
    EXPECT_EQ(messagesOf(*jobs.last()),
              (QStringList{QStringLiteral("Document 'Angebot'|5|Dialing"),
                           QStringLiteral("Connection|100|CAPI disconnect: User busy"),
                           QStringLiteral("Document 'Angebot'|7|Transmission failed")}));
    // The job number alone would give both rows the same key, and the log window compares its
    // selected rows by key across a reload.
    EXPECT_NE(jobs.first()->key(), jobs.last()->key());
}

TEST_F(FaxLogJobsTest, GermanShowsTheKindsAndTheBackendsTextsInGerman)
{
    m_log.exchange(m_log.job(QStringLiteral("17")), 1);
    // Set after the exchange is logged and before it is read: the translation happens on reading.
    // The codes and the document's own name stay as they are.
    Localized::setLanguage(QStringLiteral("de"));
    const FaxJobs jobs = read();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first()->title, QStringLiteral("Dokument 'Angebot'"));
    EXPECT_EQ(messagesOf(*jobs.first()), (QStringList{QStringLiteral("Dokument 'Angebot'|5|Wählen"),
                                                      QStringLiteral("Verbindung|101|Leitungsverbindung hergestellt"),
                                                      QStringLiteral("Verbindung|102|Faxverbindung hergestellt"),
                                                      QStringLiteral("Seite 1|0|Erfolgreich übertragen"),
                                                      QStringLiteral("Verbindung|103|Verbindung beendet"),
                                                      QStringLiteral("Dokument 'Angebot'|0|Erfolgreich übertragen")}));
}

TEST_F(FaxLogJobsTest, BeforeTheFirstFaxThereAreNoJobsAndBadRowsAreSkipped)
{
    // Read directly, since the fixture's read() expects lines to take in and there are none yet.
    EXPECT_TRUE(FaxLogJobs::read().isEmpty());

    // The busy attempt gives three lines, so the first line added below is row 4, the number the
    // log message must name.
    m_log.busy(m_log.job(QStringLiteral("40")));
    ASSERT_TRUE(m_log.takeIn());
    // A line whose time cannot be read, and a user's text the suite has no translation for.
    const QByteArray broken = "2024-13-40 99:00:00.000\tJob 41\talice\t030\tConnection\t101\tLine connection established\n"
                              "2024-03-12 11:00:00.000\tJob 42\talice\t030\tDocument 'x'\t7\tDer Drucker brennt\n";
    // The lines are added to the user's log itself, after the intake has run. The direct read
    // below leaves that log as written here.
    ASSERT_TRUE(BackendFaxLog::writeUserLog(BackendFaxLog::userLog() + broken));
    // The capture has to begin before the read, which is when the skipped row is reported.
    Log::Capture log;
    const FaxJobs jobs = FaxLogJobs::read();
    // Job 40 and Job 42 remain. Job 41 had no line but the bad one, so it does not appear at all.
    // An unknown text, as in Job 42, is shown as it stands.
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs.first()->jobId, QStringLiteral("Job 42"));
    EXPECT_EQ(jobs.first()->lastMessage()->message, QStringLiteral("Der Drucker brennt"));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FaxLog> row 4 of the log skipped, its time cannot be read")));
}

} // namespace
