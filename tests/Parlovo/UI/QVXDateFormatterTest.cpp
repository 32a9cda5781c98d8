/*
 * Checks how dates near the present are worded, with the clock replaced by one set to a given
 * moment. The fixture's format() installs that clock, builds a formatter for Berlin time and
 * returns its text, leaving the plain form of the same date in m_plain for comparison. Clock and
 * language are shared state, so TearDown resets both.
 */
#include "Parlovo/UI/QVXDateFormatter.h"

#include "Platform/Localized.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

// A zone with daylight saving, so that some of the days tested last 23 or 25 hours.
const QTimeZone Berlin("Europe/Berlin");

QDateTime berlin(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Berlin);
}

class QVXDateFormatterTest : public ::testing::Test
{
protected:
    void SetUp() override { Localized::setLanguage(QStringLiteral("en")); }
    void TearDown() override
    {
        Clock::install(nullptr);
        Localized::setLanguage(QString());
    }

    // Each call overwrites m_plain, so it has to be compared before the next call.
    QString format(const QDateTime &now, const QDateTime &date, const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedKingdom))
    {
        Clock::install(std::make_shared<ManualClock>(now));
        QVXDateFormatter formatter;
        formatter.setTimeZone(Berlin);
        formatter.setLocale(locale);
        m_plain = formatter.plainString(date);
        return formatter.stringForObjectValue(date);
    }

    QString m_plain;
};

// One row of the table below; the first field only names the case in a failure message.
struct NearDate
{
    const char *what;
    QDateTime now;
    QDateTime date;
    const char *expected; // nullptr: formatted as usual
};

TEST_F(QVXDateFormatterTest, NearDaysByCalendarDayWithinTwoDays)
{
    const QDateTime evening = berlin(2026, 3, 15, 20, 0);
    // Calendar days decide, not elapsed hours. From 15 March 20:00, 30 hours back is 14 March
    // 14:00, thus yesterday, while 50 hours back is 13 March 18:00, two dates away. Likewise 38
    // hours ahead falls on 17 March and gets no day name.
    const NearDate cases[] = {
        {"30 hours ago, on yesterday's date", evening, evening.addSecs(-30 * 3600), "Yesterday, 14:00"},
        {"50 hours ago", evening, evening.addSecs(-50 * 3600), nullptr},
        {"later today", evening, berlin(2026, 3, 15, 22, 30), "Today, 22:30"},
        {"tomorrow morning", evening, berlin(2026, 3, 16, 9, 5), "Tomorrow, 09:05"},
        {"the day after tomorrow, 38 hours ahead", evening, berlin(2026, 3, 17, 10, 0), nullptr},
        // The spring-forward day has 23 hours; yesterday's early call is still yesterday.
        {"00:30 yesterday, seen on the spring-forward day", berlin(2026, 3, 29, 10, 0), berlin(2026, 3, 28, 0, 30),
         "Yesterday, 00:30"},
        {"00:30 yesterday, seen on the fall-back day", berlin(2026, 10, 25, 12, 0), berlin(2026, 10, 24, 0, 30),
         "Yesterday, 00:30"},
    };
    for (const NearDate &c : cases) {
        const QString text = format(c.now, c.date);
        EXPECT_EQ(text, c.expected ? QString::fromUtf8(c.expected) : m_plain) << c.what;
        if (!c.expected) {
            // Catches "Today" or "Yesterday" even if the plain form contained them too, which the
            // comparison above would let pass.
            EXPECT_FALSE(text.contains(QStringLiteral("day"))) << c.what;
        }
    }
}

TEST_F(QVXDateFormatterTest, DayNamesInTheUsersLanguage)
{
    // Replaces the English set in SetUp; the locale is passed separately to the formatter.
    Localized::setLanguage(QStringLiteral("de"));
    const QDateTime now = berlin(2026, 3, 15, 20, 0);
    EXPECT_EQ(format(now, berlin(2026, 3, 14, 14, 5), QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Gestern, 14:05"));
}

TEST_F(QVXDateFormatterTest, AnythingButADateGivesNoText)
{
    Clock::install(std::make_shared<ManualClock>());
    QVXDateFormatter formatter;
    // Text that reads like a day is still not a date. An empty result passes as well as a null
    // one, since the two compare equal.
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("yesterday")), QString());
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QString());
    EXPECT_EQ(formatter.stringForObjectValue(QDateTime()), QString());
}

TEST_F(QVXDateFormatterTest, DaysFromNowCountsCalendarDaysInTheFormattersZone)
{
    // 23:30 UTC is already the next day in Berlin.
    Clock::install(std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC)));
    QVXDateFormatter formatter;
    formatter.setTimeZone(Berlin);
    // Now is 13:00 on 10 January in Berlin. This date is 00:30 on the 11th there, so 1; the next
    // is 00:30 on the 10th, so 0 although its UTC date is the 9th.
    EXPECT_EQ(formatter.daysFromNow(QDateTime(QDate(2026, 1, 10), QTime(23, 30), Qt::UTC)), 1);
    EXPECT_EQ(formatter.daysFromNow(QDateTime(QDate(2026, 1, 9), QTime(23, 30), Qt::UTC)), 0);
    EXPECT_EQ(formatter.daysFromNow(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)), -9);
}

} // namespace
