/*
 * Reduces typed telephone numbers to keypad characters and cuts carrier prefixes from their front,
 * working on plain strings without shared mutable state. Prefix rules arrive as variant records
 * and are parsed into structs first, so a caller with many numbers can parse once and reuse the
 * list. Prefixes are compared character by character, so a number should be in keypad form before
 * its prefix is removed.
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingString.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"

namespace {

// The ASCII upper-case letter or sign a character stands for; 0 when none.
char16_t asciiUpper(QChar c)
{
    char16_t u = c.unicode();
    if (u >= 0x80) {
        // "Ä" counts as "A": take the base letter of a decomposable character.
        const QString decomposition = c.decomposition();
        if (decomposition.isEmpty() || decomposition.at(0).unicode() >= 0x80)
            return 0;
        u = decomposition.at(0).unicode();
    }
    if (u >= 'a' && u <= 'z')
        u = static_cast<char16_t>(u - 'a' + 'A');
    return u;
}

// Accepts only 'A' to 'Z', since the letter indexes the table directly; asciiUpper() and the
// caller's range test ensure that.
char16_t keypadDigit(char16_t letter)
{
    static const char digits[] = "22233344455566677778889999"; // A..Z
    return static_cast<char16_t>(digits[letter - 'A']);
}

} // namespace

namespace QVXTelephoneNumberingString {

// For example, " 0800-FLOWERS " gives "08003569377". A "+" counts only as the first character
// after trimming, so "(+49)" gives "49". Only one closing "#" is cut.
QString vanityNumber(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    QString keypad;
    keypad.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = asciiUpper(trimmed.at(i));
        if (c == '+') {
            if (i == 0)
                keypad.append(QLatin1Char('+'));
        } else if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
            keypad.append(QChar(c));
        } else if (c >= 'A' && c <= 'Z') {
            keypad.append(QChar(keypadDigit(c)));
        }
    }
    if (keypad.endsWith(QLatin1Char('#')))
        keypad.chop(1);
    return keypad;
}

QList<QVXLinePrefixRule> linePrefixRules(const QVariantList &rules)
{
    QList<QVXLinePrefixRule> parsed;
    parsed.reserve(rules.size());
    for (const QVariant &entry : rules) {
        const QVariantMap record = entry.toMap();
        QVXLinePrefixRule rule;
        rule.header = record.value(QVXTelephoneNumberingLinePrefixHeaderKey).toString();
        rule.length = record.value(QVXTelephoneNumberingLinePrefixLengthKey).toInt();
        parsed.append(rule);
    }
    return parsed;
}

// The first rule that fits wins and at most one prefix is cut. With header "010" and length 5,
// "0101303012345" becomes "03012345": the length may reach past the header to take in further
// digits.
QString removingLinePrefix(const QString &number, const QList<QVXLinePrefixRule> &rules)
{
    for (const QVXLinePrefixRule &rule : rules) {
        qsizetype cut = 0;
        if (rule.header.isEmpty()) {
            // Without a header or a positive length there is nothing to cut; a record lacking both
            // keys ends up here.
            if (rule.length < 1)
                continue;
            cut = rule.length;
        } else if (number.startsWith(rule.header)) {
            cut = rule.length > 0 ? rule.length : rule.header.size();
        } else {
            continue;
        }
        // A rule that would take the whole number (or more) is not a prefix of it.
        if (cut >= number.size())
            continue;
        return number.mid(cut);
    }
    return number;
}

QString telephoneNumberByRemovingLinePrefixes(const QString &number, const QVariantList &rules)
{
    return removingLinePrefix(number, linePrefixRules(rules));
}

} // namespace QVXTelephoneNumberingString
