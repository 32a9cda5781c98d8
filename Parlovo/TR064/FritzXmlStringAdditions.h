#pragma once

#include <QString>

// Prefix helpers for the box's speed-dial ("**7") and vanity ("**8") codes.
namespace FritzXmlStringAdditions {

// Removes `prefix` as often as `text` begins with it: "**7" from "**7**712" gives "12".
QString stringByRemovingPrefix(const QString &text, const QString &prefix);
// Replaces one leading `prefix` by `replacement`; `text` unchanged when it does not begin with it.
QString stringByExchangingPrefix(const QString &text, const QString &prefix, const QString &replacement);

} // namespace FritzXmlStringAdditions
