#pragma once

#include <QObject>

class QVXStringFormatter;

// The formatters of the edit bubble's fields, set up as the box takes its values.
namespace PhoneBookFormatters {

// The name: 31 characters in the three-number format, 19 in the one-number format.
QVXStringFormatter *name(bool newFormat, QObject *parent = nullptr);
// A number: up to 48 characters of those an internet-telephony address may hold.
QVXStringFormatter *phoneNumber(QObject *parent = nullptr);
// Two digits, kept as "**7" and the digits.
QVXStringFormatter *speedDial(QObject *parent = nullptr);
// Up to eight capitals and digits, kept as "**8" and the text.
QVXStringFormatter *vanity(QObject *parent = nullptr);

} // namespace PhoneBookFormatters
