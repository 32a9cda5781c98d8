/*
 * Turns a date into text, choosing between a relative day label and the locale's own format. The
 * value is first checked for type and validity, then for nearness in seconds, then by calendar
 * day; failing either nearness test leads to the plain form. Both forms share one time formatter
 * and one time zone.
 */
#include "Parlovo/UI/QVXDateFormatter.h"

#include "Platform/Clock.h"
#include "Platform/Localized.h"

#include <cstdlib>

namespace {

QLocale::FormatType formatType(QVXDateFormatter::Style style)
{
    return style == QVXDateFormatter::Style::Long ? QLocale::LongFormat : QLocale::ShortFormat;
}

} // namespace

QVXDateFormatter::QVXDateFormatter()
    : m_timeZone(QTimeZone::systemTimeZone())
{
}

QString QVXDateFormatter::stringForObjectValue(const QVariant &value) const
{
    // The type must match exactly: a QDate or a text that could be converted still gives an empty
    // result.
    if (value.metaType() != QMetaType::fromType<QDateTime>())
        return {};
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return {};
    const QDateTime now = Clock::current()->now();
    if (std::llabs(now.secsTo(date)) > NearDateSeconds || m_dateStyle == Style::None)
        return plainString(date);
    QString label;
    // Within 48 hours is not yet a near day: from Monday 23:00 to Wednesday 01:00 is 26 hours but
    // two calendar days, so it falls to the default.
    switch (daysFromNow(date)) {
    case 0: label = Localized::string(QStringLiteral("Today")); break;
    case 1: label = Localized::string(QStringLiteral("Tomorrow")); break;
    case -1: label = Localized::string(QStringLiteral("Yesterday")); break;
    default: return plainString(date);
    }
    const QString time = timeString(date.toTimeZone(m_timeZone));
    return time.isEmpty() ? label : label + QStringLiteral(", ") + time;
}

QString QVXDateFormatter::plainString(const QDateTime &date) const
{
    const QDateTime local = date.toTimeZone(m_timeZone);
    QStringList parts;
    if (m_dateStyle != Style::None)
        parts.append(m_locale.toString(local.date(), formatType(m_dateStyle)));
    const QString time = timeString(local);
    if (!time.isEmpty())
        parts.append(time);
    return parts.join(QLatin1Char(' '));
}

int QVXDateFormatter::daysFromNow(const QDateTime &date) const
{
    // Calendar days, so a 23- or 25-hour day between them counts as one.
    const QDate today = Clock::current()->now().toTimeZone(m_timeZone).date();
    return int(today.daysTo(date.toTimeZone(m_timeZone).date()));
}

QString QVXDateFormatter::timeString(const QDateTime &local) const
{
    if (m_timeStyle == Style::None)
        return {};
    return m_locale.toString(local.time(), formatType(m_timeStyle));
}
