/*
 * Reads SOAP replies with a forward-only QXmlStreamReader. parseXml() hands a reader to read(),
 * which collects the arguments, or the box's fault through readFault(), and decides only at the
 * end of the document. Malformed XML outranks a fault, a fault outranks the arguments, and a reply
 * with neither is unexpected. For bytes, a malformed result alone leads to a second attempt on
 * decoded text.
 */
#include "Parlovo/TR064/TR064Parser.h"

#include "Parlovo/TR064/TR064Errors.h"
#include "Platform/Log.h"
#include "Platform/TextCodec.h"

#include <QXmlStreamReader>

namespace {

const QString logTag = QStringLiteral("TR064Parser");

struct Fault
{
    // Each field stays empty when the fault lacks its element; faultError() relies on that to
    // choose its fallbacks.
    QString errorCode;
    QString errorDescription;
    QString faultString;
};

Fault readFault(QXmlStreamReader &reader)
{
    Fault fault;
    // Counts the open elements, Fault itself included. An errorCode inside detail and UPnPError is
    // met at depth 3; readElementText() consumes its end tag too, so those branches leave the
    // count alone. The loop ends at 0, on Fault's own end tag.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == u"errorCode")
            fault.errorCode = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"errorDescription")
            fault.errorDescription = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"faultstring")
            fault.faultString = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            ++depth;
    }
    return fault;
}

QVXError faultError(const Fault &fault)
{
    bool numeric = false;
    // "820" gives 820; an empty or non-numeric text gives 0 and leaves numeric false.
    const int code = fault.errorCode.toInt(&numeric);
    QString description = fault.errorDescription;
    if (description.isEmpty())
        description = fault.faultString;
    if (description.isEmpty())
        description = QStringLiteral("The box reported error %1.").arg(numeric ? code : 0);
    return QVXError(QVXTR064ErrorDomain, numeric ? code : QVXTR064ErrorFaultWithoutCode, description);
}

// The whole document is read, so a reply cut short fails even after its
// response element was complete.
Result<TR064Arguments> read(QXmlStreamReader &reader, const QString &responseElement)
{
    TR064Arguments arguments;
    bool isEnvelope = false;
    bool rootSeen = false;
    bool found = false;
    std::optional<Fault> fault;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        // The root's name settles this once. Any other document is still read to its end,
        // collecting nothing, so that broken XML and a well-formed page get different errors.
        if (!rootSeen) {
            rootSeen = true;
            isEnvelope = name == u"Envelope";
        }
        if (!isEnvelope)
            continue;
        if (name == u"Fault") {
            if (!fault)
                fault = readFault(reader);
        } else if (!found && name == responseElement) {
            found = true;
            // Stops at the response element's own end tag. Each child is consumed whole by
            // readElementText(), so only direct children become pairs.
            while (reader.readNextStartElement()) {
                // Copied because the view from name() is valid only until the reader moves on,
                // which reading the text does.
                const QString key = reader.name().toString();
                arguments.append({key, reader.readElementText(QXmlStreamReader::IncludeChildElements)});
            }
        }
    }
    // Tested first: arguments or a fault may already be collected when the XML breaks off.
    if (reader.hasError())
        return tr064Error(QVXTR064ErrorMalformedReply,
                          QStringLiteral("The box's answer is not readable XML: %1 (line %2, column %3).")
                              .arg(reader.errorString())
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber()));
    if (fault)
        return faultError(*fault);
    if (found)
        return arguments;
    return tr064Error(QVXTR064ErrorUnexpectedReply,
                      isEnvelope ? QStringLiteral("The box's answer holds no %1.").arg(responseElement)
                                 : QStringLiteral("The box's answer is not a SOAP envelope."));
}

// Passes the result through unchanged, so it can wrap a return. Faults and unexpected replies are
// not logged here.
Result<TR064Arguments> logged(Result<TR064Arguments> result)
{
    if (!result.ok() && result.error().code() == QVXTR064ErrorMalformedReply)
        Log::error(logTag, QStringLiteral("parseXml parseError: %1").arg(result.error().localizedDescription()));
    return result;
}

} // namespace

Result<TR064Arguments> TR064Parser::parseXml(const QByteArray &reply, const QString &responseElement)
{
    QXmlStreamReader reader(reply);
    Result<TR064Arguments> result = read(reader, responseElement);
    if (result.ok() || result.error().code() != QVXTR064ErrorMalformedReply)
        return result;
    // Some answers declare one encoding and are written in another.
    const Result<QString> utf8 = TextCodec::decode(reply, TextCodec::UTF8);
    // Latin 1 gives every byte a character, so there is text to parse even when the UTF-8 decoding
    // fails.
    QXmlStreamReader textReader(utf8.ok() ? *utf8 : QString::fromLatin1(reply));
    Result<TR064Arguments> fromText = read(textReader, responseElement);
    if (fromText.ok() || fromText.error().code() != QVXTR064ErrorMalformedReply)
        return fromText;
    // Both attempts failed; the error kept is that of the first, whose line and column refer to
    // the bytes as received.
    return logged(std::move(result));
}

Result<TR064Arguments> TR064Parser::parseXml(const QString &reply, const QString &responseElement)
{
    QXmlStreamReader reader(reply);
    return logged(read(reader, responseElement));
}

std::optional<QString> TR064Parser::value(const TR064Arguments &arguments, const QString &key)
{
    for (const auto &[name, text] : arguments) {
        if (name == key)
            return text;
    }
    return std::nullopt;
}
