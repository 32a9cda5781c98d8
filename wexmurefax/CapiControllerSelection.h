#pragma once

#include "Platform/Result.h"

#include <QString>

#include <optional>

// Which line of the box sends faxes, as the fax settings and job options name it.
inline const QString QVXCapiControllerTypeS0Extern = QStringLiteral("CapiCtrlS0Extern");
inline const QString QVXCapiControllerTypeAnalogExtern = QStringLiteral("CapiCtrlAnalogExtern");
inline const QString QVXCapiControllerTypeVoIP = QStringLiteral("CapiCtrlVoIP");
// In the job options: take the fax settings' choice.
inline const QString QVXCapiControllerTypeDefault = QStringLiteral("CapiCtrlDefault");

inline const QString QVXCapiControllerErrorDomain = QStringLiteral("QVXCapiControllerErrorDomain");
enum QVXCapiControllerErrorCode {
    QVXCapiControllerErrorProfileUnavailable = 1,  // the box did not tell how many controllers it has
    QVXCapiControllerErrorNoController = 2,        // it has none for the chosen line
};

// The kinds of line the box offers as numbered CAPI controllers.
enum CapiControllerType {
    CapiControllerS0Extern = 0,      // the external ISDN line
    CapiControllerOther = 1,
    CapiControllerAnalogExtern = 2,  // the external analog line
    CapiControllerVoIP = 3,          // Internet telephony
};

// A line type name with what a call on it needs.
struct CapiLineChoice
{
    CapiControllerType type = CapiControllerS0Extern;
    quint32 cipValue = 4;  // 3.1 kHz audio; group 3 fax (17) over Internet telephony
    bool voip = false;
};

// nullopt for a name that is none of the three line types.
std::optional<CapiLineChoice> capiLineChoiceFor(const QString &controllerTypeName);

// The controller for a line type on a box with `controllerCount` controllers
// (more than five count as five); below 1 when the box has none for it.
int controllerForType(int type, int controllerCount);

// The controller a fax call on that line type addresses, from the number of
// controllers the box reports for controller 0 (ask after the box's host has
// been made the CAPI host). A failed query, or a box without a controller for
// the type, is an error, told in an "ERROR: " status line as well.
Result<int> getCapiControllerForType(int type);
