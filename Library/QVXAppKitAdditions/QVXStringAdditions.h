#pragma once

#include "Platform/Result.h"
#include "Platform/TextCodec.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Small text utilities shared by the programs. Every function leaves its input
// unchanged and returns a new value.
namespace QVXStringAdditions {

using StringEncoding = TextCodec::StringEncoding;

// A Pascal string: a length byte followed by that many bytes; 256 bytes hold the longest.
using PascalStringBuffer = unsigned char[256];

// The four bytes of a code, most significant first, as Mac OS Roman text.
QString stringWithFourCharCode(quint32 code);
// The text of a Pascal string in the application text encoding, or in `encoding`.
// A null pointer or bytes that are not valid in the encoding give a null string.
QString stringWithPString(const unsigned char *pascalString);
QString stringWithPString(const unsigned char *pascalString, StringEncoding encoding);
// UTF-8, as everywhere in Qt on Linux.
StringEncoding applicationTextEncoding();
// The encoding an IANA charset name stands for; an unknown name gives ISO Latin 1.
StringEncoding stringEncodingFromEncodingName(const QString &ianaName);

// A name that `existing` does not hold: the text itself, else its base with the
// next free duplication number ("Name" -> "Name 1", "Name 2" -> "Name 3", ...).
QString stringUniqueForArray(const QString &text, const QStringList &existing);
// The number after the last blank when the text ends in " <digits>", else 0;
// `base` (optional) gets the text before that blank, or the whole text.
int duplicationNumberForOriginalString(const QString &text, QString *base = nullptr);
// "1.2.3" -> 1.0203: each dot-separated component's integer value, 100 times
// less than the one before.
float versionNumberValue(const QString &text);

// How wide a text is drawn; callers pass their font's metrics, e.g.
// [&](const QString &s) { return QFontMetricsF(font).horizontalAdvance(s); }.
using TextWidth = std::function<qreal(const QString &)>;
// The text when it fits `maximumWidth`, else a form shortened in the middle with
// "…" that fits. When not even "…" alone fits, "…" alone.
QString stringByAbbreviatingWithEllipsis(const QString &text, const TextWidth &drawnWidth, qreal maximumWidth);

// The path itself when nothing exists there, else the first free "<path without
// extension> <n>.<extension>" for n = 1, 2, ...
QString uniquePath(const QString &path);

// The integer left after removing every non-digit character at both ends
// ("(0)123" -> 0, "-12" -> 12); 0 when nothing is left. Saturates at INT_MAX.
int robustIntValue(const QString &text);
// The hexadecimal number at the start (leading white space and "0x" allowed);
// 0 when there is none, UINT_MAX on overflow.
quint32 hexIntValue(const QString &text);
// The first element the text begins with.
std::optional<QString> matchingPrefix(const QString &text, const QStringList &prefixes);
// Whether `part` occurs in the text; an empty part never does.
bool containsString(const QString &text, const QString &part);
// The text as searches compare it regardless of case and accents: decomposed
// (NFD), its combining marks dropped, case folded ("Müller" -> "muller").
QString stringByFoldingForSearch(const QString &text);
// Whether `part` occurs in the text regardless of case and accents (both
// folded as above); an empty part never does.
bool containsStringIgnoringCaseAndDiacritics(const QString &text, const QString &part);
// Every "/" becomes "_" and every ":" becomes ".".
QString stringByReplacingPathSeparators(const QString &text);

// Writes the text as a Pascal string into `buffer` (nothing when it is null).
// The text is cut after the last whole character that fits 255 bytes in the
// encoding; false when it cannot be represented in the encoding.
bool getPString(const QString &text, unsigned char *buffer);
bool getPString(const QString &text, unsigned char *buffer, StringEncoding encoding);
// The first four characters in Mac OS Roman, most significant byte first;
// shorter text is padded with blanks. 0 for empty or unrepresentable text.
quint32 fourCharCodeValue(const QString &text);

// What follows the first empty line of a CR LF message, trimmed.
QString messageBodyAsString(const QString &message);
// The "Name: value" fields of a CR LF header block; other lines continue the
// previous field's value (joined with CR LF).
QVariantMap propertyListFromMessageHeaderFormat(const QString &header);

// A backslash before every backslash and every character of `characters`.
QString stringByEscaping(const QString &text, const QString &characters);
// Resolves \\ \t \r \n \" "\ " and \ddd (three decimal digits: that code);
// any other backslash stays with the character after it.
QString stringByUnescaping(const QString &text);
// Percent escapes for a URL in `encoding`: every byte that RFC 2396 does not
// allow in a URL and every character of `toBeEscaped` becomes "%XX";
// characters of `leaveUnescaped` (ASCII) stay as they are. Existing "%" stay.
Result<QString> stringByAddingPercentEscapes(const QString &text, StringEncoding encoding,
                                             const QString &leaveUnescaped, const QString &toBeEscaped);
// Decodes character references (&amp; &#65; &#x42;). A numeric reference that is
// empty, zero, a surrogate or beyond U+10FFFF gives U+FFFD; one above U+FFFF
// gives its surrogate pair. Unknown names and text without a later ";" stay.
QString stringByReplacingHTMLEntities(const QString &text);

// Fields split at `separator`, honouring `quote` ("a;'b;c'" -> a, b;c); a doubled
// quote stands for one quote. An empty separator never splits, an empty quote
// never quotes. There is always at least one field.
QStringList componentsSeparatedByString(const QString &text, const QString &separator, const QString &quote);
// The lines without their ends (LF, CR, CR LF, U+0085, U+2028, U+2029); a final
// line end gives no empty last line.
QStringList lineArray(const QString &text);
// CR LF and lone CR become LF.
QString stringByStandardizingNewlines(const QString &text);

} // namespace QVXStringAdditions
