#include "wexmurefax/FaxRecordText.h"

namespace FaxRecordText {

QString withoutControlCharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            result.append(c);
    }
    return result;
}

QString asOneWord(const QString &text)
{
    QString result = withoutControlCharacters(text);
    for (QChar &c : result) {
        if (c.isSpace())
            c = QLatin1Char('-');
    }
    return result;
}

QByteArray truncatedUtf8(const QByteArray &utf8, qsizetype maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    qsizetype end = maxBytes;
    // Step back over continuation bytes to the first byte of the cut character.
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace FaxRecordText
