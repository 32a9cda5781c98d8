#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "Parlovo/TR064/SsdpDiscovery.h"

#include <memory>

// The application's type analysis for the remote-CAPI probe: the box model's
// own analysis run (TR-064 discovery, then TR-064 or the web interface) on a
// throw-away model, type and firmware only.
std::unique_ptr<QVXFritzBoxTypeAnalysis> makeApplicationTypeAnalysis(SsdpDiscovery::Timing discovery = {});
