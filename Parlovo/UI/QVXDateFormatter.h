#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QVariant>

// Formats dates in the locale's styles, writing "Today", "Tomorrow" or
// "Yesterday" (localized) in place of the date of a near day: "Today, 14:05".
// "Now" comes from Clock::current(), so tests choose it.
class QVXDateFormatter
{
public:
    enum class Style { None, Short, Long };

    QVXDateFormatter();

    Style dateStyle() const { return m_dateStyle; }
    void setDateStyle(Style style) { m_dateStyle = style; }
    Style timeStyle() const { return m_timeStyle; }
    void setTimeStyle(Style style) { m_timeStyle = style; }
    const QLocale &locale() const { return m_locale; }
    void setLocale(const QLocale &locale) { m_locale = locale; }
    // The zone whose calendar days count; the system's by default.
    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone) { m_timeZone = zone; }

    // The text for a date (QDateTime); anything else gives an empty text. A date
    // within 48 hours of now on today, tomorrow or yesterday gets the day's name.
    QString stringForObjectValue(const QVariant &value) const;
    // The date as the styles format it, without day names.
    QString plainString(const QDateTime &date) const;
    // Calendar days from today to the date, in the formatter's time zone.
    int daysFromNow(const QDateTime &date) const;

    static constexpr qint64 NearDateSeconds = 172800;

private:
    QString timeString(const QDateTime &local) const;

    Style m_dateStyle = Style::Short;
    Style m_timeStyle = Style::Short;
    QLocale m_locale;
    QTimeZone m_timeZone;
};
