/*
 * Escapes text into XML markup and brings finished markup from UTF-8 to ISO 8859-1. The append
 * functions add to a UTF-8 buffer; toLatin1 then goes over the whole markup and writes characters
 * beyond one byte as decimal references. It has to come last, since appending to its result would
 * mix two encodings. Failure is reported by the return value, so callers must check it before they
 * use the markup.
 */
#include "Parlovo/TR064/FritzXmlMarkup.h"

#include "Platform/XmlText.h"

namespace FritzXmlMarkup {
namespace {

// Copies runs of plain characters in one piece and puts a reference in place of each special one.
// For "a&b" the loop flushes "a", adds the reference, and the last flush adds "b".
bool append(QByteArray &markup, QStringView text, bool attribute)
{
    // Checked before the first append, so that a refused text leaves the markup unchanged.
    if (!XmlText::allowed(text))
        return false;
    qsizetype plain = 0;
    auto flush = [&](qsizetype upTo) {
        // A run ends only at an ASCII character or at the end of the text, so a surrogate pair is
        // never split between two conversions.
        if (upTo > plain)
            markup += text.mid(plain, upTo - plain).toUtf8();
        // The character at upTo is the one a reference replaces, so the next run begins after it.
        plain = upTo + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char *reference = nullptr;
        switch (text[i].unicode()) {
        case u'&': reference = "&amp;"; break;
        case u'<': reference = "&lt;"; break;
        case u'>': reference = "&gt;"; break;
        case u'\r': reference = "&#13;"; break;
        case u'"': reference = attribute ? "&quot;" : nullptr; break;
        case u'\'': reference = attribute ? "&apos;" : nullptr; break;
        case u'\t': reference = attribute ? "&#9;" : nullptr; break;
        case u'\n': reference = attribute ? "&#10;" : nullptr; break;
        default: break;
        }
        if (reference) {
            flush(i);
            markup += reference;
        }
    }
    flush(text.size());
    return true;
}

// Where a character stands in the markup, as far as references go.
enum class Context { Text, Tag, Value, Comment, CData, Instruction, Declaration };

} // namespace

bool appendText(QByteArray &markup, QStringView text)
{
    return append(markup, text, false);
}

bool appendAttributeValue(QByteArray &markup, QStringView text)
{
    return append(markup, text, true);
}

bool appendTextElement(QByteArray &markup, QByteArrayView name, QStringView text)
{
    markup += '<';
    markup += name;
    if (text.isEmpty()) {
        markup += "/>";
        return true;
    }
    markup += '>';
    // On failure the start tag is already in the markup, so the caller cannot go on with the
    // buffer as it is.
    if (!appendText(markup, text))
        return false;
    markup += "</";
    markup += name;
    markup += '>';
    return true;
}

namespace {

// Follows the markup from `from` to `to` as far as references go.
Context follow(QByteArrayView markup, qsizetype from, qsizetype to, Context context, char &quote)
{
    // Takes the context at `from` and returns the one at `to`, so a caller can advance in steps;
    // `quote` carries the open quote from one call to the next.
    auto startsAt = [&](qsizetype at, const char *text) { return markup.sliced(at).startsWith(text); };
    for (qsizetype i = from; i < to; ++i) {
        const char c = markup[i];
        switch (context) {
        case Context::Text:
            if (c == '<') {
                // The longer openings are tested first, since a comment and a CDATA section also
                // begin like a declaration.
                if (startsAt(i, "<!--"))
                    context = Context::Comment;
                else if (startsAt(i, "<![CDATA["))
                    context = Context::CData;
                else if (startsAt(i, "<?"))
                    context = Context::Instruction;
                else if (startsAt(i, "<!"))
                    context = Context::Declaration;
                else
                    context = Context::Tag;
            }
            break;
        case Context::Tag:
            if (c == '"' || c == '\'') {
                quote = c;
                context = Context::Value;
            } else if (c == '>') {
                context = Context::Text;
            }
            break;
        case Context::Value:
            if (c == quote)
                context = Context::Tag;
            break;
        case Context::Comment:
            // Looks back in the markup itself, so an ending that is split between two calls is
            // still seen.
            if (c == '>' && i >= 2 && markup[i - 1] == '-' && markup[i - 2] == '-')
                context = Context::Text;
            break;
        case Context::CData:
            if (c == '>' && i >= 2 && markup[i - 1] == ']' && markup[i - 2] == ']')
                context = Context::Text;
            break;
        case Context::Instruction:
            if (c == '>' && markup[i - 1] == '?')
                context = Context::Text;
            break;
        case Context::Declaration:
            if (c == '>')
                context = Context::Text;
            break;
        }
    }
    return context;
}

} // namespace

std::optional<QByteArray> toLatin1(QByteArrayView utf8)
{
    QByteArray latin1;
    latin1.reserve(utf8.size() + 256);
    // Where a reference may stand matters only for characters beyond ISO 8859-1,
    // so the context is followed only up to them.
    qsizetype followed = 0;
    Context context = Context::Text;
    char quote = 0;
    const char *const data = utf8.data();
    const qsizetype size = utf8.size();
    qsizetype plain = 0; // the ASCII run not yet copied
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80)
            continue;
        latin1.append(data + plain, i - plain);
        // The lead byte gives the length: 2 for 0xC3, 3 for 0xE2. A continuation byte where a
        // character should begin gives 0 and ends the conversion.
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > size)
            return std::nullopt;
        // For three bytes the mask is 0x7F >> 3 = 0x0F. The bytes 0xE2 0x82 0xAC give 2, then
        // 0x82, then 0x20AC, which is written as the reference with the number 8364.
        char32_t character = byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(data[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            character = (character << 6) | (next & 0x3F);
        }
        // Characters from 0x80 to 0xFF have the same number in ISO 8859-1: 0xC3 0xBC becomes the
        // byte 0xFC. They may stand anywhere, so the context does not matter.
        if (character < 0x100) {
            latin1.append(char(character));
        } else {
            context = follow(utf8, followed, i, context, quote);
            followed = i;
            if (context != Context::Text && context != Context::Value)
                return std::nullopt;
            latin1.append("&#");
            latin1.append(QByteArray::number(uint(character)));
            latin1.append(';');
        }
        // The loop's own step then lands on the byte after the character, where the next ASCII run
        // begins.
        i += length - 1;
        plain = i + 1;
    }
    latin1.append(data + plain, size - plain);
    return latin1;
}

} // namespace FritzXmlMarkup
