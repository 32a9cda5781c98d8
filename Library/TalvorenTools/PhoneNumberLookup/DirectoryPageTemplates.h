#pragma once

#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookup.h"

#include <QUrl>

// Directory pages of other countries: a page address built from a template,
// read in the service's encoding and searched with the service's patterns.
namespace DirectoryPageTemplates {

// The page address of one service description for the decomposition; the
// template comes from NetworkTargets under the service's "DirectoryKey" when
// one is set there. Values are accepted only as digits and "+*#", percent-encoded.
Result<QUrl> pageUrl(const QVariantMap &service, const QVariantMap &decomposition);
// The first pattern set whose name pattern matches the page gives the hit:
// each value is the first group of its pattern, HTML entities decoded.
// Patterns that do not compile are logged and skipped.
std::optional<QVariantMap> matchPage(const QString &page, const QVariantList &patternSets);
// Tries the services in order; the first hit wins. Without a hit, an error when
// any service gave no real answer, else a miss.
DirectoryAnswer lookup(const QVariantList &services, const QVariantMap &decomposition);

} // namespace DirectoryPageTemplates
