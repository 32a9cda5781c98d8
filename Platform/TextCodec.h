#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Text encodings of the box's pages and forms, named by IANA charset names and
// identified by the numbers that boxInfo stores (4 UTF-8, 5 ISO Latin 1, ...).
namespace TextCodec {

using StringEncoding = quint32;

inline constexpr StringEncoding ASCII = 1;
inline constexpr StringEncoding JapaneseEUC = 3;
inline constexpr StringEncoding UTF8 = 4;
inline constexpr StringEncoding ISOLatin1 = 5;
inline constexpr StringEncoding ShiftJIS = 8;
inline constexpr StringEncoding ISOLatin2 = 9;
inline constexpr StringEncoding UTF16 = 10;
inline constexpr StringEncoding WindowsCP1251 = 11;
inline constexpr StringEncoding WindowsCP1252 = 12;
inline constexpr StringEncoding WindowsCP1253 = 13;
inline constexpr StringEncoding WindowsCP1254 = 14;
inline constexpr StringEncoding WindowsCP1250 = 15;
inline constexpr StringEncoding MacOSRoman = 30;
inline constexpr StringEncoding ISOLatin9 = 0x8000020F;
inline constexpr StringEncoding UTF16BigEndian = 0x90000100;
inline constexpr StringEncoding UTF16LittleEndian = 0x94000100;

// The encoding a charset name (any case, common aliases) stands for.
std::optional<StringEncoding> encodingForName(const QString &ianaName);
// The canonical IANA name, or an empty string for a number this table does not know.
QString nameForEncoding(StringEncoding encoding);
bool isKnown(StringEncoding encoding);

// Decoding fails on bytes that are not valid in the encoding.
Result<QString> decode(const QByteArray &bytes, StringEncoding encoding);
// Encoding fails on characters the encoding cannot represent (nothing is replaced).
Result<QByteArray> encode(const QString &text, StringEncoding encoding);

// Percent-escapes `text` in `encoding`: every byte other than an ASCII letter or
// digit or one of `keepUnescaped` becomes "%XX" (upper-case hex).
Result<QString> percentEscape(const QString &text, StringEncoding encoding, const QByteArray &keepUnescaped);
// Replaces "%XX" escapes and decodes the bytes in `encoding`; a malformed escape fails.
Result<QString> percentUnescape(const QString &text, StringEncoding encoding);

} // namespace TextCodec
