/*
 * Packs the unique ids of people into drag data and reads them back, and extracts people from
 * vCards offered by other programs. offersVCards looks at formats and file names only, so a drop
 * it accepts may still yield nobody once vCardPeople has read and parsed the cards.
 */
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"

#include "Platform/AddressBook/VCard.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

const QStringList VCardTypes{QStringLiteral("text/vcard"), QStringLiteral("text/x-vcard")};
constexpr qint64 MaximumCardBytes = 16 * 1024 * 1024;

QList<QUrl> vCardFiles(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
            files.append(url);
    }
    return files;
}

std::optional<AddressBookPerson> personIn(const QByteArray &card, const QString &fallbackId)
{
    const Result<VCardDocument> document = VCard::parse(card);
    if (!document.ok())
        return std::nullopt;
    AddressBookPerson person = AddressBookPerson::fromVCard(*document);
    // A card without an id of its own gets the fallback: the file team.office.vcf gives
    // "team.office", while card data dragged without a file passes an empty string.
    if (person.uniqueId.isEmpty())
        person.uniqueId = fallbackId;
    return person;
}

} // namespace

namespace QVXPeopleDrag {

QMimeData *mimeDataForPeople(const QStringList &uniqueIds)
{
    auto *data = new QMimeData;
    // The line break is the separator uniqueIds splits at, so an id must not contain one.
    data->setData(QVXPeopleMimeType, uniqueIds.join(QLatin1Char('\n')).toUtf8());
    return data;
}

QStringList uniqueIds(const QMimeData *data)
{
    if (!data || !data->hasFormat(QVXPeopleMimeType))
        return {};
    return QString::fromUtf8(data->data(QVXPeopleMimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool offersVCards(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QString &type : VCardTypes) {
        if (data->hasFormat(type))
            return true;
    }
    return !vCardFiles(data).isEmpty();
}

QList<AddressBookPerson> vCardPeople(const QMimeData *data)
{
    QList<AddressBookPerson> people;
    if (!data)
        return people;
    for (const QUrl &url : vCardFiles(data)) {
        QFile file(url.toLocalFile());
        // The size is checked before opening, and the read below is capped too, in case the file
        // grows in between.
        if (file.size() > MaximumCardBytes || !file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<AddressBookPerson> person = personIn(file.read(MaximumCardBytes), QFileInfo(file).completeBaseName())) {
            person->filePath = file.fileName();
            people.append(*person);
        }
    }
    for (const QString &type : VCardTypes) {
        if (data->hasFormat(type) && data->data(type).size() <= MaximumCardBytes) {
            if (std::optional<AddressBookPerson> person = personIn(data->data(type), QString()))
                people.append(*person);
            // Stops at the first type of acceptable size, so a drag offering one card under both
            // types does not add its person twice.
            break;
        }
    }
    return people;
}

} // namespace QVXPeopleDrag
