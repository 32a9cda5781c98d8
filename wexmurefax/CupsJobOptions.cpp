/*
 * Parses the option text with libcups into a hash keyed by lower-case name, which value() searches
 * with its argument lowered the same way.
 */
#include "wexmurefax/CupsJobOptions.h"

#include <cups/cups.h>

CupsJobOptions CupsJobOptions::parse(const QByteArray &text)
{
    CupsJobOptions options;
    cups_option_t *parsed = nullptr;
    const int count = cupsParseOptions(text.constData(), 0, &parsed);
    for (int i = 0; i < count; ++i)
        options.insert(QString::fromUtf8(parsed[i].name), QByteArray(parsed[i].value));
    // Frees the names and values too, so they are copied into the hash first.
    cupsFreeOptions(count, parsed);
    return options;
}

std::optional<QByteArray> CupsJobOptions::value(const QString &name) const
{
    const auto found = m_values.constFind(name.toLower());
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}
