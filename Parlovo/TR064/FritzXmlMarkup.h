#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// Markup for the phone-book documents the suite writes, made as UTF-8 and
// brought to the box's encoding at the end.
namespace FritzXmlMarkup {

// `text` as character data: "&", "<", ">" and carriage returns as references
// (a reader turns a raw CR into a line feed). False, with nothing appended,
// for a character XML cannot carry.
bool appendText(QByteArray &markup, QStringView text);
// `text` as an attribute value for either quote: also quotes, tabs and line
// feeds as references, which a reader would otherwise turn into blanks.
bool appendAttributeValue(QByteArray &markup, QStringView text);
// <name>text</name>, or <name/> for an empty text.
bool appendTextElement(QByteArray &markup, QByteArrayView name, QStringView text);

// The markup in ISO 8859-1, every other character in text and attribute
// values as a character reference. Nothing when such a character stands where
// no reference may (in a name, a comment, a CDATA section or a processing
// instruction), or when the markup is no UTF-8.
std::optional<QByteArray> toLatin1(QByteArrayView utf8);

} // namespace FritzXmlMarkup
