#pragma once

#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookup.h"

#include <QByteArray>
#include <QUrl>

// The XML directory service for German numbers: GET <endpoint>?qs=<national
// number>&po=r, answered by <xx rc="OK" nr=".." ns=".."><co><na>..</na>..</co></xx>.
namespace DirectoryXMLService {

// The service's address: NetworkTargets' "XML" target, else the setting, else the maker's proxy.
QString endpoint();
// The query for a national number; only digits and "+*#" are accepted.
Result<QUrl> queryUrl(const QString &endpoint, const QString &nationalNumber);
// The found values of an answer ("name", "street", "postalCode", "city",
// "foundNumber"); nothing for an answer without an entry; an error for a body
// that is not an answer of the service.
DirectoryAnswer parseAnswer(const QByteArray &body);
// Queries the service for the decomposition's national number.
DirectoryAnswer lookup(const QVariantMap &decomposition);

} // namespace DirectoryXMLService
