#pragma once

#include <QVariantMap>

// What the application's two support files hold, as the collector's parameters
// (QVXSupportFileKeys.h).
namespace QVXSupportFileParameters {

// The support file: the privacy note, the fax log, the printing system's view of
// its queues before and after, the fax backend's device listing (through
// Brimsel), the system and its packages, the network, the fax settings, the
// printing system's logs, the journal, the user's settings, crash reports and
// this user's parlovo lines.
QVariantMap supportFile();

// The box description: the privacy note; the box's pages come from QVXBoxDescription.
QVariantMap boxDescription();

// The suite's Debian packages whose versions the support file lists.
QStringList packages();

} // namespace QVXSupportFileParameters
