/*
 * Translates between SOAP envelopes and plain values, keeping no state between calls. parse()
 * walks the XML once from front to back, so its checks follow document order and the first
 * mismatch ends it with nothing. response() and fault() each build just the inner element and
 * leave the frame to envelope().
 */
#include "tests/fakebox/tr064/SoapMessages.h"

#include <QXmlStreamReader>

namespace SoapMessages {
namespace {

const QString envelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString encodingNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QByteArray contentType = "text/xml; charset=\"utf-8\"";

QByteArray envelope(const QString &body)
{
    // The body is joined on after arg() has run, so a "%1" inside it stays as it is.
    return (QStringLiteral("<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"%1\" s:encodingStyle=\"%2\">\n<s:Body>\n")
                .arg(envelopeNamespace, encodingNamespace)
            + body + QStringLiteral("</s:Body>\n</s:Envelope>\n"))
        .toUtf8();
}

// The namespace is compared and not the prefix, so "s:Body" and "SOAP-ENV:Body" both match when
// bound to the same namespace.
bool isEnvelopeElement(const QXmlStreamReader &reader, QStringView name)
{
    return reader.name() == name && reader.namespaceUri() == envelopeNamespace;
}

} // namespace

std::optional<Request> parse(const QByteArray &body)
{
    QXmlStreamReader reader(body);
    if (!reader.readNextStartElement() || !isEnvelopeElement(reader, u"Envelope"))
        return std::nullopt;
    if (!reader.readNextStartElement())
        return std::nullopt;
    // A Header is optional; its content is skipped unread, and the next element has to be the
    // Body.
    if (isEnvelopeElement(reader, u"Header")) {
        reader.skipCurrentElement();
        if (!reader.readNextStartElement())
            return std::nullopt;
    }
    if (!isEnvelopeElement(reader, u"Body") || !reader.readNextStartElement())
        return std::nullopt;

    Request request;
    // For <u:GetInfo xmlns:u="urn:x"> the service type is "urn:x" and the action "GetInfo".
    request.serviceType = reader.namespaceUri().toString();
    request.action = reader.name().toString();
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        // A nested element puts the reader into an error state, which ends the loop and is caught
        // right after it.
        const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        request.arguments.append({name, text});
    }
    if (reader.hasError() || reader.readNextStartElement())  // a second element in the Body
        return std::nullopt;
    // Reading on to the end reveals damage behind the action, such as an Envelope that is not
    // closed.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    return request;
}

HttpResponse response(const QString &serviceType, const QString &action, const SoapArguments &arguments)
{
    QString body = QStringLiteral("<u:%1Response xmlns:u=\"%2\">\n").arg(action, serviceType);
    for (const auto &[name, value] : arguments)
        body += QStringLiteral("<%1>%2</%1>\n").arg(name, value.toHtmlEscaped());
    body += QStringLiteral("</u:%1Response>\n").arg(action);
    return HttpResponse::content(envelope(body), contentType);
}

HttpResponse fault(std::optional<int> code, const QString &description)
{
    QString error;
    // The test is for presence, so a code of 0 is still written.
    if (code)
        error += QStringLiteral("<errorCode>%1</errorCode>\n").arg(*code);
    if (!description.isEmpty())
        error += QStringLiteral("<errorDescription>%1</errorDescription>\n").arg(description.toHtmlEscaped());
    const QString body = QStringLiteral("<s:Fault>\n<faultcode>s:Client</faultcode>\n<faultstring>UPnPError</faultstring>\n"
                                        "<detail>\n<UPnPError xmlns=\"urn:dslforum-org:control-1-0\">\n%1"
                                        "</UPnPError>\n</detail>\n</s:Fault>\n")
                             .arg(error);
    return HttpResponse::content(envelope(body), contentType, 500);
}

} // namespace SoapMessages
