/*
 * Runs libxml2's SAX2 parser over a document and passes tags, text and a DOCTYPE on to the
 * object's startElement, endElement, characters and doctype. utf8Document belongs before it: it
 * turns the bytes into UTF-8 without a byte order mark, which parse takes for granted. During the
 * parse the callbacks find the object through userData, and m_context lets position and stop reach
 * the running parser. The first error is kept in m_errorText, while parse itself reports only
 * success or failure.
 */
#include "Parlovo/TR064/FritzXmlSax.h"

#include "Parlovo/TR064/FritzXml.h"
#include "Platform/TextCodec.h"

#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace {

QVXError unreadable(const QString &why)
{
    return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorParse, why);
}

// The encoding the XML declaration names, if it names one.
std::optional<QByteArray> declaredEncoding(const QByteArray &document)
{
    if (!document.startsWith("<?xml"))
        return std::nullopt;
    const qsizetype end = document.indexOf("?>");
    if (end < 0)
        return std::nullopt;
    // Cutting at the end of the declaration keeps the word "encoding" from being found in the
    // content.
    const QByteArray declaration = document.left(end);
    const qsizetype name = declaration.indexOf("encoding");
    if (name < 0)
        return std::nullopt;
    // Steps over the 8 letters of the word. In <?xml version="1.0" encoding="ISO-8859-1"?> it
    // begins at 20, the quotes are at 29 and 40, and the 10 bytes from 30 on are returned.
    qsizetype at = name + 8;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '=' || declaration[at] == '\t'))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const qsizetype close = declaration.indexOf(declaration[at], at + 1);
    if (close < 0)
        return std::nullopt;
    return declaration.mid(at + 1, close - at - 1);
}

} // namespace

// Attributes with a prefix are passed over. The view points into the parser's memory, so it must
// not be kept beyond the callback.
std::optional<QByteArrayView> FritzXmlSax::Attributes::raw(const char *name) const
{
    for (int i = 0; i < m_count; ++i) {
        const unsigned char **attribute = m_attributes + 5 * i;
        if (attribute[1] || std::strcmp(reinterpret_cast<const char *>(attribute[0]), name) != 0)
            continue;
        const char *begin = reinterpret_cast<const char *>(attribute[3]);
        return QByteArrayView(begin, reinterpret_cast<const char *>(attribute[4]) - begin);
    }
    return std::nullopt;
}

std::optional<QString> FritzXmlSax::Attributes::value(const char *name) const
{
    const std::optional<QByteArrayView> bytes = raw(name);
    if (!bytes)
        return std::nullopt;
    return text(*bytes);
}

QString FritzXmlSax::Attributes::text(QByteArrayView raw)
{
    QString text = QString::fromUtf8(raw);
    // Without entity substitution an "&" in a value arrives as "&#38;".
    if (raw.contains('&'))
        text.replace(QLatin1String("&#38;"), QLatin1String("&"));
    return text;
}

// A byte order mark decides before the declaration is looked at. Without a mark, a document that
// names no encoding or names UTF-8 is returned unchanged and unchecked; any other known encoding
// is decoded and written as UTF-8. The declaration itself is not rewritten and may still name the
// old encoding.
Result<QByteArray> FritzXmlSax::utf8Document(const QByteArray &document)
{
    if (document.startsWith("\xEF\xBB\xBF"))
        return document.mid(3);
    const bool littleEndian = document.startsWith("\xFF\xFE");
    if (littleEndian || document.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // Decoding happens in the conversion to QString, so hasError tells something only after
        // this line. The 2 bytes skipped are the mark.
        const QString text = decoder(document.mid(2));
        if (decoder.hasError())
            return unreadable(QStringLiteral("The document is no UTF-16 text."));
        return text.toUtf8();
    }
    const std::optional<QByteArray> declared = declaredEncoding(document);
    if (!declared || declared->compare("utf-8", Qt::CaseInsensitive) == 0 ||
        declared->compare("utf8", Qt::CaseInsensitive) == 0)
        return document;
    const std::optional<TextCodec::StringEncoding> encoding = TextCodec::encodingForName(QString::fromLatin1(*declared));
    if (!encoding)
        return unreadable(QStringLiteral("The document's encoding %1 is not known.").arg(QString::fromLatin1(declared->left(40))));
    const Result<QString> text = TextCodec::decode(document, *encoding);
    if (!text.ok())
        return unreadable(QStringLiteral("The document is not in the encoding it names."));
    return text->toUtf8();
}

// Gives the offset just past the declaration, or 0 if there is none or it is not closed: <?xml
// version="1.0"?> gives 21. A byte order mark in front would hide the declaration.
qsizetype FritzXmlSax::contentStart(const QByteArray &utf8)
{
    if (!utf8.startsWith("<?xml"))
        return 0;
    const qsizetype end = utf8.indexOf("?>");
    return end < 0 ? 0 : end + 2;
}

bool FritzXmlSax::parse(const QByteArray &utf8)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    // These refusals happen before any callback runs and leave m_errorText as it was.
    if (utf8.isEmpty() || utf8.size() > std::numeric_limits<int>::max())
        return false;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &FritzXmlSax::onStart;
    handler.endElementNs = &FritzXmlSax::onEnd;
    handler.characters = &FritzXmlSax::onCharacters;
    handler.internalSubset = &FritzXmlSax::onDoctype;
    handler.serror = &FritzXmlSax::onError;

    // A parser over the document in place: no copy of a megabyte list.
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(utf8.constData(), static_cast<int>(utf8.size()));
    if (!context)
        return false;
    // The context's own handler is freed before being replaced, unless it is the shared default.
    if (context->sax != reinterpret_cast<xmlSAXHandlerPtr>(&xmlDefaultSAXHandler))
        xmlFree(context->sax);
    context->sax = &handler;
    context->userData = this;
    m_context = context;
    // The text is UTF-8 already, whatever its declaration says.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    // Detaches the stack-allocated handler, which xmlFreeParserCtxt would otherwise try to free.
    context->sax = nullptr;
    xmlFreeParserCtxt(context);
    m_context = nullptr;
    return wellFormed;
}

// Counts the input bytes consumed so far, so it is of use only from within a callback.
qsizetype FritzXmlSax::position() const
{
    return m_context ? static_cast<qsizetype>(xmlByteConsumed(m_context)) : 0;
}

// Meant to be called from a callback; outside parse it has no effect.
void FritzXmlSax::stop()
{
    if (m_context)
        xmlStopParser(m_context);
}

void FritzXmlSax::onStart(void *self, const unsigned char *localName, const unsigned char *, const unsigned char *, int,
                          const unsigned char **, int attributeCount, int, const unsigned char **attributes)
{
    const char *name = reinterpret_cast<const char *>(localName);
    static_cast<FritzXmlSax *>(self)->startElement(QByteArrayView(name, qsizetype(std::strlen(name))),
                                                    Attributes(attributes, attributeCount));
}

void FritzXmlSax::onEnd(void *self, const unsigned char *, const unsigned char *, const unsigned char *)
{
    static_cast<FritzXmlSax *>(self)->endElement();
}

// One run of text may come in several calls, and a piece is not NUL-terminated.
void FritzXmlSax::onCharacters(void *self, const unsigned char *text, int length)
{
    static_cast<FritzXmlSax *>(self)->characters(reinterpret_cast<const char *>(text), length);
}

// doctype is told first, then the parse stops whatever it did. A missing name arrives as an empty
// view.
void FritzXmlSax::onDoctype(void *self, const unsigned char *name, const unsigned char *, const unsigned char *)
{
    auto *reader = static_cast<FritzXmlSax *>(self);
    const char *text = reinterpret_cast<const char *>(name);
    reader->doctype(QByteArrayView(text, text ? qsizetype(std::strlen(text)) : 0));
    reader->stop();
}

// Skips warnings and keeps only the first error, with its line and with the column that libxml2
// puts in int2.
void FritzXmlSax::onError(void *self, xmlError *error)
{
    auto *reader = static_cast<FritzXmlSax *>(self);
    if (!error || error->level < XML_ERR_ERROR || !reader->m_errorText.isEmpty())
        return;
    reader->m_errorText = QStringLiteral("%1 (line %2, column %3)")
                              .arg(QString::fromUtf8(error->message).trimmed())
                              .arg(error->line)
                              .arg(error->int2);
}
