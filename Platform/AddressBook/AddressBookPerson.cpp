/*
 * Builds one person record from a parsed vCard. A first pass over the properties collects custom
 * labels by group, and a second fills the fields through the helpers, which keep no state between
 * calls. The steps after the second pass need the complete record: they mark the primary number,
 * let the formatted name stand in for missing name parts and work out the name order. A photo that
 * cannot be used is dropped with a note instead of failing the whole card. The file path is not
 * set here.
 */
#include "Platform/AddressBook/AddressBookPerson.h"

#include "Platform/AddressBook/AddressBookLabels.h"

#include <QHash>
#include <QUrl>

namespace {

// A photo larger than this is not kept in memory.
constexpr qsizetype MaximumImageBytes = 4 * 1024 * 1024;

QString joined(std::initializer_list<QString> parts)
{
    // Empty parts are left out so that a missing middle name leaves no double blank: "Anna", ""
    // and "Berg" give "Anna Berg", which can be compared with a simplified formatted name.
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(QLatin1Char(' '));
}

// A structured component with several values ("Anna,Maria") reads as one name.
QString component(const QStringList &components, qsizetype index)
{
    // A card may leave out trailing components: "Berg;Anna" has only the indexes 0 and 1, and the
    // missing ones read as empty.
    if (index >= components.size())
        return {};
    QStringList values = components.at(index).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &value : values)
        value = value.trimmed();
    values.removeAll(QString());
    return values.join(QLatin1Char(' '));
}

// The number of a "tel:" URI, without its parameters.
QString numberFromTelUri(const QString &uri)
{
    // The caller has already checked the four-character prefix. Parameters are cut off before
    // percent decoding, so an encoded "%3B" is not taken for the start of one:
    // "tel:+49-30-1234;ext=5" gives "+49-30-1234".
    QString number = uri.mid(4);
    const qsizetype parameters = number.indexOf(QLatin1Char(';'));
    if (parameters >= 0)
        number.truncate(parameters);
    return QUrl::fromPercentEncoding(number.toUtf8());
}

QByteArray decodedBase64(const QString &text, bool *ok)
{
    QByteArray compact = text.toLatin1();
    // Blanks and tabs can remain in the text from folded lines, and the strict decoding below
    // would fail on them.
    compact.replace(' ', QByteArray()).replace('\t', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    *ok = static_cast<bool>(decoded);
    return decoded.decoded;
}

// PHOTO as inline data (base64 or a data: URI); remote URIs are never fetched.
QByteArray imageFromProperty(const VCardProperty &property, QStringList *notes)
{
    bool ok = false;
    QByteArray image;
    const QString value = property.value.trimmed();
    if (property.hasParameterValue(QStringLiteral("ENCODING"), QStringLiteral("b"))
        || property.hasParameterValue(QStringLiteral("ENCODING"), QStringLiteral("BASE64"))) {
        image = decodedBase64(value, &ok);
    } else if (value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // For "data:image/png;base64,AAAA" the header is "image/png;base64". Without the base64
        // mark the data is percent-encoded text. A URI without a comma leaves `ok` false and ends
        // in the note below.
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        const QString header = comma < 0 ? QString() : value.mid(5, comma - 5);
        if (comma >= 0 && header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            image = decodedBase64(value.mid(comma + 1), &ok);
        else if (comma >= 0) {
            image = QByteArray::fromPercentEncoding(value.mid(comma + 1).toLatin1());
            ok = true;
        }
    } else {
        // Any other value, such as a remote URI, gives neither an image nor a note.
        return {};
    }
    if (!ok || image.isEmpty()) {
        if (notes)
            notes->append(QStringLiteral("photo is not valid base64 data"));
        return {};
    }
    // The limit counts decoded bytes, not the longer base64 text; an image of exactly the maximum
    // is kept.
    if (image.size() > MaximumImageBytes) {
        if (notes)
            notes->append(QStringLiteral("photo is larger than %1 bytes").arg(MaximumImageBytes));
        return {};
    }
    return image;
}

QString aimAddressFrom(const VCardProperty &property)
{
    const QString value = VCard::unescapeText(property.value).trimmed();
    if (property.name == QLatin1String("X-AIM"))
        return value;
    if (property.name != QLatin1String("IMPP"))
        return {};
    if (value.startsWith(QLatin1String("aim:"), Qt::CaseInsensitive))
        return value.mid(4);
    // The address may also stand behind another scheme: the text after the last colon counts, and
    // a value without a colon is taken whole.
    if (property.hasParameterValue(QStringLiteral("X-SERVICE-TYPE"), QStringLiteral("AIM")))
        return value.section(QLatin1Char(':'), -1);
    return {};
}

// The preference of a number: PREF=1 (4.0) or TYPE=pref (3.0); lower is preferred.
int preferenceOf(const VCardProperty &property)
{
    bool ok = false;
    const QStringList values = property.parameterValues(QStringLiteral("PREF"));
    // A PREF that is missing, not a number or below 1 falls through to the TYPE test. The result
    // 101 lies just past the vCard 4.0 range of 1 to 100 and so means "no preference" to the
    // caller.
    const int pref = values.isEmpty() ? 0 : values.first().toInt(&ok);
    if (ok && pref > 0)
        return pref;
    return property.hasParameterValue(QStringLiteral("TYPE"), QStringLiteral("pref")) ? 1 : 101;
}

AddressBookPerson::NameOrdering orderingFromFormattedName(const AddressBookPerson &person)
{
    // The order can only be read off when the formatted name and both main parts exist. With first
    // name "Anna" and last name "Berg", "Anna Berg" is first name first, "Berg Anna" and "Berg,
    // Anna" are last name first, and "Dr. Anna Berg" matches nothing and stays Default.
    if (person.formattedName.isEmpty() || person.lastName.isEmpty() || person.firstName.isEmpty())
        return AddressBookPerson::NameOrdering::Default;
    const QString name = person.formattedName.simplified();
    if (name == joined({person.firstName, person.middleName, person.lastName}))
        return AddressBookPerson::NameOrdering::FirstNameFirst;
    if (name == joined({person.lastName, person.firstName, person.middleName})
        || name == joined({person.lastName + QLatin1Char(','), person.firstName, person.middleName}))
        return AddressBookPerson::NameOrdering::LastNameFirst;
    return AddressBookPerson::NameOrdering::Default;
}

} // namespace

AddressBookPerson AddressBookPerson::fromVCard(const VCardDocument &document, QStringList *notes)
{
    AddressBookPerson person;
    QHash<QString, QString> groupLabels;
    // Labels need a pass of their own because the X-ABLABEL line may come after the TEL line of
    // its group. The parser gives group names in upper case, so the keys match however the card
    // wrote them.
    for (const VCardProperty &property : document.properties) {
        if (property.name == QLatin1String("X-ABLABEL") && !property.group.isEmpty())
            groupLabels.insert(property.group, AddressBookLabels::labelFromText(VCard::unescapeText(property.value)));
    }

    int bestPreference = 1000;
    qsizetype primaryIndex = -1;
    for (const VCardProperty &property : document.properties) {
        const QString &name = property.name;
        if (name == QLatin1String("N")) {
            const QStringList parts = VCard::splitStructured(property.value);
            person.lastName = component(parts, 0);
            person.firstName = component(parts, 1);
            person.middleName = component(parts, 2);
            person.title = component(parts, 3);
            person.suffix = component(parts, 4);
        } else if (name == QLatin1String("FN")) {
            person.formattedName = VCard::unescapeText(property.value).trimmed();
        } else if (name == QLatin1String("ORG")) {
            // Only the first component is kept, so "Example;Sales" gives "Example".
            person.organization = VCard::splitStructured(property.value).value(0).trimmed();
        } else if (name == QLatin1String("UID")) {
            person.uniqueId = VCard::unescapeText(property.value).trimmed();
        } else if (name == QLatin1String("KIND")) {
            const QString kind = property.value.trimmed();
            person.showAsCompany = kind.compare(QLatin1String("org"), Qt::CaseInsensitive) == 0
                                   || kind.compare(QLatin1String("organization"), Qt::CaseInsensitive) == 0;
        } else if (name == QLatin1String("X-ABSHOWAS")) {
            // KIND sets the same flag, so when a card has both, the later line decides.
            person.showAsCompany = property.value.trimmed().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0;
        } else if (name == QLatin1String("TEL")) {
            const QString raw = property.value.trimmed();
            const QString value = raw.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive) ? numberFromTelUri(raw)
                                                                                             : VCard::unescapeText(raw);
            if (value.trimmed().isEmpty())
                continue;
            AddressBookPhone phone;
            phone.value = value.trimmed();
            // Numbers without a group look up the empty key, which the first pass never inserts,
            // and so get their label from the TYPE values.
            phone.label = groupLabels.value(property.group);
            if (phone.label.isEmpty())
                phone.label = AddressBookLabels::labelForTypes(property.parameterValues(QStringLiteral("TYPE")));
            const int preference = preferenceOf(property);
            // The strict comparison keeps the first of several equally preferred numbers:
            // preferences 5, 1, 1 make the second one primary. The index is taken before the
            // append below, so it is the place this number is about to get.
            if (preference < bestPreference && preference <= 100) {
                bestPreference = preference;
                primaryIndex = person.phones.size();
            }
            person.phones.append(phone);
        } else if (name == QLatin1String("PHOTO")) {
            if (person.imageData.isEmpty())
                person.imageData = imageFromProperty(property, notes);
        } else if (person.aimAddress.isEmpty()) {
            // Properties without a branch of their own are tried here until one yields an address;
            // later ones are then ignored.
            person.aimAddress = aimAddressFrom(property);
        }
    }
    // Without any stated preference the index is still -1 and no number becomes primary.
    if (primaryIndex >= 0)
        person.phones[primaryIndex].primary = true;
    // Without name parts the formatted name stands for the person's name.
    if (person.firstName.isEmpty() && person.middleName.isEmpty() && person.lastName.isEmpty()
        && person.formattedName != person.organization)
        person.firstName = person.formattedName;
    // This must follow the fallback above. A name taken over from the formatted name leaves the
    // last name empty, which gives the Default order.
    person.nameOrdering = orderingFromFormattedName(person);
    return person;
}
