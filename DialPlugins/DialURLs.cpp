/*
 * Checks the chosen text with TelURISchemeValidate, replaces its separators, and adds the scheme
 * and the x-immediate parameter. A ";" in a plain number is replaced because it would start a URL
 * parameter. The two entry points differ in that a selection may already be a dial URL, whose
 * parameters are then kept.
 */
#include "DialPlugins/DialURLs.h"

#include "DialPlugins/TelURISchemeValidate.h"

#include <QStringList>

namespace DialURLs {
namespace {

const QString Immediate = QStringLiteral("x-immediate");

// A dial URL without its x-immediate parameter.
QString withoutImmediate(const QString &telURL)
{
    QStringList parts = telURL.split(QLatin1Char(';'));
    const auto immediate = [](const QString &part) { return part.section(QLatin1Char('='), 0, 0).compare(Immediate, Qt::CaseInsensitive) == 0; };
    // The first part, scheme and number, is skipped and so stays. Names are compared up to the
    // "=", so "tel:123;x-immediate=1;a=b" becomes "tel:123;a=b".
    parts.erase(std::remove_if(parts.begin() + 1, parts.end(), immediate), parts.end());
    return parts.join(QLatin1Char(';'));
}

} // namespace

std::optional<QUrl> fromSelection(const QString &selection, bool immediate)
{
    QString text = selection.trimmed();
    if (!TelURISchemeValidate(text))
        return std::nullopt;
    text.replace(QLatin1Char(' '), QLatin1Char('-'));
    if (hasDialScheme(text)) {
        // A document's "tel:…;x-immediate" dials at once only when the user chose so.
        text = withoutImmediate(text);
        // callto://0301234 would be read as a host, an IPv4 number; the suite reads it without the "//".
        if (text.startsWith(QLatin1String("callto://"), Qt::CaseInsensitive))
            text.remove(7, 2);
    } else {
        text.replace(QLatin1Char('/'), QLatin1Char('-'));
        text.replace(QLatin1Char(';'), QLatin1Char('-'));
    }
    if (immediate)
        text += QLatin1Char(';') + Immediate;
    QUrl url(text);
    // A plain number has no scheme yet: "030/123 45" arrives here as "030-123-45" and becomes
    // "tel:030-123-45".
    if (!url.isValid() || url.scheme().isEmpty())
        url = QUrl(QStringLiteral("tel:") + text);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> fromContactNumber(const QString &number, bool immediate)
{
    if (!TelURISchemeValidate(number))
        return std::nullopt;
    QString value = number;
    value.replace(QLatin1Char(' '), QLatin1Char('-'));
    value.replace(QLatin1Char('/'), QLatin1Char('-'));
    value.replace(QLatin1Char(';'), QLatin1Char('.'));
    QString text = QStringLiteral("dialWithFritz:") + value;
    if (immediate)
        text += QLatin1Char(';') + Immediate;
    // QUrl only checks the text here; its own output would have the scheme in lower case.
    if (!QUrl(text).isValid())
        return std::nullopt;
    return text;
}

} // namespace DialURLs
