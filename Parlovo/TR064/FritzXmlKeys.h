/*
 * Gives the element names, attribute names and record keys of the box's two XML documents as
 * shared string constants. The phone-book reader fills its table of element names from them, but
 * it compares attribute names and number types with literals of its own, as the check of the
 * document element does for the roots. A changed spelling therefore has to be changed in those
 * places too.
 */
#pragma once

#include <QString>

// The vocabulary of the box's phone-book document.
inline const QString QVXXMLPhonebookElementPhonebooks = QStringLiteral("phonebooks");
// May be the document element itself or stand inside phonebooks; the root check admits both.
inline const QString QVXXMLPhonebookElementPhonebook = QStringLiteral("phonebook");
inline const QString QVXXMLPhonebookElementContact = QStringLiteral("contact");
// Its text, trimmed and read as an integer, becomes the record's important value; empty text or
// text that is no number gives 0.
inline const QString QVXXMLPhonebookElementCategory = QStringLiteral("category");
// Known to the reader but not read: it is not logged as unknown, and a record's own id comes from
// a counter instead.
inline const QString QVXXMLPhonebookElementId = QStringLiteral("id");
inline const QString QVXXMLPhonebookElementPerson = QStringLiteral("person");
inline const QString QVXXMLPhonebookElementRealName = QStringLiteral("realName");
inline const QString QVXXMLPhonebookElementImageURL = QStringLiteral("imageURL");
inline const QString QVXXMLPhonebookElementTelephony = QStringLiteral("telephony");
inline const QString QVXXMLPhonebookElementServices = QStringLiteral("services");
inline const QString QVXXMLPhonebookElementEmail = QStringLiteral("email");
inline const QString QVXXMLPhonebookElementNumber = QStringLiteral("number");
inline const QString QVXXMLPhonebookElementSetup = QStringLiteral("setup");
inline const QString QVXXMLPhonebookElementModTime = QStringLiteral("mod_time");
inline const QString QVXXMLPhonebookElementRingTone = QStringLiteral("ringTone");
inline const QString QVXXMLPhonebookElementRingVolume = QStringLiteral("ringVolume");
inline const QString QVXXMLPhonebookElementUniqueId = QStringLiteral("uniqueid");
inline const QString QVXXMLPhonebookAttributeOwner = QStringLiteral("owner");
// Read from the phone book's start tag and put into each of its records, unless it is empty.
inline const QString QVXXMLPhonebookAttributeName = QStringLiteral("name");
inline const QString QVXXMLPhonebookNumberAttributeType = QStringLiteral("type");
inline const QString QVXXMLPhonebookNumberAttributeQuickdial = QStringLiteral("quickdial");
inline const QString QVXXMLPhonebookNumberAttributeVanity = QStringLiteral("vanity");
inline const QString QVXXMLPhonebookNumberAttributePrio = QStringLiteral("prio");
// Types are matched exactly, case included; a number of another type gets no slot in the record
// and stays in the contact's markup.
inline const QString QVXXMLPhonebookNumberTypeWork = QStringLiteral("work");
inline const QString QVXXMLPhonebookNumberTypeHome = QStringLiteral("home");
inline const QString QVXXMLPhonebookNumberTypeMobile = QStringLiteral("mobile");

// The vocabulary of the box's calls-list document.
inline const QString QVXXMLCallsListElementRoot = QStringLiteral("root");
// Apart from the root, the names of this document begin with a capital. XML names are
// case-sensitive, so the spelling must stay exact.
inline const QString QVXXMLCallsListElementCall = QStringLiteral("Call");
inline const QString QVXXMLCallsListElementId = QStringLiteral("Id");
inline const QString QVXXMLCallsListElementType = QStringLiteral("Type");
inline const QString QVXXMLCallsListElementCalled = QStringLiteral("Called");
inline const QString QVXXMLCallsListElementCaller = QStringLiteral("Caller");
inline const QString QVXXMLCallsListElementName = QStringLiteral("Name");
inline const QString QVXXMLCallsListElementNumbertype = QStringLiteral("Numbertype");
inline const QString QVXXMLCallsListElementDevice = QStringLiteral("Device");
inline const QString QVXXMLCallsListElementDate = QStringLiteral("Date");
inline const QString QVXXMLCallsListElementDuration = QStringLiteral("Duration");
inline const QString QVXXMLCallsListElementCount = QStringLiteral("Count");
inline const QString QVXXMLCallsListElementPort = QStringLiteral("Port");
inline const QString QVXXMLCallsListElementPath = QStringLiteral("Path");

// Keys of a calls-list record; every value is the element's text.
inline const QString QVXCallsListTypeKey = QStringLiteral("type");
// Record keys are not element names: the element is Date, the key is date, and a lookup with the
// wrong one finds nothing.
inline const QString QVXCallsListDateKey = QStringLiteral("date");
inline const QString QVXCallsListNameKey = QStringLiteral("name");
inline const QString QVXCallsListLeanNameKey = QStringLiteral("CallsListLeanName");
inline const QString QVXCallsListPhoneNumberKey = QStringLiteral("remotePhoneNumber");
inline const QString QVXCallsListExtensionKey = QStringLiteral("extension");
inline const QString QVXCallsListOwnPhoneNumberKey = QStringLiteral("localPhoneNumber");
inline const QString QVXCallsListDurationKey = QStringLiteral("duration");

// The calls list's type of an outgoing call.
inline const QString QVXCallsListTypeOutgoing = QStringLiteral("3");
