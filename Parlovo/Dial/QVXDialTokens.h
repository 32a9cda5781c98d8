#pragma once

#include "Platform/AddressBook/AddressBook.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Keys of a person token: one person of the address book with one of his numbers.
inline const QString QVXTokenRecordUIDKey = QStringLiteral("ABRecordUID");
inline const QString QVXTokenDisplayedNameKey = QStringLiteral("displayedName");
inline const QString QVXTokenDisplayStringKey = QStringLiteral("displayString"); // "name (label)"
inline const QString QVXTokenSelectedValueIndexKey = QStringLiteral("selectedValueIndex");
inline const QString QVXTokenSelectedValueIdentifierKey = QStringLiteral("selectedValueIdentifier");
inline const QString QVXTokenPhoneNumberKey = QStringLiteral("phoneNumber");
inline const QString QVXTokenRepresentedClassKey = QStringLiteral("representedClass");
inline const QString QVXTokenRepresentedClassPerson = QStringLiteral("ABRecord");

// The dial panel's tokens: a typed text, or a person token made from a person
// of the address book, and the completions offered while typing a name.
namespace QVXDialTokens {

// At most this many completions are offered for one prefix; typing more narrows them.
inline constexpr qsizetype MostCompletions = 200;

bool isPersonToken(const QVariant &token);
// The number a token dials: a person token's number, or the text.
QString numberOf(const QVariant &token);
// What the field shows: a person token's display string, or the text.
QString displayStringOf(const QVariant &token);

// The token for `person`. Without an identifier: the number whose label, in
// parentheses after a blank, ends `name`, else the primary number; then the name
// is the person's display name. An empty name is the display name too. A person
// without numbers gives no token.
std::optional<QVariantMap> representedObjectForPerson(const AddressBookPerson &person, const QString &name = {},
                                                      const QString &valueIdentifier = {});
// The token with the person's number at `index` chosen instead.
QVariantMap withChosenNumber(const QVariantMap &token, const AddressBookPerson &person, qsizetype index);

// What typed text stands for: a person token when the text is exactly a person's
// name (last name first, first name first, or "company: name"), optionally
// followed by " (label)" of one of his numbers; otherwise the text itself.
QVariant representedObjectForEditingString(const std::shared_ptr<const AddressBookSnapshot> &book, const QString &text);

// "name (label)" for each number of a person with several, the primary one first;
// the bare name for a person with one.
QStringList phoneLabelsForPerson(const AddressBookPerson &person, const QString &name);
// The completions for a typed prefix: people with a number whose last name, first
// name or organisation begins with it (ignoring case and accents), each under the
// name that begins so, sorted by that name, at most MostCompletions.
QStringList completionsForSubstring(const std::shared_ptr<const AddressBookSnapshot> &book, const QString &prefix);

} // namespace QVXDialTokens
