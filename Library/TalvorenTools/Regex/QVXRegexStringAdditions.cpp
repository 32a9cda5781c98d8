/*
 * Each helper builds a temporary QVXRegex that lives for one call, so the pattern is compiled anew
 * every time; code that tests many texts against one pattern does better to keep a QVXRegex.
 */
#include "Library/TalvorenTools/Regex/QVXRegexStringAdditions.h"

#include "Library/TalvorenTools/Regex/QVXRegex.h"

namespace QVXRegexStringAdditions {

bool matchedByPattern(const QString &text, const QString &pattern, int options)
{
    return QVXRegex(pattern, options | REG_NOSUB).matchesString(text);
}

std::optional<QString> substringMatchedByPattern(const QString &text, const QString &pattern, int options)
{
    return QVXRegex(pattern, options).matchedSubstringOfString(text);
}

std::optional<QStringList> substringsCapturedByPattern(const QString &text, const QString &pattern, int options)
{
    return QVXRegex(pattern, options).capturedSubstringsOfString(text);
}

QString escapedPattern(const QString &text)
{
    static const QString special = QStringLiteral("^.[$()|*+?{\\");
    QString escaped;
    // Room for the worst case, every character escaped: "a.b" reserves 6 and uses 4.
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace QVXRegexStringAdditions
