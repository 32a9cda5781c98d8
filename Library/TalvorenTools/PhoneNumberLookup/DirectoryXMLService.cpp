/*
 * Asks the XML directory service about a national number and turns the answer into a map of found
 * values. lookup runs the steps in order: endpoint picks the address, queryUrl adds the number,
 * the request is sent synchronously and parseAnswer reads the body. A refused number, a failed
 * request, a status other than 200 and a malformed document come back as errors. A well-formed
 * answer without a usable entry is an ok result that holds no value.
 */
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryXMLService.h"

#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryNumberText.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"

#include <QXmlStreamReader>

namespace DirectoryXMLService {

namespace {

constexpr std::chrono::seconds QueryTimeout{15};

QVXError answerError(const QString &why)
{
    return QVXError(QVXPhoneNumberLookupErrorDomain, QVXPhoneNumberLookupNoUsableAnswer,
                    QStringLiteral("The directory service gave no usable answer: %1").arg(why));
}

// "3" and "-1" pass, while "0", "abc" and an absent attribute, which reads as empty, do not.
bool isNonZeroInteger(const QStringView text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value != 0;
}

// The values of the entry element; the reader stands on its start.
QVariantMap readEntry(QXmlStreamReader &xml, bool &hasChildren)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("na"), QVXPhoneNumberLookupNameKey},
        {QStringLiteral("ad"), QVXPhoneNumberLookupStreetKey},
        {QStringLiteral("cp"), QVXPhoneNumberLookupPostalCodeKey},
        {QStringLiteral("lo"), QVXPhoneNumberLookupCityKey},
        {QStringLiteral("te"), QVXPhoneNumberLookupFoundNumberKey},
    };
    QVariantMap values;
    hasChildren = false;
    // The loop ends with the reader on the entry's end tag, from where parseAnswer can go on to
    // the next sibling.
    while (xml.readNextStartElement()) {
        hasChildren = true;
        const QString key = keys.value(xml.name().toString());
        // Read for unknown elements too, because this is what moves the reader past them.
        // Including child elements keeps nested markup from raising an error.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (!key.isEmpty())
            values.insert(key, text); // the last of a repeated element wins
    }
    return values;
}

} // namespace

QString endpoint()
{
    QString configured = UserDefaults::standard()->stringValue(QVXPhoneNumberLookupDirectoryServiceURLKey);
    if (configured.isEmpty())
        configured = QVXPhoneNumberLookupXMLServiceDefaultURL;
    return NetworkTargets::directoryUrl(QVXPhoneNumberLookupXMLServiceTargetKey, configured);
}

Result<QUrl> queryUrl(const QString &endpoint, const QString &nationalNumber)
{
    // An empty number is refused as well, so lookup sends no request for a decomposition without a
    // national number.
    if (!DirectoryNumberText::isAcceptable(nationalNumber))
        return QVXError(QVXPhoneNumberLookupErrorDomain, QVXPhoneNumberLookupNotANumber,
                        QStringLiteral("Not a number for the directory"));
    const QUrl base(endpoint, QUrl::StrictMode);
    // A relative address can be a valid QUrl, so scheme and host are checked separately.
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return QVXError(QVXPhoneNumberLookupErrorDomain, QVXPhoneNumberLookupBadServiceAddress,
                        QStringLiteral("The directory service's address is not valid"));
    QUrl url = base;
    const QString query = QStringLiteral("qs=%1&po=r").arg(DirectoryNumberText::encoded(nationalNumber));
    // "+4930" gives the query "qs=%2B4930&po=r", and an endpoint that already has "a=1" gives
    // "a=1&qs=%2B4930&po=r". Taking the old query fully encoded keeps its escapes intact when the
    // joined text is parsed again.
    url.setQuery(base.hasQuery() ? base.query(QUrl::FullyEncoded) + QLatin1Char('&') + query : query,
                 QUrl::StrictMode);
    return url;
}

// With rc "OK", nr "1", ns "1" and a co holding na "A" and lo "B", the result has the name "A" and
// the city "B". The same document with nr "0" gives no value, and one with another rc gives an
// error.
DirectoryAnswer parseAnswer(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement())
        return answerError(xml.hasError() ? xml.errorString() : QStringLiteral("no document"));
    if (xml.name() != QLatin1String("xx"))
        return answerError(QStringLiteral("root element \"%1\"").arg(xml.name().toString()));
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.value(QLatin1String("rc")) != QLatin1String("OK"))
        return answerError(QStringLiteral("result code \"%1\"").arg(attributes.value(QLatin1String("rc")).toString()));
    // Only noted here and used after the whole document is read, so a malformed answer is an error
    // even when its counts are zero.
    const bool counted = isNonZeroInteger(attributes.value(QLatin1String("nr")))
                         && isNonZeroInteger(attributes.value(QLatin1String("ns")));

    std::optional<QVariantMap> entry;
    while (xml.readNextStartElement()) {
        // The first co with child elements is taken; an empty one before it does not count, and
        // later ones are skipped.
        if (!entry && xml.name() == QLatin1String("co")) {
            bool hasChildren = false;
            QVariantMap values = readEntry(xml, hasChildren);
            if (hasChildren)
                entry = std::move(values);
        } else {
            xml.skipCurrentElement();
        }
    }
    // Read to the end, so a truncated answer is an error and not a miss.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return answerError(xml.errorString());
    // An entry without a name is a miss, even if it has a street or a number.
    if (!counted || !entry || entry->value(QVXPhoneNumberLookupNameKey).toString().isEmpty())
        return std::optional<QVariantMap>();
    return entry;
}

DirectoryAnswer lookup(const QVariantMap &decomposition)
{
    const Result<QUrl> url = queryUrl(endpoint(), decomposition.value(QVXTelephoneNumberingNationalPhoneNumberKey).toString());
    if (!url.ok()) {
        Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("error %1").arg(url.error().localizedDescription()));
        return url.error();
    }
    URLRequest request(*url, QueryTimeout);
    request.maximumBodySize = 1024 * 1024;
    const Result<URLResponse> response = URLLoader::sendSynchronousRequest(request);
    if (!response.ok()) {
        Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("error %1").arg(response.error().toString()));
        return response.error();
    }
    if (response->statusCode != 200) {
        Log::error(QVXPhoneNumberLookupLogTag,
                   QStringLiteral("error the directory service answered with status %1").arg(response->statusCode));
        return answerError(QStringLiteral("status %1").arg(response->statusCode));
    }
    DirectoryAnswer answer = parseAnswer(response->body);
    if (!answer.ok())
        Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("XML document error %1").arg(answer.error().localizedDescription()));
    return answer;
}

} // namespace DirectoryXMLService
