#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDelegate.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"

#include <memory>

// The fax backend's identification of a box, all it needs for its device list:
// the home page read as ISO Latin 1 (the web server is not asked for its
// charset; a page that names its own charset is read in that), the login
// type, the language, the model name and the firmware. No TR-064, no stored
// box information, no page chain, no lines, ports or storage.
class QVXFritzBoxBackendIdentification final : public QVXFritzBoxAnalysis
{
public:
    // True when the model name and the firmware were found.
    bool analyzeBox(QVXFritzBox &box) override;
};

// The fax backend's type analysis for the remote-CAPI probe: the identification
// above on a throw-away model.
std::unique_ptr<QVXFritzBoxTypeAnalysis> makeBackendTypeAnalysis();
