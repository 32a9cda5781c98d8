/*
 * Wraps an analyzer that has the given discovery timing but no page chain, so a web-interface box
 * is read for its identity alone.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxApplicationTypeAnalysis.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalyzer.h"

std::unique_ptr<QVXFritzBoxTypeAnalysis> makeApplicationTypeAnalysis(SsdpDiscovery::Timing discovery)
{
    QVXFritzBoxAnalyzer::Options options;
    options.discoveryTiming = discovery;
    return std::make_unique<QVXFritzBoxThrowAwayTypeAnalysis>(std::make_shared<QVXFritzBoxAnalyzer>(options));
}
