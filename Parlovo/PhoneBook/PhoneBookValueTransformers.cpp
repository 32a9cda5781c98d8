/*
 * Turns phone-book entry values into what an editor shows: a list into one value or a marker, a
 * truth value into an icon, a telephone number into its national form. The functions are
 * independent of each other apart from the shared marker, and keep no state.
 */
#include "Parlovo/PhoneBook/PhoneBookValueTransformers.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/Localized.h"

QString QVXMultipleValuesMarker()
{
    return Localized::string(QStringLiteral("PhoneBookMultipleValues"));
}

QVariant QVXArrayValue(const QVariant &value)
{
    // The type is compared exactly, so a QStringList passes unchanged although QVariant could
    // convert it to a list.
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return value;
    const QVariantList values = value.toList();
    if (values.size() > 1)
        return QVXMultipleValuesMarker();
    if (values.size() == 1)
        return values.first();
    return QVariant();
}

QIcon QVXIsImportantImage(const QVariant &value)
{
    // An invalid QVariant converts to false, so a missing value gives the null icon too.
    if (!value.toBool())
        return QIcon();
    return QVXTemplateIcon::icon(QStringLiteral("ImportantTemplate"));
}

QString stringWithNationalPhoneNumber(const QString &number, const QVXTelephoneNumbering &numbering)
{
    // The own area code stays out: an address-book number becomes the number
    // as dialled within the country, never a local one.
    QVXTelephoneNumbering national;
    national.setTwoLetterCountryCode(numbering.twoLetterCountryCode());
    const QString result = national.decomposeNumber(number).value(QVXTelephoneNumberingNationalPhoneNumberKey).toString();
    return result.isEmpty() ? number : result;
}
