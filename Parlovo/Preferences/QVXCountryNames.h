#pragma once

#include <QString>

// Country names in a language of the user's choice, from ICU's locale data
// (QLocale knows only English and each country's own name).
namespace QVXCountryNames {

// The name of the country with the two-letter code in `language` ("de",
// "en", …); the code itself when ICU knows no name for it.
QString displayName(const QString &twoLetterCode, const QString &language);

} // namespace QVXCountryNames
