#pragma once

class QVXFritzBox;

// The identification of a box through its web interface: the character set of
// its web server, its login type, the language of its pages, its model name and
// firmware from the home page. Runs on the analysis thread under the box lock.
namespace QVXFritzBoxWebAnalysis {

enum class Outcome {
    Identified,     // model name and firmware read
    LoadedFromDisk, // described from boxInfo instead (the first run)
    Failed,         // the run failed: log out, try again soon
    Stopped,        // the run ended on its own (the password panel, a box that did not answer)
};

Outcome analyze(QVXFritzBox &box);

} // namespace QVXFritzBoxWebAnalysis
