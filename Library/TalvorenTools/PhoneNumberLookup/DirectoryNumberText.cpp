/*
 * Checks that a text is a dialable number and percent-encodes it for use in an address.
 */
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryNumberText.h"

#include <QUrl>

namespace DirectoryNumberText {

bool isAcceptable(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value) {
        // isDigit alone would also accept digits of other scripts, such as U+0663.
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('+') && c != QLatin1Char('*')
            && c != QLatin1Char('#'))
            return false;
    }
    return true;
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace DirectoryNumberText
