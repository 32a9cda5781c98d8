#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Shortcuts that compile a pattern and use it once. Each throws
// QVXRegexException for a pattern that does not compile.
namespace QVXRegexStringAdditions {

// Whether the text matches (compiled with REG_NOSUB added).
bool matchedByPattern(const QString &text, const QString &pattern, int options = 0);
std::optional<QString> substringMatchedByPattern(const QString &text, const QString &pattern, int options = 0);
std::optional<QStringList> substringsCapturedByPattern(const QString &text, const QString &pattern, int options = 0);

// The text with a backslash before each of ^ . [ $ ( ) | * + ? { and the
// backslash, so that it matches itself.
QString escapedPattern(const QString &text);

} // namespace QVXRegexStringAdditions
