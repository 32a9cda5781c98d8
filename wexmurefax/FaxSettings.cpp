/*
 * Turns the fax defaults domain into the values a fax job works with, and a phone number into the
 * string to dial. Domain values are sifted in stages: the file has to be readable and parse, each
 * entry has to pass the domain's check, and each setting has to be a string. A failure of the file
 * as a whole leaves a debug line and empty settings, so the caller has no error to handle. The
 * dialling function does not look at the settings; its caller passes the country in.
 */
#include "wexmurefax/FaxSettings.h"

#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/PropertyList.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/FaxJobOptions.h"
#include "wexmurefax/FaxRecordText.h"
#include "wexmurefax/StatusLines.h"

#include <cerrno>

namespace {

QString text(const QVariantMap &values, const QString &key)
{
    const QVariant value = values.value(key);
    return value.typeId() == QMetaType::QString ? FaxRecordText::withoutControlCharacters(value.toString()) : QString();
}

// The domain's values, read as root without following a symlink (the folder is the
// printer administrators'); what the domain may not hold is left out.
Result<QVariantMap> readDomain()
{
    const Result<QByteArray> contents = BackendFiles::readRegularFile(QVXHostPreferences::fileFor(QVXFaxDefaultsDomain));
    if (!contents.ok()) {
        // A missing file means that nothing has been set, so it gives an empty map without a
        // message; other read failures go up to read(), which logs them.
        if (contents.error().is(QVXPOSIXErrorDomain, ENOENT))
            return QVariantMap();
        return contents.error();
    }
    const Result<QVariant> document = PropertyList::parse(*contents);
    if (!document.ok())
        return document.error();
    QVariantMap values;
    const QVariantMap stored = document->toMap();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (QVXHostPreferences::checkFaxValue(it.key(), it.value()).ok())
            values.insert(it.key(), it.value());
    }
    return values;
}

} // namespace

FaxSettings FaxSettings::read()
{
    FaxSettings settings;
    const Result<QVariantMap> values = readDomain();
    if (!values.ok()) {
        StatusLines::debug(QStringLiteral("fax settings unreadable: %1").arg(values.error().localizedDescription()));
        return settings;
    }
    settings.telephoneCountry = text(*values, QVXFaxTelephoneCountryKey).trimmed();
    const std::optional<QString> msn = FaxOptionText::telephoneNumber(text(*values, QVXFaxCallingMSNKey));
    // A number that fails either check leaves callingMSN empty, the same as an absent one.
    if (msn && CapiConnectionSettings::isDialString(msn->toUtf8()))
        settings.callingMSN = *msn;
    settings.controllerType = text(*values, QVXFaxCAPIControllerTypeKey);
    settings.localHeaderInfo = text(*values, QVXFaxLocalHeaderInfoKey);
    // The system's fax preferences live in the same domain (QVXSystemFaxPreferencesDomain).
    settings.faxNumber = text(*values, QVXFaxNumberKey);
    return settings;
}

std::optional<QString> faxDestinationNumber(const QString &prefix, const QString &phone, const QString &country)
{
    QString prepared = phone;
    if (!country.isEmpty()) {
        QVXTelephoneNumbering numbering;
        numbering.setTwoLetterCountryCode(country);
        numbering.setTelephoneAreaCode(QString());
        prepared = numbering.prepareForDialing(phone);
    }
    const QString number = prefix + prepared;
    // The joined string is checked, so the prefix counts towards the limit of 20: prefix "0"
    // before 20 digits makes 21 and gives nullopt.
    if (!CapiConnectionSettings::isDialString(number.toUtf8()))
        return std::nullopt;
    return number;
}
