/*
 * Turns a URL from outside into a number to dial, with a flag for dialling at once. parse() picks
 * the parser by scheme, and that parser cuts off the scheme, undoes percent escapes and sorts the
 * parameters into used, ignored and fatal ones. The direct parsers do not check the scheme
 * themselves: they cut off its length unseen, so they must be given a URL of their own kind. The
 * number is not checked for being diallable here.
 */
#include "Parlovo/CallManager/QVXDialURL.h"

#include "Platform/Log.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

const QString LogTag = QStringLiteral("QVXFritzCallManager");
const QString telScheme = QStringLiteral("tel:");
const QString calltoScheme = QStringLiteral("callto:");
const QString dialWithFritzScheme = QStringLiteral("dialWithFritz:");

bool hasScheme(const QString &url, const QString &scheme)
{
    return url.startsWith(scheme, Qt::CaseInsensitive);
}

// Percent escapes undone, the bytes read as UTF-8; nothing when they are not UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    // "%C3%BC" becomes "ü", while a lone "%FF" is no UTF-8 and yields nothing, so the URL is
    // refused and not dialled with replacement characters in it.
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QVXDialURLRequest> notUTF8(const QString &kind, const QString &url)
{
    Log::error(LogTag, QStringLiteral("%1 URL ignored: not UTF-8: %2").arg(kind, Log::escaped(url, 300)));
    return std::nullopt;
}

} // namespace

namespace QVXDialURL {

std::optional<QVXDialURLRequest> parse(const QString &url)
{
    if (hasScheme(url, telScheme))
        return parseTelURL(url);
    if (hasScheme(url, calltoScheme))
        return parseCalltoURL(url);
    // The scheme is swapped for tel: because parseTelURL() cuts off exactly that length:
    // "dialWithFritz:123;x-immediate" is read as "tel:123;x-immediate".
    if (hasScheme(url, dialWithFritzScheme))
        return parseTelURL(telScheme + url.mid(dialWithFritzScheme.size()));
    return std::nullopt;
}

std::optional<QVXDialURLRequest> parseTelURL(const QString &url)
{
    // Split first, decoded after, so an escaped semicolon stays part of the text:
    // "tel:12%3Bx-immediate" gives the number "12;x-immediate" and does not set the immediate
    // flag.
    const QStringList parts = url.mid(telScheme.size()).split(u';');
    const std::optional<QString> number = percentDecoded(parts.first());
    if (!number)
        return notUTF8(QStringLiteral("tel"), url);
    QVXDialURLRequest request{*number, false};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const std::optional<QString> parameter = percentDecoded(parts.at(i));
        if (!parameter)
            return notUTF8(QStringLiteral("tel"), url);
        // Parameters are decoded before this split, so "ext%3D5" reads the same as "ext=5".
        const QStringList nameAndValue = parameter->split(u'=');
        const QString shown = Log::escaped(*parameter, 300);
        if (nameAndValue.size() > 2) {
            Log::info(LogTag, QStringLiteral("tel URL: invalid parameter ignored: %1").arg(shown));
            continue;
        }
        // Parameter names are not case-sensitive (RFC 3966).
        const QString name = nameAndValue.first().toLower();
        // Empty when there is no "=", so a bare "phone-context" is refused below like a domain
        // name.
        const QString value = nameAndValue.value(1);
        if (name == QLatin1String("phone-context")) {
            // A number with a leading "+" is already complete and needs no context.
            if (request.number.startsWith(u'+'))
                continue;
            if (!value.startsWith(u'+')) {
                Log::error(LogTag, QStringLiteral("tel URL: domain name context not supported: %1").arg(Log::escaped(url, 300)));
                return std::nullopt;
            }
            // "tel:1234;phone-context=+49-89" becomes "+49-89-1234". The number now starts with
            // "+", so a second phone-context is skipped.
            request.number = value + u'-' + request.number;
        } else if (name == QLatin1String("ext")) {
            Log::info(LogTag, QStringLiteral("tel URL: extension ignored: %1").arg(shown));
        } else if (name == QLatin1String("isub")) {
            Log::info(LogTag, QStringLiteral("tel URL: ISDN subaddress ignored: %1").arg(shown));
        } else if (name == QLatin1String("x-immediate")) {
            request.immediate = true;
        } else {
            Log::info(LogTag, QStringLiteral("tel URL: unknown parameter ignored: %1").arg(shown));
        }
    }
    if (request.number.isEmpty())
        return std::nullopt;
    return request;
}

std::optional<QVXDialURLRequest> parseCalltoURL(const QString &url)
{
    QString rest = url.mid(calltoScheme.size());
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    // Decoded as a whole before the split, unlike tel:, so "%2B" counts as a "+" in everything
    // that follows.
    const std::optional<QString> text = percentDecoded(rest);
    if (!text)
        return notUTF8(QStringLiteral("callto"), url);
    if (text->isEmpty())
        return std::nullopt;
    // "+" also separates parameters, so a text that begins with it is taken whole as the number;
    // splitting "+4989" would leave an empty first part.
    if (text->startsWith(u'+'))
        return QVXDialURLRequest{*text, false};
    const QStringList parts = text->split(u'+');
    // The number is the first part, the rest are parameters: "callto:1234+type=phone" gives
    // "1234", another type refuses the URL, and unknown parameters are only logged.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const QStringList nameAndValue = part.split(u'=');
        if (nameAndValue.first().compare(QLatin1String("type"), Qt::CaseInsensitive) == 0) {
            if (nameAndValue.size() != 2 || nameAndValue.at(1).compare(QLatin1String("phone"), Qt::CaseInsensitive) != 0) {
                Log::error(LogTag, QStringLiteral("callto URL ignored: bogus type parameter: %1").arg(Log::escaped(url, 300)));
                return std::nullopt;
            }
            continue;
        }
        Log::info(LogTag, QStringLiteral("callto URL: parameter ignored: %1").arg(Log::escaped(part, 300)));
    }
    if (parts.first().isEmpty())
        return std::nullopt;
    // Never immediate: a callto: URL only shows its number, whatever parameters it carries.
    return QVXDialURLRequest{parts.first(), false};
}

} // namespace QVXDialURL
