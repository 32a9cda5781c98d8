/*
 * Checks ftpparse, which reads one listing line into an FtpParseResult, against a fixed present,
 * so that years guessed from it are the same on any day the tests run. A table of rows drives one
 * parameterised test for the accepted styles; separate tests cover the EPLF identifier, refused
 * lines and the turn of the year. Lines go in as pointer and length, and names come back that way
 * too, so the tests wrap both in std::string.
 */
#include "Parlovo/FTP/FtpParse.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives seconds since 1970 for a date and time taken as UTC, so expected values do not depend on
// the time zone of the machine running the tests. Without hour and minute it gives midnight, which
// is what a row with only a date expects.
qint64 utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

// 2010-06-15 12:00 on the box's clock: the present for every case below.
const qint64 serverNow = utc(2010, 6, 15, 12, 0);

// One row of the table: a listing line and the result it must give. Both folder and file are true
// for a link, since its line does not tell what the target is.
struct Entry
{
    const char *label;
    const char *line;
    std::string name;
    bool folder;
    bool file;
    FtpSizeKind sizeKind;
    // Stays 0 where sizeKind is Unknown, as in the VMS rows: "12/14" is not taken as a size in
    // bytes.
    quint64 size;
    FtpTimeKind timeKind;
    // For server times this is the box's wall clock counted as if it were UTC; for Absolute it is
    // the number standing in the line itself.
    qint64 time;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Entry.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Entry &entry, std::ostream *out)
{
    *out << entry.label;
}

class FtpParseEntries : public ::testing::TestWithParam<Entry>
{
};

TEST_P(FtpParseEntries, ReadsTheEntry)
{
    const Entry &expected = GetParam();
    const std::string line = expected.line;
    FtpParseResult result;
    // An assertion, not an expectation: the fields below mean nothing when the line was refused.
    ASSERT_TRUE(ftpparse(result, line.data(), line.size(), serverNow)) << line;
    // Built from pointer and length, so the check does not count on a NUL after the name.
    EXPECT_EQ(std::string(result.name, result.nameLength), expected.name);
    EXPECT_EQ(result.mayBeFolder, expected.folder);
    EXPECT_EQ(result.mayBeFile, expected.file);
    EXPECT_EQ(result.sizeKind, expected.sizeKind);
    EXPECT_EQ(result.size, expected.size);
    EXPECT_EQ(result.timeKind, expected.timeKind);
    EXPECT_EQ(result.time, expected.time) << QDateTime::fromSecsSinceEpoch(result.time, Qt::UTC).toString(Qt::ISODate).toStdString();
}

using K = FtpSizeKind;
using T = FtpTimeKind;

// The label of a row becomes part of its test name, so labels must be unique and made of letters
// and digits. With the present at 2010-06-15, Dec 24 would lie six months ahead in 2010 and
// becomes 2009, while Jun 16, one day ahead, stays in 2010. In the DOS rows 12:05AM is 00:05,
// 12:05PM stays 12:05, and the years 98 and 10 become 1998 and 2010. VMS seconds are dropped:
// 22:41:05 gives 22:41. The clamped size is 2^64 - 1.
INSTANTIATE_TEST_SUITE_P(
    Styles, FtpParseEntries,
    ::testing::Values(
        // EPLF
        Entry {"EplfFile", "+i1234.5678,m1262304000,r,s1450,\treport.txt", "report.txt", false, true, K::Bytes, 1450, T::Absolute, 1262304000},
        Entry {"EplfFolder", "+/,m1262304000,\tarchive", "archive", true, false, K::Unknown, 0, T::Absolute, 1262304000},
        // UNIX: a clock time puts the date within the last 350 days
        Entry {"UnixClockThisYear", "-rw-r--r--   1 ftpuser  ftpuser     4096 Mar 14 09:30 config", "config", false, true, K::Bytes, 4096, T::ServerMinute, utc(2010, 3, 14, 9, 30)},
        Entry {"UnixClockLastYear", "-rw-r--r--   1 ftpuser  ftpuser     4096 Dec 24 18:05 config", "config", false, true, K::Bytes, 4096, T::ServerMinute, utc(2009, 12, 24, 18, 5)},
        Entry {"UnixClockTomorrow", "-rw-r--r--   1 ftpuser  ftpuser       12 Jun 16 9:05 tomorrow", "tomorrow", false, true, K::Bytes, 12, T::ServerMinute, utc(2010, 6, 16, 9, 5)},
        Entry {"UnixYear", "drwxr-xr-x   2 ftpuser  ftpuser      512 Jun  3  2008 faxbox", "faxbox", true, false, K::Bytes, 512, T::ServerDay, utc(2008, 6, 3)},
        Entry {"UnixWithoutGroup", "drwxr-xr-x   2 ftpuser      512 Jun  3  2008 faxbox", "faxbox", true, false, K::Bytes, 512, T::ServerDay, utc(2008, 6, 3)},
        Entry {"UnixLink", "lrwxrwxrwx   1 root     root           9 Feb  2 11:15 data -> /var/data", "data", true, true, K::Bytes, 9, T::ServerMinute, utc(2010, 2, 2, 11, 15)},
        Entry {"NetPresenz", "drwxrwxrwx               folder        3 Sep 12  2007 Recordings", "Recordings", true, false, K::Bytes, 3, T::ServerDay, utc(2007, 9, 12)},
        Entry {"NetWare", "d [RWCEAFMS] admin                 512       Mar  5 10:20    voicebox", "voicebox", true, false, K::Bytes, 512, T::ServerMinute, utc(2010, 3, 5, 10, 20)},
        Entry {"UnixUmlautsAndBlanks", "-rw-r--r--   1 ftpuser  ftpuser     2048 Mar  2  2010 23.11.09_19.45_Fax von M\xc3\xbcller.pdf", "23.11.09_19.45_Fax von M\xc3\xbcller.pdf", false, true, K::Bytes, 2048, T::ServerDay, utc(2010, 3, 2)},
        Entry {"UnixLeadingBlanksKept", "-rw-r--r--   1 ftpuser  ftpuser     2048 Mar  2  2010   leading blanks", "  leading blanks", false, true, K::Bytes, 2048, T::ServerDay, utc(2010, 3, 2)},
        // Sizes beyond 32 bits, and beyond 64 bits clamped
        Entry {"Unix64BitSize", "-rw-r--r--   1 ftpuser  ftpuser 6442450944 Mar  2  2010 big.iso", "big.iso", false, true, K::Bytes, 6442450944ULL, T::ServerDay, utc(2010, 3, 2)},
        Entry {"UnixSizeClamped", "-rw-r--r--   1 ftpuser  ftpuser 99999999999999999999999 Mar  2  2010 huge", "huge", false, true, K::Bytes, 18446744073709551615ULL, T::ServerDay, utc(2010, 3, 2)},
        // VMS
        Entry {"VmsFolder", "FAXLOG.DIR;1  1  3-MAR-2009 08:15 [SYSTEM] (RWE,RWE,RE,RE)", "FAXLOG", true, false, K::Unknown, 0, T::ServerMinute, utc(2009, 3, 3, 8, 15)},
        Entry {"VmsFile", "MESSAGES.TXT;4    12/14   17-NOV-2008 22:41:05  [ADMIN,ADMIN]   (RWED,RWED,,)", "MESSAGES.TXT", false, true, K::Unknown, 0, T::ServerMinute, utc(2008, 11, 17, 22, 41)},
        // MS-DOS
        Entry {"DosFolder", "11-23-09  07:45PM       <DIR>          Recordings", "Recordings", true, false, K::Unknown, 0, T::ServerMinute, utc(2009, 11, 23, 19, 45)},
        Entry {"DosFile", "03-02-10  11:20PM                 2048 fax.pdf", "fax.pdf", false, true, K::Bytes, 2048, T::ServerMinute, utc(2010, 3, 2, 23, 20)},
        Entry {"DosMidnight", "03-02-10  12:05AM                 2048 early.pdf", "early.pdf", false, true, K::Bytes, 2048, T::ServerMinute, utc(2010, 3, 2, 0, 5)},
        Entry {"DosNoonLastCentury", "03-02-98  12:05PM                   10 noon.txt", "noon.txt", false, true, K::Bytes, 10, T::ServerMinute, utc(1998, 3, 2, 12, 5)}),
    [](const ::testing::TestParamInfo<Entry> &info) { return std::string(info.param.label); });

TEST(FtpParse, EplfKeepsTheIdentifier)
{
    const std::string line = "+i1234.5678,m1262304000,r,s1450,\treport.txt";
    FtpParseResult result;
    ASSERT_TRUE(ftpparse(result, line.data(), line.size(), serverNow));
    EXPECT_EQ(result.idKind, FtpIdKind::Unique);
    // The identifier runs from after the "i" to the next comma, so neither of them belongs to it.
    EXPECT_EQ(std::string(result.id, result.idLength), "1234.5678");
}

TEST(FtpParse, LinesThatAreNoEntry)
{
    // The two EPLF lines lack the tab that starts the name. Others break off before a name or
    // within the time, name no real month (XYZ), or give a DOS time without AM or PM.
    for (const char *line : {"", "x", "total 12", "+i1234.5678,m1262304000,r,s1450,report.txt", "+/,m1262304000,archive",
                             "-rw-r--r--   1 ftpuser  ftpuser     4096 Mar 14 09:30", "-rw-r--r--   1 ftpuser  ftpuser     4096 Mar 14 9",
                             "drwxr-xr-x   2 ftpuser", "FAXLOG.DIR;1  1  3-XYZ-2009 08:15 [SYSTEM]", "FAXLOG.DIR;1  1  3-MAR-2009 08",
                             "03-02-10  11:20                 2048 fax.pdf", "11-23-09  07:45PM       <DIR>"}) {
        const std::string text = line;
        // A new result per line, so that nothing from an earlier line can affect this one.
        FtpParseResult result;
        EXPECT_FALSE(ftpparse(result, text.data(), text.size(), serverNow)) << text;
    }
}

TEST(FtpParse, YearGuessFollowsTheServerClockAcrossNewYear)
{
    // Just after midnight on New Year's Day on the box, a file from Dec 31 23:50
    // belongs to the old year and one from Jan 1 00:01 to the new.
    const qint64 justAfterNewYear = utc(2011, 1, 1, 0, 2);
    // Read as 2011, Dec 31 would lie nearly a year ahead of the present, 2011-01-01 00:02, so the
    // year must be 2010. Jan 1 00:01 is one minute old and keeps 2011.
    const std::string old = "-rw-r--r-- 1 ftpuser ftpuser 1 Dec 31 23:50 old";
    const std::string fresh = "-rw-r--r-- 1 ftpuser ftpuser 1 Jan  1 00:01 fresh";
    FtpParseResult result;
    ASSERT_TRUE(ftpparse(result, old.data(), old.size(), justAfterNewYear));
    EXPECT_EQ(result.time, utc(2010, 12, 31, 23, 50));
    // The same result is filled a second time, so this call has to replace the time left by the
    // first.
    ASSERT_TRUE(ftpparse(result, fresh.data(), fresh.size(), justAfterNewYear));
    EXPECT_EQ(result.time, utc(2011, 1, 1, 0, 1));
}

} // namespace
