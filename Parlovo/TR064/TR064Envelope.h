#pragma once

#include "Parlovo/TR064/TR064Parser.h"

// The SOAP 1.1 request of one TR-064 action: an XML declaration without an
// encoding (so UTF-8), CR LF, the envelope with no white space between
// elements, CR LF. The action element `u:<action>` carries the service type as
// its namespace and one child per argument, in the order given, each holding the
// argument's text with XML's special characters escaped.
namespace TR064Envelope {

inline const QString envelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString encodingNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

// Fails, before anything is sent, on an action or argument name that is not an
// XML name, on an empty service type and on a value with a character XML cannot carry.
Result<QByteArray> build(const QString &serviceType, const QString &action, const TR064Arguments &arguments);

} // namespace TR064Envelope
