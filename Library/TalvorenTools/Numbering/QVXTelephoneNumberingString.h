#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One line-prefix rule: a carrier prefix to cut from the front of a number.
struct QVXLinePrefixRule
{
    QString header; // empty: the rule applies to every number
    int length = 0; // characters to remove; 0: the header's length
};

// Telephone-number helpers on plain strings.
namespace QVXTelephoneNumberingString {

// The keypad form: letters become their E.161 digits; digits, "*" and inner "#"
// stay; a leading "+" stays; everything else (blanks, "-", "/", brackets, dots)
// goes, and so does a "#" at the very end.
QString vanityNumber(const QString &text);

// The number without the first line prefix that applies (rules as records
// keyed by QVXTelephoneNumberingLinePrefixHeaderKey and ...LengthKey).
QString telephoneNumberByRemovingLinePrefixes(const QString &number, const QVariantList &rules);

// The same with rules read once by linePrefixRules().
QList<QVXLinePrefixRule> linePrefixRules(const QVariantList &rules);
QString removingLinePrefix(const QString &number, const QList<QVXLinePrefixRule> &rules);

} // namespace QVXTelephoneNumberingString
