#pragma once

#include "Parlovo/TR064/FritzXmlKeys.h"
#include "Parlovo/TR064/QVXPhoneBookKeys.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QXmlStreamWriter;

inline const QString QVXFritzXmlErrorDomain = QStringLiteral("QVXFritzXmlErrorDomain");

enum QVXFritzXmlErrorCode {
    QVXFritzXmlErrorParse = 1,         // not well-formed, or cut short
    QVXFritzXmlErrorWrongDocument = 2, // well-formed, but not the document asked for
    QVXFritzXmlErrorNotWritable = 3,   // a value with a character XML cannot carry
};

// The box's XML documents: its phone books and its calls list read into
// records, and a phone book written back as the document the box imports.
//
// The readers take the document's bytes as the box sent them (in the encoding
// it declares). A document that does not parse to its end, or whose root is
// not the kind asked for (an error page, the other document), is an error,
// never a shorter list: a partial phone book written back would delete the
// missing contacts on the box. The box's documents have no DOCTYPE; one that
// has is refused as not the kind asked for, so no entity it declares is used. Elements outside the vocabulary are skipped
// (their children are still read) and logged once per name and document as
// "<FritzXml Info> unknown element: <name> Phonebook|CallsList".
namespace FritzXml {

// One record per contact of every phone book in the document, in document
// order: "fritzId" (the contact's position in its phone book, from "0"),
// "hasLabels" true, "phonebookName" (when the phone book has a name), "name",
// "important" (a number), the optional "imageURL", "email", "mod_time",
// "ringTone", "ringVolume", "uniqueid", and the slots "work", "mobile" and
// "home", each a map with "phoneNumber", "speedDial" and "vanity" (as
// QVXDialCode stores them) and "prio" as far as given. Numbers of
// other types are left out; a second number of a type replaces the first.
Result<QVariantList> convertPhonebookFromXml(const QByteArray &document);

// One record per Call, in document order, with the QVXCallsList... keys. For
// an outgoing call (Type "3") Called is the remote number and Caller the own
// one; otherwise Caller is the remote number and Called the own one, with a
// leading "SIP:" shown as "Internet:".
Result<QVariantList> convertCallsListFromXml(const QByteArray &document);

// The phone book `phonebookId` named `phonebookName` holding `entries`, as the
// box imports it: an ISO 8859-1 document (declared so, standalone) in which
// characters outside ISO 8859-1 are character references. Fails on a value
// with a character XML cannot carry, naming the entry.
Result<QByteArray> convertPhonebookFromArray(const QVariantList &entries, const QString &phonebookId,
                                             const QString &phonebookName);

// One "number" element of slot `type`: attributes type, prio ("0" when
// absent) and, for a primary number, quickdial and vanity without their
// prefixes (QVXDialCode's codes); the slot's phone number as its text.
void nodeForNumber(QXmlStreamWriter &writer, const QVariantMap &slot, const QString &type, bool isPrimary);

} // namespace FritzXml
