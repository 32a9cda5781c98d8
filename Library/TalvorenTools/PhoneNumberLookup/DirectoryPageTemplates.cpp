/*
 * Looks a number up on web pages, where each service description gives an address template, a page
 * encoding and sets of patterns. lookup takes the services in order, has pageUrl fill the parts of
 * the number into the template, loads the page and lets matchPage search it, stopping at the first
 * hit. A service that fails is logged and passed over, and the last failure is returned only if no
 * later service has a hit. Callers can thus tell a miss, which is an ok result without a value,
 * from a lookup that went wrong.
 */
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryPageTemplates.h"

#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryNumberText.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Library/TalvorenTools/Regex/QVXRegex.h"
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"

#include <QRegularExpression>

namespace DirectoryPageTemplates {

namespace {

constexpr std::chrono::seconds PageTimeout{15};

QVXError pageError(QVXPhoneNumberLookupError code, const QString &why)
{
    return QVXError(QVXPhoneNumberLookupErrorDomain, code, QStringLiteral("The directory page gave no answer: %1").arg(why));
}

// A missing key reads as an empty string and fails here, which leaves the template of the service
// description in place.
bool isTargetKey(const QString &key)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(key).hasMatch();
}

// The first group of `pattern` in the page, entities decoded; nothing when it does not match.
std::optional<QString> firstGroup(const QString &page, const QString &pattern)
{
    // An empty regular expression would match any page, so an absent pattern is turned away before
    // it is compiled.
    if (pattern.isEmpty())
        return std::nullopt;
    try {
        const QVXRegex regex(pattern);
        const std::optional<QStringList> groups = regex.capturedSubstringsOfString(page);
        // Entry 0 is the whole match and entry 1 the first group, so a pattern without a group
        // gives nothing even where it matches.
        if (!groups || groups->size() < 2)
            return std::nullopt;
        return QVXStringAdditions::stringByReplacingHTMLEntities(groups->at(1)).trimmed();
    } catch (const QVXRegexException &failure) {
        Log::error(QVXPhoneNumberLookupLogTag,
                   QStringLiteral("pattern \"%1\" does not compile: %2").arg(pattern, failure.reason()));
        return std::nullopt;
    }
}

} // namespace

Result<QUrl> pageUrl(const QVariantMap &service, const QVariantMap &decomposition)
{
    QString address = service.value(QVXPhoneNumberLookupURLStringKey).toString();
    const QString key = service.value(QVXPhoneNumberLookupDirectoryKeyKey).toString();
    if (isTargetKey(key))
        address = NetworkTargets::directoryUrl(key, address);
    const QList<QPair<QString, QString>> placeholders = {
        {QVXPhoneNumberLookupSubscriberWildcard, QVXTelephoneNumberingSubscriberNumberKey},
        {QVXPhoneNumberLookupAreaCodeWildcard, QVXTelephoneNumberingAreaCodeKey},
        {QVXPhoneNumberLookupNationalNumberWildcard, QVXTelephoneNumberingNationalPhoneNumberKey},
    };
    for (const auto &[placeholder, valueKey] : placeholders) {
        // A part that the decomposition lacks or the template does not use is passed over
        // unchecked: a bad value fails the address only where it would be inserted.
        if (!decomposition.contains(valueKey) || !address.contains(placeholder))
            continue;
        const QString value = decomposition.value(valueKey).toString();
        if (!DirectoryNumberText::isAcceptable(value))
            return pageError(QVXPhoneNumberLookupNotANumber, QStringLiteral("%1 is not a number").arg(valueKey));
        // "+4930" goes in as "%2B4930". A bare "+" in a query is commonly read as a space, and a
        // bare "#" would start the fragment.
        address.replace(placeholder, DirectoryNumberText::encoded(value));
    }
    // Checked after the filling, so that the address is judged with the inserted values in it.
    // Schemes other than http and https, such as file, are refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return pageError(QVXPhoneNumberLookupBadServiceAddress, QStringLiteral("the page address is not valid"));
    return url;
}

std::optional<QVariantMap> matchPage(const QString &page, const QVariantList &patternSets)
{
    static const QList<QPair<QString, QString>> valuePatterns = {
        {QVXPhoneNumberLookupStreetPatternKey, QVXPhoneNumberLookupStreetKey},
        {QVXPhoneNumberLookupPostalCodePatternKey, QVXPhoneNumberLookupPostalCodeKey},
        {QVXPhoneNumberLookupCityPatternKey, QVXPhoneNumberLookupCityKey},
        {QVXPhoneNumberLookupFoundNumberPatternKey, QVXPhoneNumberLookupFoundNumberKey},
    };
    for (const QVariant &entry : patternSets) {
        const QVariantMap patterns = entry.toMap();
        const std::optional<QString> name = firstGroup(page, patterns.value(QVXPhoneNumberLookupNamePatternKey).toString());
        // The name decides whether a set applies. firstGroup trims, so a name of blanks counts as
        // no match and the next set is tried.
        if (!name || name->isEmpty())
            continue;
        QVariantMap hit{{QVXPhoneNumberLookupNameKey, *name}};
        for (const auto &[patternKey, valueKey] : valuePatterns) {
            // A value whose pattern does not match is left out of the hit, while a matching but
            // empty group is stored as an empty string.
            if (const std::optional<QString> value = firstGroup(page, patterns.value(patternKey).toString()))
                hit.insert(valueKey, *value);
        }
        return hit;
    }
    return std::nullopt;
}

DirectoryAnswer lookup(const QVariantList &services, const QVariantMap &decomposition)
{
    // If the first service answers with status 503 and the second with a page that has no match,
    // the result is the 503 error: a page without a hit does not clear an earlier failure.
    std::optional<QVXError> failure;
    for (const QVariant &entry : services) {
        const QVariantMap service = entry.toMap();
        const Result<QUrl> url = pageUrl(service, decomposition);
        if (!url.ok()) {
            Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("error %1").arg(url.error().localizedDescription()));
            failure = url.error();
            continue;
        }
        // A service that names no encoding is read as UTF-8.
        const auto encoding = static_cast<TextCodec::StringEncoding>(
            service.value(QVXPhoneNumberLookupPageEncodingKey, TextCodec::UTF8).toULongLong());
        URLRequest request(*url, PageTimeout);
        request.maximumBodySize = 4 * 1024 * 1024;
        URLResponse response;
        const Result<std::optional<QString>> page = NewURLConnection::initWithContentsOfURLRequest(request, encoding, &response);
        if (!page.ok()) {
            Log::error(QVXPhoneNumberLookupLogTag, QStringLiteral("error %1").arg(page.error().toString()));
            failure = page.error();
            continue;
        }
        if (response.statusCode != 200) {
            Log::error(QVXPhoneNumberLookupLogTag,
                       QStringLiteral("error the directory page answered with status %1").arg(response.statusCode));
            failure = pageError(QVXPhoneNumberLookupNoUsableAnswer, QStringLiteral("status %1").arg(response.statusCode));
            continue;
        }
        // A page without text counts as a miss of this service and leaves failure as it was.
        if (!page->has_value() || (*page)->isEmpty())
            continue;
        if (std::optional<QVariantMap> hit = matchPage(**page, service.value(QVXPhoneNumberLookupPatternKey).toList()))
            return hit;
    }
    if (failure)
        return *failure;
    return std::optional<QVariantMap>();
}

} // namespace DirectoryPageTemplates
