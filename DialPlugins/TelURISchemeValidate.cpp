/*
 * Accepts a text at once for a dial scheme at its start, and otherwise tests it character by
 * character.
 */
#include "DialPlugins/TelURISchemeValidate.h"

bool hasDialScheme(const QString &text)
{
    for (const char *scheme : {"tel:", "callto:", "dialwithfritz:"}) {
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TelURISchemeValidate(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (hasDialScheme(text))
        return true;
    // Upper case brings small letters, whose codes lie above 93, into the permitted range: "0800
    // flowers" passes, while "flowers" fails at its "F".
    const QString upper = text.toUpper();
    const bool keypadLetters = upper.startsWith(QLatin1Char('+')) || upper.startsWith(QLatin1Char('0'));
    for (const QChar c : upper) {
        if (c.unicode() < 32 || c.unicode() > 93)
            return false;
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z') && !keypadLetters)
            return false;
    }
    return true;
}
