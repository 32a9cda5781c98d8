/*
 * Converts, compares and takes apart text: length-prefixed byte strings and four-character codes,
 * numbers in loosely written text, unique names, message headers, escapes, HTML references,
 * separated fields and lines. The functions keep no state between calls; results are new values or
 * go where the caller's pointer says. The decimal readers share leadingIntValue, which saturates
 * instead of overflowing. Where text is shortened to fit, a surrogate pair is removed whole, so no
 * half character is left behind.
 */
#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"

#include "Library/QVXAppKitAdditions/QVXHTMLEntities.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace QVXStringAdditions {
namespace {

const QChar ellipsis(0x2026);
const QChar replacementCharacter(0xFFFD);
constexpr int pascalStringCapacity = 255;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int hexDigitValue(QChar c)
{
    bool ok = false;
    const int value = QStringView(&c, 1).toInt(&ok, 16);
    return ok ? value : -1;
}

// The leading integer as Cocoa's intValue reads it: optional white space and
// sign, then digits; saturating.
int leadingIntValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // The cap is 2147483648, one above INT_MAX, so "-2147483648" keeps its value while a
        // positive number is cut to INT_MAX at the end. Capping after each digit also keeps the
        // 64-bit product from overflowing.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<qint64>(value, INT_MAX));
}

// The code point of a numeric character reference's digits; nothing when they
// are not all digits of the base. An empty or oversized value is 0 (invalid).
std::optional<char32_t> referenceValue(QStringView digits, int base)
{
    char32_t value = 0;
    for (const QChar c : digits) {
        const int digit = base == 16 ? hexDigitValue(c) : (isAsciiDigit(c) ? c.unicode() - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        // Once past the last code point the value stands still, so a long run of digits cannot
        // wrap round to a valid one; the remaining digits are still checked.
        if (value <= 0x10FFFF)
            value = value * base + static_cast<char32_t>(digit);
    }
    return value;
}

// Zero, surrogates and values above 0x10FFFF become U+FFFD, so a reference that is well formed but
// names no character still leaves a mark in the text.
void appendCodePoint(QString &out, char32_t value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        out.append(replacementCharacter);
        return;
    }
    out.append(QString::fromUcs4(&value, 1));
}

// Length of the last whole character of `text` (a surrogate pair counts as one).
qsizetype lastCharacterLength(QStringView text)
{
    if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        return 2;
    return text.isEmpty() ? 0 : 1;
}

qsizetype firstCharacterLength(QStringView text)
{
    if (text.size() >= 2 && text.front().isHighSurrogate() && text[1].isLowSurrogate())
        return 2;
    return text.isEmpty() ? 0 : 1;
}

bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

// Takes the bytes from the highest down, so 0x54455854 gives "TEXT" whatever the machine's byte
// order.
QString stringWithFourCharCode(quint32 code)
{
    const char raw[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    const QByteArray bytes(raw, 4);
    return TextCodec::decode(bytes, TextCodec::MacOSRoman).valueOr(QString());
}

QString stringWithPString(const unsigned char *pascalString)
{
    return stringWithPString(pascalString, applicationTextEncoding());
}

// The first byte is the length, so up to 255 bytes follow and a zero byte does not end the text. A
// null pointer and undecodable bytes both give an empty string.
QString stringWithPString(const unsigned char *pascalString, StringEncoding encoding)
{
    if (!pascalString)
        return {};
    const QByteArray bytes(reinterpret_cast<const char *>(pascalString + 1), pascalString[0]);
    const Result<QString> text = TextCodec::decode(bytes, encoding);
    return text.ok() ? *text : QString();
}

StringEncoding applicationTextEncoding()
{
    return TextCodec::UTF8;
}

StringEncoding stringEncodingFromEncodingName(const QString &ianaName)
{
    return TextCodec::encodingForName(ianaName).value_or(TextCodec::ISOLatin1);
}

// Splits "Name 3" into the base "Name" and 3. Unless the last blank is followed by digits alone,
// the result is 0 and the base is the whole text. base may be null.
int duplicationNumberForOriginalString(const QString &text, QString *base)
{
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    const QStringView digits = QStringView(text).mid(blank + 1);
    bool allDigits = blank >= 0 && !digits.isEmpty();
    for (const QChar c : digits)
        allDigits = allDigits && isAsciiDigit(c);
    if (!allDigits) {
        if (base)
            *base = text;
        return 0;
    }
    if (base)
        *base = text.left(blank);
    return leadingIntValue(digits);
}

// Counts on from the number the text already has: with "Name 3" taken it tries "Name 4", with
// "Name" taken "Name 1". The search ends at INT_MAX, so the number cannot overflow.
QString stringUniqueForArray(const QString &text, const QStringList &existing)
{
    QString base;
    int number = duplicationNumberForOriginalString(text, &base);
    QString candidate = text;
    while (existing.contains(candidate) && number < INT_MAX) {
        ++number;
        candidate = QStringLiteral("%1 %2").arg(base).arg(number);
    }
    return candidate;
}

// Each component weighs a hundredth of the one before, so "1.2.3" gives 1 + 0.02 + 0.0003 =
// 1.0203. A component without a leading number counts as 0.
float versionNumberValue(const QString &text)
{
    double value = 0;
    double scale = 1;
    for (const QString &component : text.split(QLatin1Char('.'))) {
        value += leadingIntValue(component) * scale;
        scale /= 100;
    }
    return static_cast<float>(value);
}

// Cuts from the middle outwards, one character on each side per round, so the beginning and the
// end stay readable: "abcdefgh" is tried as "abc…fgh", then as "ab…gh". The width is measured
// afresh for each candidate.
QString stringByAbbreviatingWithEllipsis(const QString &text, const TextWidth &drawnWidth, qreal maximumWidth)
{
    if (drawnWidth(text) <= maximumWidth)
        return text;
    qsizetype middle = text.size() / 2;
    if (middle > 0 && text[middle].isLowSurrogate() && text[middle - 1].isHighSurrogate())
        --middle;
    QString left = text.left(middle);
    QString right = text.mid(middle);
    for (;;) {
        left.chop(lastCharacterLength(left));
        right.remove(0, firstCharacterLength(right));
        const QString candidate = left + ellipsis + right;
        // Both halves gone: "…" is all that is left, fitting or not.
        if (drawnWidth(candidate) <= maximumWidth || (left.isEmpty() && right.isEmpty()))
            return candidate;
    }
}

// Puts the first free number before the extension: "/a/b.txt" becomes "/a/b 1.txt", or "/a/b
// 2.txt" if that is taken too. Nothing is created.
QString uniquePath(const QString &path)
{
    const auto taken = [](const QString &candidate) {
        const QFileInfo info(candidate);
        // A link whose target is missing does not "exist" but still occupies the name.
        return info.exists() || info.isSymLink();
    };
    if (!taken(path))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // An extension lies in the last component and does not start it.
    const bool hasExtension = dot > slash + 1;
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

// Drops everything before the first digit and after the last, then reads the leading integer: "No.
// 12a" gives 12 and "1-2" gives 1. A sign in front is dropped with the rest, and a text without
// digits gives 0.
int robustIntValue(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && !isAsciiDigit(text[first]))
        ++first;
    while (last > first && !isAsciiDigit(text[last - 1]))
        --last;
    return leadingIntValue(QStringView(text).mid(first, last - first));
}

quint32 hexIntValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // The prefix is skipped only when a hex digit follows it; "0x" alone or "0xg" is read as its
    // leading 0.
    if (i + 1 < text.size() && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))
        && i + 2 < text.size() && hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    for (; i < text.size() && hexDigitValue(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<quint64>(hexDigitValue(text[i]));
        if (value > UINT_MAX)
            return UINT_MAX;
    }
    return static_cast<quint32>(value);
}

// The first match in the list's order wins, so a longer prefix has to come before a shorter one
// that it starts with.
std::optional<QString> matchingPrefix(const QString &text, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return prefix;
    }
    return std::nullopt;
}

// Qt finds the empty string in every text; here an empty part is never contained.
bool containsString(const QString &text, const QString &part)
{
    return !part.isEmpty() && text.contains(part);
}

// Brings text into a form in which case and accents do not count: "Café" gives "cafe".
// Decomposition splits the "é" into a letter and a mark, and the marks are dropped. ASCII text has
// no marks, so lower case is enough.
QString stringByFoldingForSearch(const QString &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark())
            bare.append(c);
    }
    return bare.toCaseFolded();
}

bool containsStringIgnoringCaseAndDiacritics(const QString &text, const QString &part)
{
    const QString foldedPart = stringByFoldingForSearch(part);
    // Tested after folding, since a part made up of marks alone folds to nothing.
    return !foldedPart.isEmpty() && stringByFoldingForSearch(text).contains(foldedPart);
}

QString stringByReplacingPathSeparators(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('/'), QLatin1Char('_'));
    result.replace(QLatin1Char(':'), QLatin1Char('.'));
    return result;
}

bool getPString(const QString &text, unsigned char *buffer)
{
    return getPString(text, buffer, applicationTextEncoding());
}

// Writes a length byte and then up to 255 bytes, so the buffer needs room for 256; no terminating
// zero is added. If the text cannot be encoded, the result is false and the buffer stays
// untouched.
bool getPString(const QString &text, unsigned char *buffer, StringEncoding encoding)
{
    if (!buffer)
        return false;
    // Every character takes at least one byte, so more than 255 never fit.
    QString kept = text.left(pascalStringCapacity);
    if (kept.size() < text.size() && kept.back().isHighSurrogate())
        kept.chop(1);
    const Result<QByteArray> encoded = TextCodec::encode(kept, encoding);
    if (!encoded.ok())
        return false;
    QByteArray bytes = *encoded;
    // Still too long: drop whole characters from the end until the bytes fit.
    while (bytes.size() > pascalStringCapacity) {
        kept.chop(lastCharacterLength(kept));
        bytes = TextCodec::encode(kept, encoding).valueOr(QByteArray());
    }
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(buffer + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// The reverse of stringWithFourCharCode: "ab" is padded with blanks to 0x61622020, and characters
// after the fourth are ignored. An empty text, or one that Mac OS Roman cannot hold, gives 0.
quint32 fourCharCodeValue(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const Result<QByteArray> encoded = TextCodec::encode(text.left(4), TextCodec::MacOSRoman);
    if (!encoded.ok())
        return 0;
    const QByteArray bytes = encoded->leftJustified(4, ' ', true);
    quint32 code = 0;
    for (const char byte : bytes)
        code = (code << 8) | static_cast<unsigned char>(byte);
    return code;
}

// Collects what follows the first empty line. Trimming both ends also removes the line break added
// after the last line. Without an empty line the result is empty.
QString messageBodyAsString(const QString &message)
{
    QString body;
    bool inBody = false;
    for (const QString &line : message.split(QStringLiteral("\r\n"))) {
        if (inBody)
            body += line + QStringLiteral("\r\n");
        else if (line.isEmpty())
            inBody = true;
    }
    return body.trimmed();
}

QVariantMap propertyListFromMessageHeaderFormat(const QString &header)
{
    const auto trimBlanks = [](QStringView value) {
        qsizetype first = 0;
        qsizetype last = value.size();
        while (first < last && (value[first] == QLatin1Char(' ') || value[first] == QLatin1Char('\t')))
            ++first;
        while (last > first && (value[last - 1] == QLatin1Char(' ') || value[last - 1] == QLatin1Char('\t')))
            --last;
        return value.mid(first, last - first).toString();
    };
    QVariantMap fields;
    QString current;
    bool haveField = false;
    for (const QString &line : header.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A field needs something after its first colon. Other lines continue the field before
        // them, with the line break kept, and are skipped while there is none. A name that appears
        // again replaces the earlier value.
        if (colon >= 0 && colon < line.size() - 1) {
            current = line.left(colon);
            fields.insert(current, trimBlanks(QStringView(line).mid(colon + 1)));
            haveField = true;
        } else if (haveField) {
            fields.insert(current, fields.value(current).toString() + QStringLiteral("\r\n") + line);
        }
    }
    return fields;
}

QString stringByEscaping(const QString &text, const QString &characters)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped whatever the list says, so that stringByUnescaping can tell it
        // from the start of an escape.
        if (c == QLatin1Char('\\') || characters.contains(c))
            result.append(QLatin1Char('\\'));
        result.append(c);
    }
    return result;
}

// Reads from left to right and consumes each escape whole, so an escaped backslash does not
// combine with the character after it. A backslash and three decimal digits give the character of
// that code: "\065" is "A". Unknown escapes and a final backslash stay as they are.
QString stringByUnescaping(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            result.append(text[i]);
            continue;
        }
        const QChar next = text[i + 1];
        switch (next.unicode()) {
        case '\\': result.append(QLatin1Char('\\')); ++i; continue;
        case 't': result.append(QLatin1Char('\t')); ++i; continue;
        case 'r': result.append(QLatin1Char('\r')); ++i; continue;
        case 'n': result.append(QLatin1Char('\n')); ++i; continue;
        case '"': result.append(QLatin1Char('"')); ++i; continue;
        case ' ': result.append(QLatin1Char(' ')); ++i; continue;
        default: break;
        }
        if (i + 3 < text.size() && isAsciiDigit(text[i + 1]) && isAsciiDigit(text[i + 2]) && isAsciiDigit(text[i + 3])) {
            result.append(QChar(static_cast<char16_t>(leadingIntValue(QStringView(text).mid(i + 1, 3)))));
            i += 3;
            continue;
        }
        result.append(text[i]);
        result.append(next);
        ++i;
    }
    return result;
}

Result<QString> stringByAddingPercentEscapes(const QString &text, StringEncoding encoding,
                                             const QString &leaveUnescaped, const QString &toBeEscaped)
{
    // What RFC 2396 allows in a URL besides letters and digits, plus "%" so
    // that existing escapes survive.
    static const QString legal = QStringLiteral("-_.!~*'();/?:@&=+$,%");
    QByteArray keep;
    for (const QChar c : legal) {
        // toBeEscaped takes characters out of the legal set; leaveUnescaped is added afterwards
        // and so wins for a character in both.
        if (!toBeEscaped.contains(c))
            keep.append(static_cast<char>(c.unicode()));
    }
    for (const QChar c : leaveUnescaped) {
        if (c.unicode() < 0x80)
            keep.append(static_cast<char>(c.unicode()));
    }
    return TextCodec::percentEscape(text, encoding, keep);
}

// Decodes in a single pass: a decoded character is not read again, so "&#38;#60;" gives "&#60;"
// and not "<". Whatever is no known reference is copied unchanged.
QString stringByReplacingHTMLEntities(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype length = text.size();
    qsizetype i = 0;
    // Found once and kept while it lies ahead: searching again from every "&"
    // would read the rest of a text made of "&" once per character.
    qsizetype semicolon = -1;
    // The last two characters can hold no reference and are copied as they are.
    while (i < length - 2) {
        if (text[i] != QLatin1Char('&')) {
            result.append(text[i++]);
            continue;
        }
        if (semicolon <= i)
            semicolon = text.indexOf(QLatin1Char(';'), i + 1);
        if (semicolon < 0)
            break;  // no "&" from here on has a ";" after it
        if (text[i + 1] == QLatin1Char('#')) {
            const bool hex = length - i >= 4 && (text[i + 2] == QLatin1Char('x') || text[i + 2] == QLatin1Char('X'));
            const qsizetype digitsStart = i + (hex ? 3 : 2);
            if (semicolon >= digitsStart) {
                const std::optional<char32_t> value
                    = referenceValue(QStringView(text).mid(digitsStart, semicolon - digitsStart), hex ? 16 : 10);
                if (value) {
                    appendCodePoint(result, *value);
                    i = semicolon + 1;
                    continue;
                }
            }
        } else if (const std::optional<QChar> named = QVXHTMLEntities::characterForName(QStringView(text).mid(i + 1, semicolon - i - 1))) {
            result.append(*named);
            i = semicolon + 1;
            continue;
        }
        result.append(text[i++]);
    }
    if (i < length)
        result.append(QStringView(text).mid(i));
    return result;
}

// Separators inside quotes do not split: with "," and a double quote, a,"b,c" gives the fields a
// and b,c. A doubled quote is tested before a single one and becomes one literal quote. An empty
// quote or separator switches that part off. Even an empty text gives one field.
QStringList componentsSeparatedByString(const QString &text, const QString &separator, const QString &quote)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    const QString doubledQuote = quote + quote;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!quote.isEmpty() && QStringView(text).mid(i).startsWith(doubledQuote)) {
            field += quote;
            i += doubledQuote.size();
        } else if (!quote.isEmpty() && QStringView(text).mid(i).startsWith(quote)) {
            quoted = !quoted;
            i += quote.size();
        } else if (!quoted && !separator.isEmpty() && QStringView(text).mid(i).startsWith(separator)) {
            fields.append(field);
            field.clear();
            i += separator.size();
        } else {
            field += text[i++];
        }
    }
    fields.append(field);
    return fields;
}

// "\r\n" counts as one line end, so "a\r\n\r\nb" gives "a", an empty line and "b". A line end at
// the very end adds no empty last line.
QStringList lineArray(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isLineEnd(text[i])) {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start));
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = ++i;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString stringByStandardizingNewlines(const QString &text)
{
    QString result = text;
    // The pairs go first; replacing each "\r" beforehand would turn one "\r\n" into two line ends.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

} // namespace QVXStringAdditions
