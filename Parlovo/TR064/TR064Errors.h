#pragma once

#include "Platform/QVXError.h"

// Failures of TR-064 actions. A SOAP fault from the box keeps the box's own
// errorCode (401 invalid action, 402 invalid arguments, 820 internal error, ...;
// 0 when the fault names none); the negative codes are the client's own findings.
// Transport failures stay in QVXURLErrorDomain (-1012/-1013: credential refused).
inline const QString QVXTR064ErrorDomain = QStringLiteral("QVXTR064ErrorDomain");

enum QVXTR064ErrorCode {
    QVXTR064ErrorFaultWithoutCode = 0,
    QVXTR064ErrorUnexpectedReply = -1,          // well-formed, but not the expected response element
    QVXTR064ErrorHTTPStatus = -2,               // a status outside 2xx without a SOAP fault
    QVXTR064ErrorMalformedReply = -3,           // not XML
    QVXTR064ErrorMissingValue = -4,             // the response lacks an argument the action needs
    QVXTR064ErrorBadArgument = -5,              // an argument XML cannot carry; nothing was sent
    QVXTR064ErrorDocumentURLRefused = -6,       // a document URL not on the box's own host over http(s)
    QVXTR064ErrorMalformedDocument = -7,        // a fetched document or embedded list that is not XML
    QVXTR064ErrorBasicAuthenticationRefused = -8, // the box asks for Basic, which the setting does not allow
    QVXTR064ErrorDiscoveryFailed = -9,          // the SSDP socket could not be set up
    QVXTR064ErrorBadClient = -10,               // no host or no port to talk to
};

// userInfo: the HTTP status of the reply, where one arrived.
inline const QString QVXTR064ErrorStatusCodeKey = QStringLiteral("QVXTR064StatusCode");

QVXError tr064Error(QVXTR064ErrorCode code, const QString &description, QVariantMap userInfo = {});
