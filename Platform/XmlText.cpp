/*
 * Checks text against the characters XML 1.0 allows and writes it so that carriage returns survive
 * a reader. The two writing functions do not call allowed themselves, so a caller with unchecked
 * text has to ask it first.
 */
#include "Platform/XmlText.h"

#include <QXmlStreamWriter>

namespace XmlText {

bool allowed(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;  // every supplementary character is allowed
            continue;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return false;  // also a low surrogate without its high one
    }
    return true;
}

void writeCharacters(QXmlStreamWriter &writer, QStringView text)
{
    qsizetype start = 0;
    // "a\rb" is written as "a", the reference, then "b"; for "\r\n" the reference is followed by
    // the line feed as plain text.
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', start)) {
        if (cr > start)
            writer.writeCharacters(text.mid(start, cr - start).toString());
        writer.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    // Text ending in a carriage return has nothing left here.
    if (start < text.size() || text.isEmpty())
        writer.writeCharacters(text.mid(start).toString());
}

void writeTextElement(QXmlStreamWriter &writer, const QString &name, QStringView text)
{
    writer.writeStartElement(name);
    writeCharacters(writer, text);
    writer.writeEndElement();
}

} // namespace XmlText
