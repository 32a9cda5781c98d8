#pragma once

class QVXFritzBox;

// Two quick questions box detection asks. Each blocks for an HTTP round trip.
namespace QVXFritzBoxChecks {

// The box's web interface answers: its home page came back with content, or
// the box answered with its login page or session page (it is there, it only
// wants a password).
bool boxAnswering(QVXFritzBox &box);

// No box password is stored and the box asks for one. Without a stored
// password the box is asked; when it wants one, the password panel is brought up.
bool isPasswordMissing(QVXFritzBox &box);

} // namespace QVXFritzBoxChecks
