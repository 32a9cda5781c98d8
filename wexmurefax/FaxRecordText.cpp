/*
 * Cleans and shortens texts so that they fit into one field, word or file name. The functions keep
 * no state and return new values; those that drop or replace control characters share the one test
 * in isControlCharacter.
 */
#include "wexmurefax/FaxRecordText.h"

namespace FaxRecordText {

bool isControlCharacter(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

QString withoutControlCharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!isControlCharacter(c))
            result.append(c);
    }
    return result;
}

QString controlCharactersAsBlanks(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (isControlCharacter(c))
            c = QLatin1Char(' ');
    }
    return result;
}

QString asOneWord(const QString &text)
{
    // Control characters go first, so a tab is dropped while a blank becomes "-": "a", tab, "b"
    // gives "ab", but "a b" gives "a-b".
    QString result = withoutControlCharacters(text);
    for (QChar &c : result) {
        if (c.isSpace())
            c = QLatin1Char('-');
    }
    return result;
}

QString asNameField(const QString &text)
{
    QString field = withoutControlCharacters(text);
    field.replace(QLatin1Char('/'), QLatin1Char('-'));
    field.replace(QLatin1Char('_'), QLatin1Char('-'));
    return field;
}

QByteArray truncatedUtf8(const QByteArray &utf8, qsizetype maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    // With a limit of 3, "abé" (four bytes) would be cut inside "é"; stepping back to its first
    // byte leaves "ab".
    qsizetype end = maxBytes;
    // Step back over continuation bytes to the first byte of the cut character.
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace FaxRecordText
