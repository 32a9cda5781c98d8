#pragma once

#include <QString>
#include <QStringView>

class QXmlStreamWriter;

// Text for the XML documents the suite writes.
namespace XmlText {

// True for text made only of characters XML 1.0 allows: no control
// characters other than tab, line feed and carriage return, no unpaired
// surrogates, no U+FFFE or U+FFFF.
bool allowed(QStringView text);

// Writes `text` as character data with every carriage return as the
// reference "&#13;": a reader turns a raw CR, and CR LF, into a line feed, and
// QXmlStreamWriter leaves CR raw in text.
void writeCharacters(QXmlStreamWriter &writer, QStringView text);
void writeTextElement(QXmlStreamWriter &writer, const QString &name, QStringView text);

} // namespace XmlText
