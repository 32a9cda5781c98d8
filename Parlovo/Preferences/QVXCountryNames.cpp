#include "Parlovo/Preferences/QVXCountryNames.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <array>

namespace QVXCountryNames {

QString displayName(const QString &twoLetterCode, const QString &language)
{
    const QString code = twoLetterCode.trimmed().toUpper();
    if (code.size() != 2 || !code[0].isLetter() || !code[1].isLetter() || code[0].unicode() > 0x7f || code[1].unicode() > 0x7f)
        return twoLetterCode;
    // "und_DE": a locale with no language of its own, so only the country is named.
    const QByteArray locale = "und_" + code.toLatin1();
    std::array<UChar, 128> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.constData(), language.toLatin1().constData(), name.data(),
                                                  int32_t(name.size()), &status);
    // A warning says the name came from a fallback (the root locale gives the code itself).
    if (U_FAILURE(status) || length <= 0 || length > int32_t(name.size()))
        return code;
    return QString(reinterpret_cast<const QChar *>(name.data()), length);
}

} // namespace QVXCountryNames
