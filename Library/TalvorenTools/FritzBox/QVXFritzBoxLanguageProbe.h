#pragma once

#include <QString>

class QVXFritzBox;

// Finds the language of the box's web interface by reading its home page under
// each menu page and each supported language until the page is in that language
// ("Telefonie" for "de", "Telephony" for "en"). Sets the box's language and
// calls-list file on the way.
namespace QVXFritzBoxLanguageProbe {

struct Outcome
{
    enum Kind {
        Matched,         // `page` is the home page in the box's language
        NoMatch,         // no combination matched, or no request could be built
        NotReachable,    // the home page did not arrive (logged, logged out)
        AsksForPassword, // the box wants its password (the panel is asked for)
    };
    Kind kind = NoMatch;
    QString page;
};

// `errorLevel` logs a missing home page as an error (the TR-064 analysis, for
// which the page is only a fallback) rather than as information.
Outcome probe(QVXFritzBox &box, bool errorLevel);

} // namespace QVXFritzBoxLanguageProbe
