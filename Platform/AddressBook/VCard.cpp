/*
 * Reads the bytes of one vCard into a list of properties, and adds single lines to an existing
 * card. Parsing decodes the text, joins folded lines, splits each line into group, name,
 * parameters and value, and checks the BEGIN, VERSION and END framing; the first fault ends it
 * with an error. Property values stay escaped, so the caller picks unescapeText or
 * splitStructured, depending on whether the value has components. Appending works on the raw bytes
 * and does not run the parser.
 */
#include "Platform/AddressBook/VCard.h"

#include <QStringDecoder>

namespace {

const QString Begin = QStringLiteral("BEGIN");
const QString End = QStringLiteral("END");
const QString Version = QStringLiteral("VERSION");
const QString VCardValue = QStringLiteral("VCARD");

QVXError malformed(const QString &why)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, why);
}

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
}

bool isControlCharacter(QChar c)
{
    // Tabs may stand inside a value. Line ends cannot turn up here, because logicalLines has
    // consumed them.
    return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f;
}

// Physical lines joined where a line begins with a blank or a tab.
Result<QStringList> logicalLines(const QString &text)
{
    QStringList lines;
    const qsizetype length = text.size();
    qsizetype position = 0;
    while (position < length) {
        qsizetype end = position;
        while (end < length && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QStringView physical = QStringView(text).mid(position, end - position);
        // The two tests in a row take "\r\n" as one line end and also accept either character
        // alone.
        if (end < length && text.at(end) == QLatin1Char('\r'))
            ++end;
        if (end < length && text.at(end) == QLatin1Char('\n'))
            ++end;
        position = end;
        // Only the first blank or tab marks the fold, and further ones belong to the text:
        // "NOTE:ab" followed by "  cd" gives "NOTE:ab cd". A fold needs an earlier line to join,
        // so the text cannot begin with one.
        if (!physical.isEmpty() && (physical.front() == QLatin1Char(' ') || physical.front() == QLatin1Char('\t'))) {
            if (lines.isEmpty())
                return malformed(QStringLiteral("begins with a continued line"));
            lines.last().append(physical.mid(1));
        } else {
            lines.append(physical.toString());
        }
    }
    return lines;
}

Result<VCardProperty> parseLine(const QString &line)
{
    for (const QChar c : line) {
        if (isControlCharacter(c))
            return malformed(QStringLiteral("holds a control character"));
    }
    VCardProperty property;
    const qsizetype length = line.size();
    qsizetype i = 0;
    // Moves the shared position `i` past a name and returns it in upper case, so that names can be
    // compared with ==. The result is empty when no name character stands there, which the callers
    // treat as an error.
    const auto readName = [&] {
        const qsizetype start = i;
        while (i < length && isNameCharacter(line.at(i)))
            ++i;
        return line.mid(start, i - start).toUpper();
    };
    const QString first = readName();
    if (first.isEmpty())
        return malformed(QStringLiteral("has a line without a property name"));
    // Only the character after the first name tells what it was: in "item1.TEL" it is the group,
    // in "TEL:" the property itself.
    if (i < length && line.at(i) == QLatin1Char('.')) {
        ++i;
        property.group = first;
        property.name = readName();
        if (property.name.isEmpty())
            return malformed(QStringLiteral("has a group without a property name"));
    } else {
        property.name = first;
    }
    while (i < length && line.at(i) == QLatin1Char(';')) {
        ++i;
        const QString parameter = readName();
        if (parameter.isEmpty())
            return malformed(QStringLiteral("has a parameter without a name in %1").arg(property.name));
        if (i >= length || line.at(i) != QLatin1Char('=')) {
            // A bare value ("TEL;CELL:"), as older writers put a type.
            property.parameters.append({QStringLiteral("TYPE"), {parameter}});
            continue;
        }
        QStringList values;
        // On entry `i` stands on "=", and on each repeat on the "," before the next value. An
        // empty value as in "TYPE=:" is stored as an empty string, which parameterValues later
        // drops.
        do {
            ++i; // past "=" or ","
            // Inside quotes ";", ":" and "," are plain text, so the value runs to the closing
            // quote.
            if (i < length && line.at(i) == QLatin1Char('"')) {
                const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
                if (close < 0)
                    return malformed(QStringLiteral("has an unterminated quoted parameter in %1").arg(property.name));
                values.append(line.mid(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const qsizetype start = i;
                // A quote in the middle of an unquoted value also stops the scan. It is no
                // separator, so the line then fails the test for ":" below.
                while (i < length && line.at(i) != QLatin1Char(';') && line.at(i) != QLatin1Char(':')
                       && line.at(i) != QLatin1Char(',') && line.at(i) != QLatin1Char('"'))
                    ++i;
                values.append(line.mid(start, i - start));
            }
        } while (i < length && line.at(i) == QLatin1Char(','));
        property.parameters.append({parameter, values});
    }
    // The first colon outside quotes ends the parameters. Later ones belong to the value, as in
    // "TEL;VALUE=uri:tel:123".
    if (i >= length || line.at(i) != QLatin1Char(':'))
        return malformed(QStringLiteral("has a %1 line without a value").arg(property.name));
    property.value = line.mid(i + 1);
    return property;
}

// Splits UTF-8 bytes into lines of at most 75 octets without cutting a character.
QByteArray folded(const QByteArray &line, const QByteArray &lineEnd)
{
    QByteArray out;
    qsizetype position = 0;
    qsizetype room = 75;
    // A line that just fits is not folded, and the strict comparison also keeps `cut` inside the
    // line. 100 ASCII octets become 75, then a blank and the other 25.
    while (line.size() - position > room) {
        qsizetype cut = position + room;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to its
        // first byte: a two-byte character at offsets 74 and 75 goes whole to the next line. The
        // input must be valid UTF-8, as toUtf8 yields; the cut then moves back three bytes at most
        // and each round makes progress.
        while (cut > position && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out.append(line.mid(position, cut - position)).append(lineEnd).append(' ');
        position = cut;
        room = 74; // the leading blank counts
    }
    out.append(line.mid(position)).append(lineEnd);
    return out;
}

} // namespace

QStringList VCardProperty::parameterValues(const QString &parameterName) const
{
    QStringList values;
    for (const auto &[parameter, parameterValues] : parameters) {
        if (parameter != parameterName)
            continue;
        for (const QString &value : parameterValues) {
            // Quoted lists are stored as one value, so they are split here: TYPE="home,cell" gives
            // the same two values as TYPE=home,cell or two separate TYPE parameters.
            for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                values.append(part.trimmed());
        }
    }
    return values;
}

bool VCardProperty::hasParameterValue(const QString &parameterName, const QString &wanted) const
{
    for (const QString &value : parameterValues(parameterName)) {
        if (value.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace VCard {

Result<VCardDocument> parse(const QByteArray &data)
{
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Stateless makes a character cut off at the end of the data count as an error instead of
    // waiting for more input. Decoding comes before unfolding, so a card folded in the middle of a
    // character is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work on conversion to QString, so hasError has a meaning only after
    // this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return malformed(QStringLiteral("is not UTF-8 text"));
    Result<QStringList> lines = logicalLines(text);
    if (!lines.ok())
        return lines.error();

    VCardDocument document;
    bool begun = false;
    bool ended = false;
    bool hasVersion = false;
    for (const QString &line : *lines) {
        if (line.trimmed().isEmpty())
            continue;
        // Blank lines may follow END, but any other line counts as a second card.
        if (ended)
            return malformed(QStringLiteral("holds more than one vCard"));
        Result<VCardProperty> property = parseLine(line);
        if (!property.ok())
            return property.error();
        const bool isCardValue = property->value.trimmed().compare(VCardValue, Qt::CaseInsensitive) == 0;
        if (!begun) {
            if (property->name != Begin || !isCardValue)
                return malformed(QStringLiteral("does not begin with BEGIN:VCARD"));
            begun = true;
        } else if (property->name == Begin) {
            return malformed(QStringLiteral("holds more than one vCard"));
        } else if (property->name == End) {
            if (!isCardValue)
                return malformed(QStringLiteral("ends a \"%1\" instead of the vCard").arg(property->value.left(20)));
            ended = true;
        } else if (property->name == Version) {
            if (hasVersion)
                return malformed(QStringLiteral("has two VERSION lines"));
            hasVersion = true;
            document.version = property->value.trimmed();
        } else {
            // The property is moved out and must not be read after this.
            document.properties.append(std::move(*property));
        }
    }
    if (!begun)
        return malformed(QStringLiteral("holds no vCard"));
    if (!ended)
        return malformed(QStringLiteral("ends without END:VCARD"));
    // Checked after the loop because VERSION is accepted anywhere between BEGIN and END.
    if (!hasVersion)
        return malformed(QStringLiteral("has no VERSION"));
    if (document.version != QLatin1String("3.0") && document.version != QLatin1String("4.0"))
        return malformed(QStringLiteral("has the unsupported version \"%1\"").arg(document.version.left(10)));
    return document;
}

QString unescapeText(QStringView value)
{
    if (!value.contains(QLatin1Char('\\')))
        return value.toString();
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        // Escaped pairs are taken from left to right, so an escaped backslash followed by "n"
        // stays a backslash and an "n". Other escapes just lose their backslash: "\:" gives ":".
        text.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n')) : next);
    }
    return text;
}

QString escapeText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source keeps added backslashes from being escaped again. A carriage return
    // passes through as it is, and withLineAppended then refuses the line.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            escaped.append(QLatin1String("\\n"));
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QStringList splitStructured(QStringView value, QChar separator)
{
    QStringList components;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Skipping the escaped character keeps "Berg\;Co;Anna" at two components, "Berg;Co" and
        // "Anna". Unescaping must wait until after the split, or the two kinds of separator would
        // look alike.
        if (value.at(i) == QLatin1Char('\\')) {
            ++i;
        } else if (value.at(i) == separator) {
            components.append(unescapeText(value.mid(start, i - start)));
            start = i + 1;
        }
    }
    // The rest is appended even when empty, so the result has at least one component.
    components.append(unescapeText(value.mid(start)));
    return components;
}

Result<QByteArray> withLineAppended(const QByteArray &data, const QString &line)
{
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
        return malformed(QStringLiteral("a vCard line cannot hold a line end"));
    // Upper-casing keeps the length, so offsets found in this copy also hold in `data`.
    const QByteArray upper = data.toUpper();
    qsizetype end = upper.lastIndexOf("END:VCARD");
    // Only a match at the start of a line is the END line; one inside a value, as in
    // "NOTE:END:VCARD", is passed over by searching further back. The test for `end > 0` also
    // keeps the start offset from becoming -1, which would mean the last byte.
    while (end > 0 && data.at(end - 1) != '\n')
        end = upper.lastIndexOf("END:VCARD", end - 1);
    if (end < 0)
        return malformed(QStringLiteral("ends without END:VCARD"));
    // One CRLF anywhere in the card makes the new line use CRLF too.
    const QByteArray lineEnd = data.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray edited = data.left(end);
    edited.append(folded(line.toUtf8(), lineEnd));
    edited.append(data.mid(end));
    return edited;
}

} // namespace VCard
