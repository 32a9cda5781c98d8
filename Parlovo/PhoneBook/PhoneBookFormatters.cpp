/*
 * Builds the input formatters for the phone-book fields, differing in length limit, allowed
 * characters and kind of dial code. A call makes a new formatter and hands it to the given parent;
 * without a parent the caller has to delete it.
 */
#include "Parlovo/PhoneBook/PhoneBookFormatters.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookValidator.h"
#include "Parlovo/PhoneBook/QVXStringFormatter.h"

namespace PhoneBookFormatters {

namespace {

const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString digits = QStringLiteral("0123456789");

} // namespace

QVXStringFormatter *name(bool newFormat, QObject *parent)
{
    auto *formatter = new QVXStringFormatter(parent);
    // The limit is taken from the validator, so that typing and validation go by the same length
    // for the format.
    formatter->setMaximumLength(QVXFritzBoxPhoneBookValidator::maximumNameLength(newFormat));
    return formatter;
}

QVXStringFormatter *phoneNumber(QObject *parent)
{
    auto *formatter = new QVXStringFormatter(parent);
    formatter->setMaximumLength(48);
    // The set has no blank, so "030 1234" contains a character outside it.
    formatter->setAllowedCharacters(letters.toLower() + letters + digits + QStringLiteral("@-_.!~*'()&=+$,;?/[]:"));
    return formatter;
}

QVXStringFormatter *speedDial(QObject *parent)
{
    auto *formatter = new QVXStringFormatter(parent);
    formatter->setMaximumLength(2);
    formatter->setAllowedCharacters(digits);
    formatter->setDialCode(QVXDialCode::Kind::SpeedDial);
    return formatter;
}

QVXStringFormatter *vanity(QObject *parent)
{
    auto *formatter = new QVXStringFormatter(parent);
    formatter->setMaximumLength(8);
    formatter->setUppercaseOnly(true);
    // Lower case is left out here, in keeping with the uppercase setting above.
    formatter->setAllowedCharacters(letters + digits);
    formatter->setDialCode(QVXDialCode::Kind::Vanity);
    return formatter;
}

} // namespace PhoneBookFormatters
