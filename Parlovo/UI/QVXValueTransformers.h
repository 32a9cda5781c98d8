#pragma once

#include <QString>
#include <QVariant>

// Values of the lists turned into what their cells and sums show.

// A number of seconds as "hh:mm:ss" with at least two digits each and the
// hours unbounded (360000 gives "100:00:00"). A fractional value counts as its
// rounded seconds, a negative one as 0. Anything that is not a number (a
// string, nothing) gives a null string.
QString QVXDurationValueTransformer(const QVariant &seconds);

// True for a list or a map of more than one element; false for anything else,
// a string included.
bool QVXIsMultipleValues(const QVariant &value);
