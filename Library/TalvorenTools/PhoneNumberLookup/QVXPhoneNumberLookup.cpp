/*
 * Turns a phone number into a directory hit. reverseNumberLookup splits the number into its parts,
 * picks the service description by calling code and leaves the rest to
 * decomposedNumberDirectoryLookup. That asks the XML service for calling code 49 and the page
 * templates for other codes, then adds the number's own parts to the hit. The descriptions come
 * from a property list in the program's resources and are shared by all lookups.
 */
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookup.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryPageTemplates.h"
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryXMLService.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Log.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"

// Stands outside the namespace below because Q_INIT_RESOURCE declares an external function, which
// inside a namespace would not be found by the linker.
static void initialiseLookupResources()
{
    // The resources live in a static library: nothing else would pull them in.
    Q_INIT_RESOURCE(QVXPhoneNumberReverseLookup);
}

namespace {

const QString GermanCallingCode = QStringLiteral("49");

QVariantMap readServiceDescriptions()
{
    initialiseLookupResources();
    const QString path = QStringLiteral(":/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberReverseLookup.plist");
    const Result<QVariant> list = PropertyList::readFile(path);
    // Without a readable dictionary the map stays empty, so every calling code is unknown and
    // reverseNumberLookup ends in a miss, not in an error.
    if (!list.ok() || list->typeId() != QMetaType::QVariantMap) {
        Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("the directory services cannot be read: %1")
                                                   .arg(list.ok() ? QStringLiteral("not a dictionary")
                                                                  : list.error().localizedDescription()));
        return {};
    }
    return list->toMap();
}

} // namespace

QVXPhoneNumberLookup::QVXPhoneNumberLookup(QString callingCode, QVariantList lookupDescription)
    : m_callingCode(std::move(callingCode)), m_lookupDescription(std::move(lookupDescription))
{
}

const QVariantMap &QVXPhoneNumberLookup::serviceDescriptions()
{
    // Initialised once, even when several threads arrive together. The empty map of a failed read
    // is kept as well and not read again.
    static const QVariantMap descriptions = readServiceDescriptions();
    return descriptions;
}

std::optional<QVXPhoneNumberLookup> QVXPhoneNumberLookup::lookupForCountryCode(const QString &callingCode)
{
    const auto found = serviceDescriptions().constFind(callingCode);
    if (found == serviceDescriptions().constEnd())
        return std::nullopt;
    return QVXPhoneNumberLookup(callingCode, found->toList());
}

DirectoryAnswer QVXPhoneNumberLookup::decomposedNumberDirectoryLookup(const QVariantMap &decomposition) const
{
    // Suppressed lookups look like a miss to the caller, and no request is sent.
    if (UserDefaults::standard()->boolValue(QVXPhoneNumberLookupSuppressDirectoryLookupKey))
        return std::optional<QVariantMap>();
    // The XML branch does not use m_lookupDescription, yet reverseNumberLookup gets here only if
    // the property list has an entry for "49".
    DirectoryAnswer answer = m_callingCode == GermanCallingCode
                                 ? DirectoryXMLService::lookup(decomposition)
                                 : DirectoryPageTemplates::lookup(m_lookupDescription, decomposition);
    if (!answer.ok() || !answer->has_value())
        return answer;
    QVariantMap hit = **answer;
    hit.insert(QVXPhoneNumberLookupIsDirectoryLookupKey, true);
    for (const QString &key : {QVXTelephoneNumberingNationalPhoneNumberKey, QVXTelephoneNumberingSubscriberNumberKey,
                               QVXTelephoneNumberingAreaCodeKey}) {
        // A part of the decomposition replaces a directory value under the same key; absent parts
        // are not added as empty ones.
        if (decomposition.contains(key))
            hit.insert(key, decomposition.value(key));
    }
    return std::optional<QVariantMap>(hit);
}

DirectoryAnswer QVXPhoneNumberLookup::reverseNumberLookup(const QString &number)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode(QString());
    const QVariantMap decomposition = numbering->decomposeNumber(number);
    if (decomposition.isEmpty())
        return std::optional<QVariantMap>();
    const std::optional<QVXPhoneNumberLookup> lookup
        = lookupForCountryCode(decomposition.value(QVXTelephoneNumberingTelephoneCountryCodeKey).toString());
    if (!lookup)
        return std::optional<QVariantMap>();
    return lookup->decomposedNumberDirectoryLookup(decomposition);
}
