/*
 * Converts between QVariant trees and XML property lists, in memory or in files. Reading decodes
 * the bytes as UTF-8 first, then a recursive Reader walks the XML and builds the values; writing
 * recurses over the tree in the same shape. Both sides share the nesting limit and the signed
 * 64-bit integer range, so that the writer refuses what the reader would reject. Errors travel up
 * as results and end the whole conversion, with no partial value returned.
 */
#include "Platform/PropertyList.h"

#include "Platform/AtomicFile.h"
#include "Platform/XmlText.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace PropertyList {
namespace {

// Deeper than any list the suite writes; reading recursively, it keeps a
// crafted document from overflowing the stack.
constexpr int MaxNesting = 64;

QVXError malformed(const QString &why)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                    QStringLiteral("Malformed property list: %1").arg(why));
}

// Reads one document in one pass. The methods share the cursor of m_xml: value() is entered on a
// start element and, when it succeeds, leaves the cursor on the matching end element, from which
// nextElement() goes on to the next sibling.
class Reader
{
public:
    explicit Reader(const QString &document) : m_xml(document) {}

    Result<QVariant> document()
    {
        if (!nextElement())
            return failure(QStringLiteral("no plist element"));
        if (m_xml.name() != QLatin1String("plist"))
            return failure(QStringLiteral("root element is <%1>, not <plist>").arg(m_xml.name()));
        // An empty <plist/> meets its end element at once and fails here.
        if (!nextElement())
            return failure(QStringLiteral("empty plist"));
        Result<QVariant> root = value(0);
        if (!root.ok())
            return root;
        // Only the closing </plist> and the end of the document may follow.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return failure(QStringLiteral("more than one value in plist"));
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                return failure(QStringLiteral("text after the value"));
        }
        // A document cut off after its value also ends the loop, and only the parser's error tells
        // it from a complete one.
        if (m_xml.hasError())
            return failure(m_xml.errorString());
        return root;
    }

private:
    Result<QVariant> failure(const QString &why)
    {
        // The parser's own error comes first, because broken XML also makes the callers' checks
        // fail and would otherwise be reported as, say, a missing value.
        if (m_xml.hasError())
            return malformed(QStringLiteral("%1 (line %2)").arg(m_xml.errorString()).arg(m_xml.lineNumber()));
        return malformed(QStringLiteral("%1 (line %2)").arg(why).arg(m_xml.lineNumber()));
    }

    // Moves to the next start element; false at an end element or the end of the document.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            // Text between elements stops the walk without an end element. In <array>x</array> the
            // loop in array() thus ends on the text, and the check after it reports the error.
            // Comments and white space are passed over.
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                return false;
        }
        return false;
    }

    // Reads the text of a leaf element; fails if it holds elements.
    std::optional<QString> leafText()
    {
        QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return text;
    }

    // `depth`: the number of arrays and dictionaries around the value.
    Result<QVariant> value(int depth)
    {
        // Copied, since name() is only a view into the reader, and the text is read before the
        // last comparisons.
        const QString kind = m_xml.name().toString();
        // The outermost container is met at depth 0, so 64 nested levels pass and the 65th, met at
        // depth 64, is refused. Plain values at depth 64 are still read.
        if ((kind == QLatin1String("dict") || kind == QLatin1String("array")) && depth >= MaxNesting)
            return failure(QStringLiteral("arrays and dictionaries nested deeper than %1 levels").arg(MaxNesting));
        if (kind == QLatin1String("dict"))
            return dictionary(depth + 1);
        if (kind == QLatin1String("array"))
            return array(depth + 1);
        if (kind == QLatin1String("true") || kind == QLatin1String("false")) {
            const bool truth = kind == QLatin1String("true");
            // The text has to be read even though none is allowed: this moves the cursor to the
            // end element and catches content such as <true>no</true>.
            const std::optional<QString> text = leafText();
            if (!text || !text->trimmed().isEmpty())
                return failure(QStringLiteral("<%1> must be empty").arg(kind));
            return QVariant(truth);
        }
        const std::optional<QString> text = leafText();
        if (!text)
            return failure(QStringLiteral("bad <%1>").arg(kind));
        // Strings keep their white space as it stands; the numbers and dates below are trimmed
        // first.
        if (kind == QLatin1String("string"))
            return QVariant(*text);
        if (kind == QLatin1String("integer"))
            return integer(text->trimmed());
        if (kind == QLatin1String("real")) {
            bool ok = false;
            const double number = text->trimmed().toDouble(&ok);
            if (!ok)
                return failure(QStringLiteral("bad real \"%1\"").arg(*text));
            return QVariant(number);
        }
        if (kind == QLatin1String("date")) {
            QDateTime date = QDateTime::fromString(text->trimmed(), Qt::ISODate);
            if (!date.isValid())
                return failure(QStringLiteral("bad date \"%1\"").arg(*text));
            // Normalised to UTC: "2024-01-01T12:00:00+02:00" becomes 10:00 UTC. A date without an
            // offset is taken as local time before the conversion.
            return QVariant(date.toUTC());
        }
        if (kind == QLatin1String("data")) {
            QByteArray compact = text->toLatin1();
            // Base64 in property lists is usually wrapped and indented, and the strict decoding
            // below would reject the white space.
            compact.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
            const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return failure(QStringLiteral("bad base64 data"));
            return QVariant(*decoded);
        }
        return failure(QStringLiteral("unknown element <%1>").arg(kind));
    }

    Result<QVariant> integer(const QString &text)
    {
        bool ok = false;
        // Base 10 only, so "0x10" fails. The range is that of 64 signed bits: 9223372036854775807
        // is read, one more is an error and is not wrapped.
        const qlonglong number = text.toLongLong(&ok, 10);
        if (!ok)
            return failure(QStringLiteral("bad or out-of-range integer \"%1\"").arg(text));
        return QVariant(number);
    }

    // Takes strict pairs of <key> and value. If a key occurs twice the later value replaces the
    // earlier, and QVariantMap sorts by key, so the document's order is not kept.
    Result<QVariant> dictionary(int depth)
    {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return failure(QStringLiteral("<%1> where a <key> belongs").arg(m_xml.name()));
            const std::optional<QString> key = leafText();
            if (!key)
                return failure(QStringLiteral("bad <key>"));
            // The dictionary's end right after a key lands here, as in <dict><key>a</key></dict>.
            if (!nextElement())
                return failure(QStringLiteral("key \"%1\" has no value").arg(*key));
            Result<QVariant> item = value(depth);
            if (!item.ok())
                return item;
            map.insert(*key, std::move(item).value());
        }
        // nextElement() gives false for stray text and broken XML as well as for the proper end,
        // so the loop's end alone does not show that the dictionary was closed.
        if (!m_xml.isEndElement() || m_xml.name() != QLatin1String("dict"))
            return failure(QStringLiteral("unterminated <dict>"));
        return QVariant(map);
    }

    Result<QVariant> array(int depth)
    {
        QVariantList list;
        while (nextElement()) {
            Result<QVariant> item = value(depth);
            if (!item.ok())
                return item;
            list.append(std::move(item).value());
        }
        if (!m_xml.isEndElement() || m_xml.name() != QLatin1String("array"))
            return failure(QStringLiteral("unterminated <array>"));
        return QVariant(list);
    }

    QXmlStreamReader m_xml;
};

// Used for keys and strings, the places where a caller's free text enters the document; the other
// values are written from digits, base64 and the like.
VoidResult writeText(QXmlStreamWriter &xml, const QString &element, const QString &text)
{
    // QXmlStreamWriter would drop such characters, or write them and make the document unreadable.
    if (!XmlText::allowed(text))
        return malformed(QStringLiteral("a <%1> holds a character XML cannot carry").arg(element));
    XmlText::writeTextElement(xml, element, text);
    return {};
}

// `depth` as for reading: what the reader would refuse is never written.
VoidResult writeValue(QXmlStreamWriter &xml, const QVariant &value, int depth)
{
    const int type = value.typeId();
    // A QStringList counts as nesting too, because it is written as an <array> and read back as a
    // QVariantList.
    const bool nests = type == QMetaType::QVariantMap || type == QMetaType::QVariantList || type == QMetaType::QStringList;
    if (nests && depth >= MaxNesting)
        return malformed(QStringLiteral("arrays and dictionaries nested deeper than %1 levels").arg(MaxNesting));
    switch (type) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        // The map iterates in key order, so equal maps give the same text.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (const VoidResult key = writeText(xml, QStringLiteral("key"), it.key()); !key.ok())
                return key;
            if (const VoidResult written = writeValue(xml, it.value(), depth + 1); !written.ok())
                return written;
        }
        xml.writeEndElement();
        return {};
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            if (const VoidResult written = writeValue(xml, item, depth + 1); !written.ok())
                return written;
        }
        xml.writeEndElement();
        return {};
    }
    case QMetaType::QString:
        return writeText(xml, QStringLiteral("string"), value.toString());
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return {};
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return {};
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong number = value.toULongLong();
        // The reader parses into a signed type, so a larger number could be written but never read
        // back.
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return malformed(QStringLiteral("integer %1 does not fit in 64 signed bits").arg(number));
        xml.writeTextElement(QStringLiteral("integer"), QString::number(number));
        return {};
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to restore any finite double exactly; 0.1 is written as
        // 0.10000000000000001.
        xml.writeTextElement(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 17));
        return {};
    case QMetaType::QDateTime:
        // Qt::ISODate has whole seconds only, so milliseconds are lost. Writing in UTC adds the
        // "Z" that keeps the reader from taking the time as local.
        xml.writeTextElement(QStringLiteral("date"), value.toDateTime().toUTC().toString(Qt::ISODate));
        return {};
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return {};
    default:
        // An invalid QVariant ends up here too, so one empty entry in a map or list makes the
        // whole document fail.
        return malformed(QStringLiteral("values of type %1 cannot be stored").arg(QLatin1String(value.typeName())));
    }
}

} // namespace

Result<QVariant> parse(const QByteArray &document)
{
    // Property lists are UTF-8 text. Read as text, the document's own
    // declaration cannot make the reader decode it otherwise (UTF-7 turns
    // plain letters into halves of surrogate pairs).
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() does its work when assigned to a QString, so hasError() means something only after
    // this line.
    const QString text = utf8.decode(document);
    if (utf8.hasError())
        return malformed(QStringLiteral("the document is no UTF-8 text"));
    return Reader(text).document();
}

// Any QVariant the writer supports may be the root, not just a dictionary. When a value is
// refused, the text written so far is dropped with the buffer.
Result<QByteArray> serialize(const QVariant &value)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    // A negative indent means tabs, here one per level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (const VoidResult written = writeValue(xml, value, 0); !written.ok())
        return written.error();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

Result<QVariant> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
    return parse(file.readAll());
}

VoidResult writeFile(const QString &path, const QVariant &value, mode_t mode)
{
    // Serialised completely before the file is touched, so a value that cannot be stored leaves an
    // existing file as it was.
    const Result<QByteArray> document = serialize(value);
    if (!document.ok())
        return document.error();
    return AtomicFile::write(path, document.value(), mode);
}

} // namespace PropertyList
