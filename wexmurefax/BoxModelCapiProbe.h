#pragma once

#include "wexmurefax/DeviceListing.h"

// The boxes that answer the remote-CAPI probe, each identified by the box
// model's reduced analysis (home page only, read as ISO Latin 1).
class BoxModelCapiProbe final : public CapiBoxProbe
{
public:
    QVariantList detectBoxCAPI() override;
};
