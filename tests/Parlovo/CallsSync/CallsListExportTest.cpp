// Calls exported as CSV: what the file holds, read back as RFC 4180 says.
#include "tests/Parlovo/CallsSync/CallsSyncTestSupport.h"

#include "Parlovo/CallsSync/QVXCallsListExport.h"

#include "Library/TalvorenTools/CSV/CsvText.h"

#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// Exports stored calls through the synchronisation to a file in the temporary folder and compares
// the raw text of that file with what is expected. A test first makes the synchronisation, merges
// call records into the store, fetches the entries by their unique id and hands their handles to
// exportCalls. After that it reads the file as bytes, or looks at m_presented, where a failed
// export leaves its error. The names are also read back through CsvText, so writer and reader are
// held to the same quoting rules.
class CallsListExportTest : public CallsSyncTest
{
protected:
    // Exports the entries and waits for the file.
    void exportCalls(const QList<EntryHandle> &entries, const QString &path)
    {
        // A failed ASSERT inside a helper leaves only the helper, so the test itself goes on and
        // its next checks look at whatever is in the file by then.
        m_sync->saveCalls(entries, path);
        ASSERT_TRUE(settle());
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened gives an empty array, so a missing export shows up as a
        // failed header or line count check in the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString pathOf(const QString &name) const { return m_temporary.path() + u'/' + name; }
};

TEST_F(CallsListExportTest, NamesAreQuotedWhereTheyMustBeAndWrittenUnchanged)
{
    struct Case
    {
        QString name;
        QString written;
    };
    // A separator, a quote or a line break in the name puts the field in quotes, and a quote
    // inside is doubled. A leading =, @, - or + gets neither quotes nor a prefix, and a null name
    // becomes an empty field.
    const QList<Case> cases{
        {QStringLiteral("Müller; Söhne"), QStringLiteral("\"Müller; Söhne\"")},
        {QStringLiteral("Café \"Zur Post\""), QStringLiteral("\"Café \"\"Zur Post\"\"\"")},
        {QStringLiteral("Praxis\nNotdienst"), QStringLiteral("\"Praxis\nNotdienst\"")},
        {QStringLiteral("Praxis\r\nNotdienst"), QStringLiteral("\"Praxis\r\nNotdienst\"")},
        {QStringLiteral("=SUM(1)"), QStringLiteral("=SUM(1)")},
        {QStringLiteral("@x"), QStringLiteral("@x")},
        {QStringLiteral("-x"), QStringLiteral("-x")},
        {QStringLiteral("+x"), QStringLiteral("+x")},
        {QStringLiteral("+4930123"), QStringLiteral("+4930123")},
        {QString(), QString()},
    };
    makeSync();
    const QDateTime date(QDate(2014, 3, 11), QTime(10, 15, 0));
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name.toStdString());
        // The store is kept from case to case, so the name is made part of the id to give each
        // case an entry of its own.
        const QString id = QStringLiteral("1;") + each.name;
        m_sync->mergeCalls({call(id, QStringLiteral("0301234567"), date, each.name)});
        const std::optional<CallsListEntry> entry = entryWithId(id);
        ASSERT_TRUE(entry);
        // Each case writes to the same path, so an export must replace the former file: two
        // records are expected below, however many cases ran before.
        const QString path = pathOf(QStringLiteral("Anrufe.csv"));
        exportCalls({entry->handle()}, path);

        const QString text = QString::fromUtf8(contents(path));
        const QString header = QStringLiteral("Typ;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer;Dauer\n");
        ASSERT_TRUE(text.startsWith(header)) << text.toStdString();
        const QString line = text.mid(header.size());
        // The offset in the date depends on the time zone of the machine, so the text is taken
        // from the file itself. The date stands before the name, where a semicolon in the name
        // cannot shift it.
        const QString dateText = line.section(u';', 1, 1);
        EXPECT_EQ(line, QStringLiteral("1;%1;%2;0301234567;Küche;987654;65").arg(dateText, each.written));

        // Two records must come back even where the name holds a line break, which counting lines
        // would get wrong.
        const Result<QList<QStringList>> read = CsvText::readRecords(text, u';');
        ASSERT_TRUE(read.ok()) << qPrintable(read.error().localizedDescription());
        ASSERT_EQ(read->size(), 2);
        EXPECT_EQ(read->at(1).value(2), each.name);
        EXPECT_EQ(read->at(1).size(), 7);
    }
    EXPECT_TRUE(m_presented->errors.isEmpty());
}

TEST_F(CallsListExportTest, DatesCarryTheirOffsetAndMissingValuesAreEmptyFields)
{
    makeSync();
    // July gives the daylight saving offset where the zone has one, and so close to midnight a
    // slip in the offset soon changes the day too.
    const QDateTime summer(QDate(2014, 7, 1), QTime(23, 59, 58));
    m_sync->mergeCalls({call(QStringLiteral("summer"), QStringLiteral("030"), summer, QStringLiteral("Anna")),
                        QVariantMap{{QVXCallsListUniqueIdKey, QStringLiteral("bare")}}});
    const QString path = pathOf(QStringLiteral("two.csv"));
    exportCalls({entryWithId(QStringLiteral("summer"))->handle(), entryWithId(QStringLiteral("bare"))->handle()}, path);

    const QStringList lines = QString::fromUtf8(contents(path)).split(u'\n');
    ASSERT_EQ(lines.size(), 3);  // no line end after the last line
    const QString dateText = lines.at(1).section(u';', 1, 1);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) ([+-])(\\d\\d)(\\d\\d)$")).match(dateText);
    ASSERT_TRUE(match.hasMatch()) << dateText.toStdString();
    // The text names the same moment: its local time less its offset is the time in UTC.
    const int offset = (match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60)
                       * (match.captured(2) == QStringLiteral("-") ? -1 : 1);
    const QDateTime written = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // With +0200 the offset is 7200 seconds: 23:59:58 taken as UTC less 7200 is 21:59:58, the UTC
    // time of that local moment.
    EXPECT_EQ(QDateTime(written.date(), written.time(), Qt::UTC).addSecs(-offset), summer.toUTC());
    // Six separators make seven empty fields, so a missing duration is written as nothing and not
    // as 0.
    EXPECT_EQ(lines.at(2), QStringLiteral(";;;;;;"));
}

TEST_F(CallsListExportTest, AFileThatCannotBeWrittenIsPresentedWithItsReason)
{
    makeSync();
    m_sync->mergeCalls({call(QStringLiteral("x"), QStringLiteral("030"), QDateTime(QDate(2014, 3, 11), QTime(10, 0)))});
    const EntryHandle entry = entryWithId(QStringLiteral("x"))->handle();

    // A path through a file: no one can write there.
    const QString file = pathOf(QStringLiteral("plain-file"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    exportCalls({entry}, file + QStringLiteral("/Anrufe.csv"));
    ASSERT_EQ(m_presented->errors.size(), 1);
    const QVXError error = m_presented->errors.first();
    EXPECT_TRUE(error.is(QVXCallsListErrorDomain, QVXCallsListErrorExportFailed));
    EXPECT_TRUE(error.localizedDescription().contains(file + QStringLiteral("/Anrufe.csv")))
        << error.localizedDescription().toStdString();
    // A failed export leaves the entry in the store.
    EXPECT_TRUE(entryWithId(QStringLiteral("x")).has_value());

    // A folder the user may only read (root may write anywhere).
    if (::geteuid() == 0)
        return;
    const QString folder = pathOf(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The owner may list and enter the folder but create nothing in it, so the export has to fail
    // when it makes its file.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    exportCalls({entry}, folder + QStringLiteral("/Anrufe.csv"));
    ASSERT_EQ(m_presented->errors.size(), 2);
    EXPECT_TRUE(m_presented->errors.at(1).localizedDescription().contains(folder));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Anrufe.csv")));
}

} // namespace
