#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include <QVariantMap>

// The webcm commands that change a classic phone book, where the box names an
// entry by its position in its own order.
namespace QVXFritzBoxPhoneBookCommands {

// The values of the write request for `entry` at `position`: the one-number
// format marks an important entry by a leading "!", the three-number format
// by its category; speed dials and vanities go without their prefixes.
QVXFritzBoxParameters writeParameters(const QVariantMap &entry, const QString &position, bool newFormat);
// The values of the delete request for the entry at `position`.
QVXFritzBoxParameters deleteParameters(const QString &position);

// The box took a change when it answered it at all, and not with an error
// status; its login page already fails in loadRequestOfType.
VoidResult checkAnswer(const Result<QVXFritzBoxAnswer> &answer);

} // namespace QVXFritzBoxPhoneBookCommands
