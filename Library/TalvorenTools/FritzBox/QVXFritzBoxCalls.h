#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QString>

class QVXFritzBox;

inline const QString QVXFritzBoxCallsErrorDomain = QStringLiteral("QVXFritzBoxCallsErrorDomain");

enum QVXFritzBoxCallsErrorCode {
    QVXFritzBoxCallsErrorNotAnalysed = 1,  // the box's kind is not known yet
    QVXFritzBoxCallsErrorNoList = 2,       // the box answered, but not with a calls list
};

// The box's list of recent calls, as the box hands it out.
struct QVXFritzBoxCallsList
{
    enum class Format {
        CSV,  // the web interface's file, as text
        XML,  // the calls-list document of TR-064
    };

    Format format = Format::CSV;
    QString csv;
    QByteArray xml;
};

// Fetching the box's calls list.
namespace QVXFritzBoxCalls {

// Whether the list comes from the web interface: boxes analysed through it,
// type 29, and types 54 and 74 with firmware below x.06 (their TR-064 has no list).
bool usesWebInterface(const QVXFritzBox &box);

// The calls list. A box that has no calls gives an empty list (the CSV's header
// lines, or a document without calls); a box that cannot be reached, refuses the
// session or answers something else fails, so the caller never takes an
// unreachable box for one without calls. Blocks for the HTTP round trips.
//
// The web interface is asked for its calls page first (which makes the box
// write the file), then for the file; its text is read in the charset the
// answer names, else ISO Latin 1, and as UTF-8 when it begins with the UTF-8
// byte-order mark (which is dropped). A TR-064 box that rejects the password
// brings up the password panel.
Result<QVXFritzBoxCallsList> callsList(QVXFritzBox &box);

} // namespace QVXFritzBoxCalls
