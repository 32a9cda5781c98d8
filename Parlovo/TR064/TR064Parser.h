#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Arguments of a SOAP action, in order: the request's as declared, the reply's as sent.
using TR064Arguments = QList<QPair<QString, QString>>;

// Turns the reply of a TR-064 SOAP action into its arguments, or into an error.
//
// The reply must be a SOAP envelope holding either the expected response element
// (compared by local name, so any prefix does) or a Fault. Each child of the
// response element gives one pair: its local name and its full text (empty for an
// empty element), in document order. A Fault becomes an error of
// QVXTR064ErrorDomain with the fault's errorCode (0 when it has no numeric one)
// and its errorDescription. Anything else is an error too: a reply that is not
// XML, is cut short, or is well-formed but holds neither (an error page, another
// action's answer) never passes as an empty answer.
class TR064Parser
{
public:
    // Bytes as received: read in the encoding the document declares; when they
    // do not parse so, read once more as UTF-8 text, else as ISO Latin 1 text.
    static Result<TR064Arguments> parseXml(const QByteArray &reply, const QString &responseElement);
    static Result<TR064Arguments> parseXml(const QString &reply, const QString &responseElement);

    // The value of the first pair named `key`, if any.
    static std::optional<QString> value(const TR064Arguments &arguments, const QString &key);
};
