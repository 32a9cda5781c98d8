#pragma once

#include <memory>

class QVXFritzBox;

// The reading of a web-interface box's pages (lines, ports, storage, phone
// book), which needs a web engine the box model core does not link. The
// application plugs it into the analysis; without one, a box analysed through
// its web pages gets only its type, firmware, encoding, login type and language.
class QVXFritzBoxPageChain
{
public:
    virtual ~QVXFritzBoxPageChain() = default;

    // Starts the chain on the main thread after a successful full analysis of
    // the box's web interface; its end saves boxInfo and marks the box ready.
    virtual void analyzeBoxMT(const std::shared_ptr<QVXFritzBox> &box) = 0;
};
