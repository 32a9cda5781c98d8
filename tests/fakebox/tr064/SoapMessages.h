#pragma once

#include "tests/fakebox/http/HttpServer.h"
#include "tests/fakebox/tr064/TR064Fixture.h"

// The SOAP side of the box's TR-064 service: requests read strictly, replies
// and faults written as the box writes them.
namespace SoapMessages {

struct Request
{
    QString serviceType;
    QString action;
    SoapArguments arguments;
};

// The action of an envelope: an Envelope and a Body in the SOAP 1.1 envelope
// namespace holding exactly one element, in the namespace of the service
// type, with text-only children. Nothing for anything else.
std::optional<Request> parse(const QByteArray &body);

// HTTP 200 with <u:ActionResponse> holding the arguments, in order.
HttpResponse response(const QString &serviceType, const QString &action, const SoapArguments &arguments);
// HTTP 500 with a UPnPError fault; without a code the fault has no errorCode element.
HttpResponse fault(std::optional<int> code, const QString &description);

} // namespace SoapMessages
