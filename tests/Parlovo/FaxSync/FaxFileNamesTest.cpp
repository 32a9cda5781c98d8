// The fax list's file names: the box's for received faxes, the fax backend's
// for sent ones.
#include "Parlovo/FaxSync/QVXFaxFileNames.h"

#include <gtest/gtest.h>

namespace {

using QVXFaxFileNames::Received;
using QVXFaxFileNames::Sent;

// The file names carry no time zone, so the expected dates are built in local time as well, and
// the comparisons hold in whatever zone the test runs. The seconds default to 0 because received
// names go only as far as the minute.
QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// The date reads day, month, two-digit year, and the year lands in the 2000s: "23.11.09_19.45" is
// 23 November 2009, 19:45. Single digits pass too, as in "1.3.24_7.05". The sender is all that
// stands between the first dot after "Telefax" or "Fax" and the final ".pdf", so "Fax.a.b.c.pdf"
// gives "a.b.c".
TEST(FaxFileNamesTest, ReceivedNamesGiveDateAndSender)
{
    const struct
    {
        const char *name;
        QDateTime date;
        const char *sender;
    } cases[] = {
        // The shape the box writes; dots and "_" in the sender.
        {"23.11.09_19.45_Telefax.0301234567.pdf", local(2009, 11, 23, 19, 45), "0301234567"},
        {"12.03.24_10.15_Telefax.Dr. Muster.pdf", local(2024, 3, 12, 10, 15), "Dr. Muster"},
        {"12.03.24_10.16_Telefax.Muster_GmbH.pdf", local(2024, 3, 12, 10, 16), "Muster_GmbH"},
        {"02.03.10_08.15_Telefax.Bäckerei Müller.pdf", local(2010, 3, 2, 8, 15), "Bäckerei Müller"},
        {"1.3.24_7.05_Fax.a.b.c.pdf", local(2024, 3, 1, 7, 5), "a.b.c"},
        {"12.03.24_10.15_Telefax..pdf", local(2024, 3, 12, 10, 15), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Received> parsed = Received::parse(QString::fromUtf8(c.name));
        // The optional is dereferenced below, so an unparsed name has to end the test here and not
        // merely be noted.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->date, c.date);
        EXPECT_EQ(parsed->sender, QString::fromUtf8(c.sender));
    }
}

// Each name breaks one part of the pattern: a missing year or minute, day 32, hour 25, a letter in
// the day, no extension. "Telefax.pdf" has no dot for a sender and is refused, whereas
// "Telefax..pdf" above is a fax with an empty sender.
TEST(FaxFileNamesTest, ReceivedNamesOfOtherShapesAreNoFaxes)
{
    for (const char *name : {"Faxbericht.pdf", "12.03.24_10.15_Telefax.pdf", "12.03.24_10.15.pdf", "12.03_10.15_Telefax.x.pdf",
                             "12.03.24_10_Telefax.x.pdf", "32.03.24_10.15_Telefax.x.pdf", "12.03.24_25.15_Telefax.x.pdf",
                             "1a.03.24_10.15_Telefax.x.pdf", "12.03.24_10.15_Telefax"}) {
        EXPECT_FALSE(Received::parse(QString::fromUtf8(name))) << name;
    }
}

// The first five fields, split at "_", are user, job, date, time and number, and the rest is the
// title. "john-doe_5_2024.12.31_23.59.59_030_Quarterly_Report_U" has eight pieces: the last is the
// failed mark, and pieces six and seven are joined again to "Quarterly_Report". In "030__U" the
// mark comes off first, which leaves an empty title.
TEST(FaxFileNamesTest, SentNamesGiveTheJob)
{
    const struct
    {
        const char *name;
        const char *user;
        const char *job;
        QDateTime date;
        const char *number;
        const char *title;
        bool failed;
    } cases[] = {
        {"alice_17_2024.03.12_10.15.00_0301234567_Report.pdf", "alice", "17", local(2024, 3, 12, 10, 15), "0301234567",
         "Report", false},
        {"alice_17_2024.03.12_10.15.09_0301234567_Report_U.pdf", "alice", "17", local(2024, 3, 12, 10, 15, 9),
         "0301234567", "Report", true},
        // A title with "_" (7 fields) is kept whole, with or without the failed mark.
        {"john-doe_5_2024.12.31_23.59.59_030_Quarterly_Report.pdf", "john-doe", "5", local(2024, 12, 31, 23, 59, 59),
         "030", "Quarterly_Report", false},
        {"john-doe_5_2024.12.31_23.59.59_030_Quarterly_Report_U.pdf", "john-doe", "5", local(2024, 12, 31, 23, 59, 59),
         "030", "Quarterly_Report", true},
        {"bob_9_2024.01.02_03.04.05_030_.pdf", "bob", "9", local(2024, 1, 2, 3, 4, 5), "030", "", false},
        {"bob_9_2024.01.02_03.04.05_030__U.pdf", "bob", "9", local(2024, 1, 2, 3, 4, 5), "030", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Sent> parsed = Sent::parse(QString::fromUtf8(c.name));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->userName, QString::fromUtf8(c.user));
        EXPECT_EQ(parsed->jobId, QString::fromUtf8(c.job));
        EXPECT_EQ(parsed->date, c.date);
        EXPECT_EQ(parsed->number, QString::fromUtf8(c.number));
        EXPECT_EQ(parsed->documentName, QString::fromUtf8(c.title));
        EXPECT_EQ(parsed->failed, c.failed);
    }
}

// The second name stops after the number and is refused, while "030_.pdf" above parses because its
// last "_" opens an empty title. Dates and times are checked against the calendar and the clock,
// so 30 February and minute 61 fail although their digits fit the pattern.
TEST(FaxFileNamesTest, SentNamesOfOtherShapesAreNoFaxes)
{
    for (const char *name : {
             // What the sent-fax copy filter writes.
             "alice_Job_17_Report - 2010-03-01 14:05:07 +0100.pdf",
             "alice_17_2024.03.12_10.15.00_0301234567.pdf",
             "alice_17_2024.03.12_10.15.00_0301234567_Report.tiff",
             "alice_17_2024.03.12_10.15_0301234567_Report.pdf",
             "alice_17_2024.03_10.15.00_0301234567_Report.pdf",
             "alice_17_2024.02.30_10.15.00_0301234567_Report.pdf",
             "alice_17_2024.03.12_10.61.00_0301234567_Report.pdf",
         }) {
        EXPECT_FALSE(Sent::parse(QString::fromUtf8(name))) << name;
    }
}

// The last rejected name consists of Arabic-Indic digits. They count as digits in Unicode, so the
// check has to go by the ASCII characters and not by a general digit test. A space or a hyphen
// also makes the text something other than a number.
TEST(FaxFileNamesTest, NumbersAreMadeOfDialCharactersOnly)
{
    for (const char *number : {"0301234567", "+49301234567", "*31#030", "9"})
        EXPECT_TRUE(QVXFaxFileNames::isTelephoneNumber(QString::fromUtf8(number))) << number;
    for (const char *name : {"", "Dr. Muster", "030 1234", "030-1234", "Muster_GmbH", "٣٠"})
        EXPECT_FALSE(QVXFaxFileNames::isTelephoneNumber(QString::fromUtf8(name))) << name;
}

} // namespace
