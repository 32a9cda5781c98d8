#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdio>

// Finds the boxes on the network that offer remote CAPI; one record per box.
class CapiBoxProbe
{
public:
    virtual ~CapiBoxProbe() = default;
    virtual QVariantList detectBoxCAPI() = 0;
};

// The boxes for CUPS's device discovery, one line per box:
//   direct wexmurefax://<host> "parlovo <box type>" "parlovo <model>"
namespace DeviceListing {

// The line for one box; the model is the type's first word when it is the only box.
// Quotes, blanks (in the host) and control characters from the probe are left out.
QString listingLine(const QVariantMap &box, bool onlyBox);

// Verbose (the backend's "-v"): each line followed by "detected <model> (<type>)"
// and the box's CAPI information.
void list_devices(CapiBoxProbe &probe, bool verbose, std::FILE *out, std::FILE *err);

} // namespace DeviceListing
