#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDelegate.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageChain.h"
#include "Parlovo/TR064/SsdpDiscovery.h"

#include <memory>

// One analysis run of a box (what the update timer starts on its own thread,
// and what the remote-CAPI probe runs for an answering box): decides whether the
// box is spoken to through TR-064 or through its web pages, runs that analysis,
// starts the page chain for a web-interface box, and schedules the next run
// soon after a failure.
//
// The type is decided by TR-064 discovery while it is unknown, and again on
// every run while the web interface was chosen only because no device answered:
// a box whose answer was lost then gets its TR-064 analysis once it answers.
class QVXFritzBoxAnalyzer final : public QVXFritzBoxAnalysis
{
public:
    struct Options
    {
        // How long discovery listens for the box.
        SsdpDiscovery::Timing discoveryTiming;
        // The reading of a web-interface box's pages; none: only its identity is read.
        std::shared_ptr<QVXFritzBoxPageChain> pageChain;
    };

    QVXFritzBoxAnalyzer();
    explicit QVXFritzBoxAnalyzer(Options options);

    // True when the box's type and firmware were found.
    bool analyzeBox(QVXFritzBox &box) override;

private:
    void decideType(QVXFritzBox &box) const;
    void startPageChain(QVXFritzBox &box) const;

    Options m_options;
};
