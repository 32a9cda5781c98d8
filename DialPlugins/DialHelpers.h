#pragma once

#include "Platform/DesktopServices/DesktopServices.h"

#include <QString>
#include <QStringList>

// The dial helpers: small programs that hand a number to the suite.
//   Menolin [--immediate] [TEXT]   dials TEXT, else the selected text, through the
//                                  desktop's default handler of tel: URLs (parlovo).
//   Kisperl NUMBER                 shows a contact's number in parlovo's dial panel.
//   Orvandel NUMBER                dials a contact's number at once.
// Kisperl and Orvandel hand their dialWithFritz: URL to the running parlovo over
// the session bus (org.freedesktop.Application.Open), else start the installed
// parlovo with the URL as its one argument, without waiting for it.
namespace DialHelpers {

enum ExitStatus {
    HandedOver = 0,
    NothingToDial = 1, // the text is no number (logged as "<program>: unhandled selection: …")
    Usage = 2,
    NotHandedOver = 3, // a number, but nothing took it
};

// `arguments` without the program's own name.
int menolin(const QStringList &arguments, DesktopServices &desktop);
int kisperl(const QStringList &arguments);
int orvandel(const QStringList &arguments);

} // namespace DialHelpers
