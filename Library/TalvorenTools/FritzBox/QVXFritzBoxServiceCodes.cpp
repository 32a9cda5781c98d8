#include "Library/TalvorenTools/FritzBox/QVXFritzBoxServiceCodes.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDial.h"
#include "Platform/Clock.h"

namespace {

// The box takes the code as a command to itself; the telephone is released afterwards.
VoidResult dialServiceCode(QVXFritzBox &box, const QString &code)
{
    const QString port = QVXFritzBoxDial::configPort(box);
    const VoidResult dialled = QVXFritzBoxDial::issueCall(box, code, port);
    if (!dialled.ok() && dialled.error().is(QVXFritzBoxDialErrorDomain, QVXFritzBoxDialErrorNoPort))
        return dialled;
    // Also after a failed dial: the box may have rung the telephone all the same.
    Clock::current()->sleepFor(QVXFritzBoxServiceCodes::hangUpDelay);
    (void)QVXFritzBoxDial::cancelCallOnPhonePort(box, port);
    return dialled;
}

} // namespace

namespace QVXFritzBoxServiceCodes {

VoidResult enableMonitor(QVXFritzBox &box, bool on)
{
    return dialServiceCode(box, on ? monitorOn : monitorOff);
}

VoidResult enableCAPI(QVXFritzBox &box, bool on)
{
    return dialServiceCode(box, on ? capiOn : capiOff);
}

} // namespace QVXFritzBoxServiceCodes
