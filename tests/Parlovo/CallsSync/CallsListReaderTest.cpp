// The box's date texts, durations and documents read into call records.
#include "Parlovo/CallsSync/QVXCallsListReader.h"

#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

// Feeds box texts to the static functions of QVXCallsListReader, which need no store and no box.
// Tables cover the date and duration texts alone, and a small XML document then shows them at work
// together. An unreadable date gives no value and costs the document that call, while an
// unreadable duration merely counts as 0.
TEST(CallsListReaderTest, DatesAreReadOnlyWhenEveryPartIsInRange)
{
    struct Case
    {
        const char *text;
        QDateTime expected;  // invalid: no date
    };
    // The two-digit year is taken as 20yy, so 10 is 2010, and day, month and hour may have one
    // digit.
    const QList<Case> cases{
        {"23.06.10 15:10", QDateTime(QDate(2010, 6, 23), QTime(15, 10))},
        // The call monitor's event dates carry seconds.
        {"23.06.10 15:10:02", QDateTime(QDate(2010, 6, 23), QTime(15, 10, 2))},
        {"1.6.10 9:05", QDateTime(QDate(2010, 6, 1), QTime(9, 5))},
        {"29.02.24 00:00", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        // A calendar that carries over would make these dates of another month or year.
        {"32.13.24 10:15", {}},
        {"31.02.24 10:00", {}},
        {"00.01.24 10:00", {}},
        {"01.01.24 24:00", {}},
        {"01.01.24 10:60", {}},
        {"23.06.10 15:10:60", {}},
        // Other shapes.
        {"23.06.2010 15:10", {}},
        {"23.06.10", {}},
        {"23.06.10 15", {}},
        {"23.06.10 15:10:02:01", {}},
        {"+1.06.10 15:10", {}},
        {"aa.bb.cc dd:ee", {}},
        {"", {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.text);
        const std::optional<QDateTime> date = QVXCallsListReader::dateFromString(QString::fromUtf8(each.text));
        EXPECT_EQ(date.has_value(), each.expected.isValid());
        // An empty optional must not be dereferenced, so the moments are compared only where both
        // sides have one.
        if (date && each.expected.isValid()) {
            EXPECT_EQ(*date, each.expected);  // the same moment as that local time
        }
    }
}

TEST(CallsListReaderTest, DurationsAreHoursAndMinutes)
{
    // 1:05 is 1 * 3600 + 5 * 60 = 3900 seconds, and 12:59 is 43200 + 3540 = 46740. Text of another
    // shape, a sign or minutes above 59 gives 0, which a caller cannot tell from a real 0:00.
    const QList<std::pair<const char *, qint64>> cases{
        {"1:05", 3900}, {"0:02", 120}, {"0:00", 0}, {"12:59", 46740},
        {"5", 0}, {"", 0}, {"1:5x", 0}, {"2:30:00", 0}, {"-1:05", 0}, {"1:75", 0},
    };
    for (const auto &[text, seconds] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QVXCallsListReader::durationFromString(QString::fromUtf8(text)), seconds);
    }
}

TEST(CallsListReaderTest, DocumentCallsGetTheirIdFromTheBoxTexts)
{
    // The literal is split inside Küche because a hex escape takes in every hex digit that
    // follows: without the break, the c of "che" would become part of \xBC.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>"
                                "<Call><Type>1</Type><Caller>0301234567</Caller><Called>SIP: 40999888</Called>"
                                "<Name>M\xC3\xBCller; S\xC3\xB6hne</Name><Device>K\xC3\xBC" "che</Device>"
                                "<Date>12.03.14 09:10</Date><Duration>0:12</Duration></Call>"
                                "<Call><Type>2</Type><Caller>0305556677</Caller><Called>987654</Called>"
                                "<Date>32.13.24 10:15</Date><Duration>0:00</Duration></Call>"
                                "</root>";
    // The capture has to exist before the document is read, or the line about the bad date would
    // be missed.
    Log::Capture log;
    const Result<QVariantList> records = QVXCallsListReader::recordsFromXml(document);
    ASSERT_TRUE(records.ok()) << qPrintable(records.error().localizedDescription());
    ASSERT_EQ(records->size(), 1);
    const QVariantMap call = records->first().toMap();
    // The id joins type, date, caller, device, own number and duration as texts, without the name.
    // SIP: before the own number has become Internet: here, and the id depends on that spelling.
    EXPECT_EQ(call.value(QVXCallsListUniqueIdKey).toString(),
              QStringLiteral("1;12.03.14 09:10;0301234567;Küche;Internet: 40999888;0:12"));
    EXPECT_EQ(call.value(QVXCallsListNameKey).toString(), QStringLiteral("Müller; Söhne"));
    EXPECT_EQ(call.value(QVXCallsListDurationKey).toLongLong(), 720);
    EXPECT_EQ(call.value(QVXCallsListDateKey).toDateTime(), QDateTime(QDate(2014, 3, 12), QTime(9, 10)));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXFritzDataManager> Error: no CallDate from 32.13.24 10:15")));

    // A phone book, or a document cut short, is no calls list: nothing of it is taken.
    EXPECT_FALSE(QVXCallsListReader::recordsFromXml("<phonebooks><phonebook/></phonebooks>").ok());
    EXPECT_FALSE(QVXCallsListReader::recordsFromXml(document.left(document.size() / 2)).ok());
}

} // namespace
