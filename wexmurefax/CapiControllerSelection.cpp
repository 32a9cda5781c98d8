/*
 * Maps the name of a line type to the parameters a call on it needs, and a line type to the number
 * of the CAPI controller that serves it. The number depends on how many controllers the box
 * reports: getCapiControllerForType asks for that count, lets controllerForType compute a
 * candidate, and accepts it only if it lies between 1 and the reported count. Errors are written
 * as a status line and returned as well.
 */
#include "wexmurefax/CapiControllerSelection.h"

#include "wexmurefax/StatusLines.h"

#include <capi20.h>

#include <algorithm>
#include <array>

namespace {

constexpr int MostControllers = 5;

QVXError controllerError(int code, const QString &description)
{
    StatusLines::write(QStringLiteral("ERROR: ") + description);
    return QVXError(QVXCapiControllerErrorDomain, code, description);
}

} // namespace

std::optional<CapiLineChoice> capiLineChoiceFor(const QString &controllerTypeName)
{
    if (controllerTypeName == QVXCapiControllerTypeS0Extern)
        return CapiLineChoice {CapiControllerS0Extern, 4, false};
    if (controllerTypeName == QVXCapiControllerTypeAnalogExtern)
        return CapiLineChoice {CapiControllerAnalogExtern, 4, false};
    if (controllerTypeName == QVXCapiControllerTypeVoIP)
        return CapiLineChoice {CapiControllerVoIP, 17, true};
    return std::nullopt;
}

int controllerForType(int type, int controllerCount)
{
    // With five controllers the analog line is 4, VoIP 5 and the other type 3. With one, the
    // analog line comes out as 0, which the caller rejects.
    const int count = std::min(controllerCount, MostControllers);
    switch (type) {
    case CapiControllerAnalogExtern: return count - 1;
    case CapiControllerVoIP: return count;
    case CapiControllerOther: return count == MostControllers ? 3 : 0;
    default: return 1;
    }
}

Result<int> getCapiControllerForType(int type)
{
    std::array<unsigned char, 64> profile {};
    if (const unsigned info = capi20_get_profile(0, profile.data()); info != 0) {
        return controllerError(QVXCapiControllerErrorProfileUnavailable,
                               QStringLiteral("The box did not tell its CAPI controllers (CAPI error 0x%1); "
                                              "is remote CAPI switched on?")
                                   .arg(info, 4, 16, QLatin1Char('0')));
    }
    // The profile begins with the controller count as a 16-bit little-endian number, so bytes 5
    // and 0 give 5.
    const int count = profile[0] | (profile[1] << 8);
    if (count > MostControllers) {
        StatusLines::write(QStringLiteral("DEBUG: QVXCapiUtils: Number of Controllers = %1").arg(count));
        StatusLines::write(QString::asprintf("DEBUG: QVXCapiUtils: capi_profile.ncontroller = %d (0x%X)", count, count));
    }
    const int controller = controllerForType(type, count);
    // The upper bound matters for the fixed answer 1, which would otherwise pass on a box that
    // reports no controllers.
    if (controller < 1 || controller > count) {
        return controllerError(QVXCapiControllerErrorNoController,
                               QStringLiteral("The box has no CAPI controller for the chosen line (it reports %1 "
                                              "controllers); choose another line in the fax settings")
                                   .arg(count));
    }
    return controller;
}
