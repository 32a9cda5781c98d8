// The text table reads a file of rows, keeping every good line and logging the bad ones.
#include "Parlovo/Fax/TFTable.h"
#include "Platform/Log.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes small table files into a temporary folder, imports them and checks the rows, the error
// codes and the logged lines. The tests cover mixed good and bad lines, files that cannot be read,
// and access by row and column name. Rows are compared as joined text, so one comparison covers
// content, order and empty entries.
class TFTableTest : public ::testing::Test
{
protected:
    QString file(const QByteArray &contents)
    {
        // The name is the same for each call, so a second call within a test replaces the first
        // contents. The file is closed when it goes out of scope, before the caller imports it.
        const QString path = m_folder.filePath(QStringLiteral("table.txt"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
        return path;
    }

    static QStringList rows(const TFTable &table)
    {
        QStringList all;
        // Joining with a bar keeps empty entries visible: a row with nothing in the middle reads
        // "Müller||9".
        for (qsizetype row = 0; row < table.numberOfRows(); ++row)
            all.append(table.entriesForRow(row).join(QLatin1Char('|')));
        return all;
    }

    QTemporaryDir m_folder;
};

TEST_F(TFTableTest, KeepsEveryGoodLineAndLogsTheOthers)
{
    TFTable table(QStringLiteral("faxJobs"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    table.setSeparator(QStringLiteral("\t"));
    Log::Capture log;
    // The byte 0xff cannot occur in UTF-8, so this line has the right three entries and fails for
    // its encoding alone.
    const QByteArray notUtf8("x\ty\xff\tz\n");
    ASSERT_TRUE(table.importContentsFromFile(file("1\t2\t3\n"
                                                  "\n"
                                                  "~~\n"
                                                  "4~\t~5\t6~~\n"
                                                  "too\tfew\n"
                                                  "one\ttoo\tmany\tfields\n"
                                                  + notUtf8 +
                                                  "M\xc3\xbcller\t\t9\n"
                                                  "last\twithout\tnewline"))
                    .ok());

    EXPECT_EQ(rows(table), (QStringList{QStringLiteral("1|2|3"), QStringLiteral("4|5|6"), QStringLiteral("Müller||9"),
                                        QStringLiteral("last|without|newline")}));
    // The lines skipped are named by number, never by what they hold.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <TFTable> faxJobs: line 5 skipped, 2 entries instead of 3")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <TFTable> faxJobs: line 6 skipped, 4 entries instead of 3")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <TFTable> faxJobs: line 7 skipped, not UTF-8")));
    // Nine lines give four rows and three errors. The remaining two, the empty one and the one of
    // tildes, are passed over without a message.
    EXPECT_EQ(log.lines().size(), 3);
}

TEST_F(TFTableTest, AMissingOrUnreadableFileGivesAnEmptyTableAndAnError)
{
    TFTable table(QStringLiteral("faxJobs"), {QStringLiteral("a")});
    const VoidResult missing = table.importContentsFromFile(m_folder.filePath(QStringLiteral("none.txt")));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is(TFTableErrorDomain, TFTableErrorNoSuchFile));
    // A folder exists but cannot be read as a file, so it gives a different error code than a
    // missing path.
    const VoidResult folder = table.importContentsFromFile(m_folder.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_TRUE(folder.error().is(TFTableErrorDomain, TFTableErrorUnreadable));
    EXPECT_EQ(table.numberOfRows(), 0);
}

TEST_F(TFTableTest, EntriesAreFoundByColumnName)
{
    TFTable table(QStringLiteral("t"), {QStringLiteral("date"), QStringLiteral("code")});
    EXPECT_EQ(table.separator(), QStringLiteral("^"));
    ASSERT_TRUE(table.importContentsFromFile(file("2024^0\n2025^7\n")).ok());
    EXPECT_EQ(table.numberOfColumns(), 2);
    // Rows count from zero, so row 1 is the second line of the file.
    EXPECT_EQ(table.entryInRow(1, QStringLiteral("code")), QStringLiteral("7"));
    EXPECT_EQ(table.entryInRow(0, QStringLiteral("date")), QStringLiteral("2024"));
    // An unknown column or a row past the end gives no value, which differs from an empty entry. A
    // negative row gives an empty list.
    EXPECT_FALSE(table.entryInRow(0, QStringLiteral("title")).has_value());
    EXPECT_FALSE(table.entryInRow(2, QStringLiteral("code")).has_value());
    EXPECT_TRUE(table.entriesForRow(-1).isEmpty());

    // The result is the index of the new row: after rows 0 and 1 it is 2. A row with one entry for
    // two columns is refused and leaves the count at 3.
    EXPECT_EQ(table.addRowWithEntries({QStringLiteral("2026"), QStringLiteral("5")}), 2);
    EXPECT_FALSE(table.addRowWithEntries({QStringLiteral("only one")}).has_value());
    EXPECT_EQ(table.numberOfRows(), 3);
}

} // namespace
