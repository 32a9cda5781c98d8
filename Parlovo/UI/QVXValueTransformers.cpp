/*
 * Decides by the type a variant holds, not by what it could be converted to: numbers become a
 * clock text, and containers are tested for more than one element.
 */
#include "Parlovo/UI/QVXValueTransformers.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// QVariant would also convert the string "12" to a number; checking the type id keeps strings out.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QString QVXDurationValueTransformer(const QVariant &seconds)
{
    if (!isNumber(seconds))
        return QString();
    const double value = seconds.toDouble();
    if (std::isnan(value))
        return QString();
    // Past this the hours would not fit; no list holds such a sum.
    constexpr double largest = double(std::numeric_limits<qint64>::max() / 2);
    // The limit is applied before rounding because llround() has no defined result beyond its
    // range; infinity is caught too. As an example, 3725.6 rounds to 3726, which splits into 1
    // hour, 2 minutes and 6 seconds: "01:02:06".
    const qint64 total = value <= 0 ? 0 : qint64(std::llround(std::min(value, largest)));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 rest = total % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

bool QVXIsMultipleValues(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList().size() > 1;
    case QMetaType::QVariantMap:
        return value.toMap().size() > 1;
    case QMetaType::QVariantHash:
        return value.toHash().size() > 1;
    default:
        return false;
    }
}
