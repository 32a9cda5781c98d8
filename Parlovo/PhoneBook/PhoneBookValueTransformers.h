#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>

class QVXTelephoneNumbering;

// Small conversions of entry values for what the editor shows.

// A list of one element gives that element, of none nothing, of more the
// localized "multiple values" marker; anything else passes unchanged.
QVariant QVXArrayValue(const QVariant &value);
QString QVXMultipleValuesMarker();

// The "important" mark for a value that is true; a null icon otherwise.
QIcon QVXIsImportantImage(const QVariant &value);

// The national form of a number under the country of `numbering` (without its
// area code), as the editor puts an address-book number into an entry; the
// number unchanged when it has no national form.
QString stringWithNationalPhoneNumber(const QString &number, const QVXTelephoneNumbering &numbering);
