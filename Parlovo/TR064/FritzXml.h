#pragma once

#include "Parlovo/TR064/FritzXmlContactSource.h"
#include "Parlovo/TR064/FritzXmlKeys.h"
#include "Parlovo/TR064/QVXPhoneBookKeys.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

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
// has is refused as not the kind asked for, so no entity it declares is used.
// Elements outside the vocabulary are skipped (their children are still read)
// and logged once per name and document as
// "<FritzXml Info> unknown element: <name> Phonebook|CallsList".
namespace FritzXml {

// A phone-book document as read: its records, and what surrounds the contacts
// when it holds one phone book.
struct PhoneBookDocument
{
    QVariantList entries;
    std::optional<FritzXmlPhoneBookFrame> frame;
};

// One record per contact of every phone book in the document, in document
// order: "fritzId" (the contact's position in its phone book, from "0"),
// "hasLabels" true, "phonebookName" (when the phone book has a name), "name",
// "important" (a number), the optional "imageURL", "email", "mod_time",
// "ringTone", "ringVolume", "uniqueid", each from the first element of its
// name, and the slots "work", "mobile" and "home", each filled by the first
// number of its type: a map with "phoneNumber", "speedDial" and "vanity" (as
// QVXDialCode stores them) and "prio" as far as given. Each record also keeps
// the contact as it came (QVXPhonebookContactSourceKey), with every number,
// address, element and attribute that the slots and keys do not hold.
Result<PhoneBookDocument> readPhonebookDocument(const QByteArray &document);
Result<QVariantList> convertPhonebookFromXml(const QByteArray &document);

// One record per Call, in document order, with the QVXCallsList... keys. For
// an outgoing call (Type "3") Called is the remote number and Caller the own
// one; otherwise Caller is the remote number and Called the own one, with a
// leading "SIP:" shown as "Internet:".
Result<QVariantList> convertCallsListFromXml(const QByteArray &document);

// The phone book `phonebookId` named `phonebookName` holding `entries`, as the
// box imports it: an ISO 8859-1 document (declared so, standalone) in which
// characters outside ISO 8859-1 are character references. An entry read from
// the box is written as it came, with only the values it changed written
// anew (an edited number keeps its speed dial and attributes, a value the
// contact lacked is added); any other entry is written whole in the form
// below. With the document's frame, the phone book's own attributes and
// elements stay as they came too. Should the kept markup hold a character
// outside ISO 8859-1 where no reference may stand (a name, a comment), the
// document is written in UTF-8 instead. Fails on a value with a character XML
// cannot carry, naming the entry by its position.
Result<QByteArray> convertPhonebookFromArray(const QVariantList &entries, const QString &phonebookId,
                                             const QString &phonebookName, const FritzXmlPhoneBookFrame &frame = {});

// One "number" element of slot `type`, as a new entry's is written: attributes
// type, prio ("0" when absent) and, for a primary number, quickdial and vanity
// without their prefixes (QVXDialCode's codes); the slot's phone number as
// its text. Nothing for a value XML cannot carry.
std::optional<QByteArray> nodeForNumber(const QVariantMap &slot, const QString &type, bool isPrimary);

} // namespace FritzXml
