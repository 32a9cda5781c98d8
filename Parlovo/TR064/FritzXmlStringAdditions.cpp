/*
 * Strips or swaps leading text of a string; an empty prefix gives the text back unchanged in both
 * functions.
 */
#include "Parlovo/TR064/FritzXmlStringAdditions.h"

namespace FritzXmlStringAdditions {

QString stringByRemovingPrefix(const QString &text, const QString &prefix)
{
    // An empty prefix matches without moving start, so the loop below would never end.
    if (prefix.isEmpty())
        return text;
    qsizetype start = 0;
    while (QStringView(text).mid(start).startsWith(prefix))
        start += prefix.size();
    return text.mid(start);
}

QString stringByExchangingPrefix(const QString &text, const QString &prefix, const QString &replacement)
{
    if (prefix.isEmpty() || !text.startsWith(prefix))
        return text;
    return replacement + text.mid(prefix.size());
}

} // namespace FritzXmlStringAdditions
