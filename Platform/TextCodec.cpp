/*
 * Converts text to and from bytes in a fixed set of encodings, and applies percent escapes on top
 * of that. One constant table ties each encoding number to its name and aliases; name lookup
 * searches it by text, and the conversions search it by number to get the name that selects Qt's
 * converter. encode() checks its output by running it through decode(), and both percent functions
 * go through encode(), so an unrepresentable character fails there too. Failures come back as
 * error results, and nothing is kept between calls.
 */
#include "Platform/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace TextCodec {
namespace {

struct Known
{
    StringEncoding encoding;
    // Also handed to QStringDecoder and QStringEncoder, so it must be a name that Qt's converters
    // accept, not just a label.
    const char *name;
    // Unused slots are nullptr and are skipped by the search. Entries must be lower case, because
    // encodingForName() lowers the wanted name before it compares.
    std::array<const char *, 4> aliases;
};

// The canonical name first; aliases as servers write them in charset parameters.
constexpr Known knownEncodings[] = {
    {ASCII, "us-ascii", {"ascii", "iso646-us", "ansi_x3.4-1968", nullptr}},
    {JapaneseEUC, "euc-jp", {"x-euc-jp", nullptr, nullptr, nullptr}},
    {UTF8, "utf-8", {"utf8", nullptr, nullptr, nullptr}},
    {ISOLatin1, "iso-8859-1", {"iso_8859-1", "iso8859-1", "latin1", "l1"}},
    {ShiftJIS, "shift_jis", {"sjis", "x-sjis", "ms_kanji", nullptr}},
    {ISOLatin2, "iso-8859-2", {"iso_8859-2", "iso8859-2", "latin2", nullptr}},
    {UTF16, "utf-16", {"utf16", nullptr, nullptr, nullptr}},
    {WindowsCP1251, "windows-1251", {"cp1251", nullptr, nullptr, nullptr}},
    {WindowsCP1252, "windows-1252", {"cp1252", "x-cp1252", nullptr, nullptr}},
    {WindowsCP1253, "windows-1253", {"cp1253", nullptr, nullptr, nullptr}},
    {WindowsCP1254, "windows-1254", {"cp1254", nullptr, nullptr, nullptr}},
    {WindowsCP1250, "windows-1250", {"cp1250", nullptr, nullptr, nullptr}},
    {MacOSRoman, "macintosh", {"mac", "macroman", "x-mac-roman", nullptr}},
    {ISOLatin9, "iso-8859-15", {"iso_8859-15", "iso8859-15", "latin-9", "latin9"}},
    {UTF16BigEndian, "utf-16be", {nullptr, nullptr, nullptr, nullptr}},
    {UTF16LittleEndian, "utf-16le", {nullptr, nullptr, nullptr, nullptr}},
};

const Known *find(StringEncoding encoding)
{
    for (const Known &known : knownEncodings) {
        if (known.encoding == encoding)
            return &known;
    }
    return nullptr;
}

// Serves two cases: a number missing from the table, and a listed encoding for which the Qt in use
// has no converter.
QVXError unknownEncoding(StringEncoding encoding)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorEncodingUnknown,
                    QStringLiteral("Unknown text encoding %1").arg(encoding));
}

// Gives 0 to 15 for a hexadecimal digit in either case, or -1, which percentUnescape() takes as
// the sign of a malformed escape.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<StringEncoding> encodingForName(const QString &ianaName)
{
    // Trimming and lowering make " ISO-8859-1 " match "iso-8859-1"; a name of blanks only ends up
    // empty and gives no encoding.
    const QByteArray wanted = ianaName.trimmed().toLower().toLatin1();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Known &known : knownEncodings) {
        if (wanted == known.name)
            return known.encoding;
        for (const char *alias : known.aliases) {
            if (alias && wanted == alias)
                return known.encoding;
        }
    }
    return std::nullopt;
}

QString nameForEncoding(StringEncoding encoding)
{
    const Known *known = find(encoding);
    return known ? QString::fromLatin1(known->name) : QString();
}

bool isKnown(StringEncoding encoding) { return find(encoding) != nullptr; }

Result<QString> decode(const QByteArray &bytes, StringEncoding encoding)
{
    const Known *known = find(encoding);
    if (!known)
        return unknownEncoding(encoding);
    // Latin 1 maps each byte to the character of the same number, so this path needs no converter
    // and cannot fail.
    if (encoding == ISOLatin1)
        return QString::fromLatin1(bytes);
    // Stateless because the whole text comes in one call: a sequence cut off at the end then
    // counts as invalid input instead of being kept for a later call.
    QStringDecoder decoder(known->name, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return unknownEncoding(encoding);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                        QStringLiteral("Text is not valid %1").arg(QLatin1String(known->name)));
    return text;
}

Result<QByteArray> encode(const QString &text, StringEncoding encoding)
{
    const Known *known = find(encoding);
    if (!known)
        return unknownEncoding(encoding);
    QStringEncoder encoder(known->name, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return unknownEncoding(encoding);
    QByteArray bytes = encoder.encode(text);
    // Converters substitute what they cannot represent; a round trip shows it.
    const Result<QString> back = decode(bytes, encoding);
    // For example, "€" in iso-8859-1 comes back as a different character, so the comparison fails
    // even if the converter raised no error.
    if (encoder.hasError() || !back.ok() || back.value() != text)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorNotRepresentable,
                        QStringLiteral("The text contains characters that %1 cannot represent")
                            .arg(QLatin1String(known->name)));
    return bytes;
}

Result<QString> percentEscape(const QString &text, StringEncoding encoding, const QByteArray &keepUnescaped)
{
    const Result<QByteArray> bytes = encode(text, encoding);
    if (!bytes.ok())
        return bytes.error();
    static const char hex[] = "0123456789ABCDEF";
    QString escaped;
    // Three characters per byte is the longest result, reached when every byte is escaped.
    escaped.reserve(bytes->size() * 3);
    for (const char c : bytes.value()) {
        // char may be signed: without the cast a byte such as 0xC3 would be negative and give a
        // wrong index into hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        // Bytes from 0x80 up are escaped even if keepUnescaped lists them. Each byte is judged
        // alone: "é" in UTF-8 is C3 A9 and becomes "%C3%A9", while the Shift_JIS pair 83 41
        // becomes "%83A".
        if (alphanumeric || (byte < 0x80 && keepUnescaped.contains(c))) {
            escaped.append(QLatin1Char(c));
        } else {
            escaped.append(QLatin1Char('%'));
            escaped.append(QLatin1Char(hex[byte >> 4]));
            escaped.append(QLatin1Char(hex[byte & 0x0F]));
        }
    }
    return escaped;
}

// Collects all bytes first and decodes them once at the end, since one character may be spread
// over several escapes. For "a%C3%A9b" in UTF-8 the bytes are 61 C3 A9 62, which decode to "aéb".
// A "+" stays a "+".
Result<QString> percentUnescape(const QString &text, StringEncoding encoding)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype literalStart = 0;
    // Encodes the plain characters from literalStart up to end. It has to run before the byte of
    // an escape is appended, or the bytes would change order. An empty run, as between two
    // adjacent escapes, adds nothing.
    auto flushLiteral = [&](qsizetype end) -> VoidResult {
        if (end > literalStart) {
            const Result<QByteArray> encoded = encode(text.mid(literalStart, end - literalStart), encoding);
            if (!encoded.ok())
                return encoded.error();
            bytes.append(encoded.value());
        }
        return {};
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%'))
            continue;
        if (const VoidResult flushed = flushLiteral(i); !flushed.ok())
            return flushed.error();
        // Both digits must lie inside the text: for "%4" the index check already gives -1, and the
        // escape is refused.
        const int high = i + 2 < text.size() ? hexValue(text.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(text.at(i + 2)) : -1;
        if (low < 0)
            return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                            QStringLiteral("Malformed percent escape at position %1").arg(i));
        bytes.append(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own step then moves on to literalStart.
        i += 2;
        literalStart = i + 1;
    }
    if (const VoidResult flushed = flushLiteral(text.size()); !flushed.ok())
        return flushed.error();
    return decode(bytes, encoding);
}

} // namespace TextCodec
