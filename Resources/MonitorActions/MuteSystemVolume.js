// Mutes the computer's sound while a call rings or is dialled, and brings it
// back once the last of those calls has ended. Sound that was muted already
// is left as it is: this script unmutes only what it muted itself.

// The calls that keep the sound muted, by their connection identifier.
var callsMuting = {};

function fritzBoxConnection(from, given) {
    var call = given.details.connectionID;
    if (given.connected === 0) {
        if (callsMuting.hasOwnProperty(call))
            return;
        if (Object.keys(callsMuting).length > 0) {
            // Muted by this script already: the sound comes back after this call too.
            callsMuting[call] = true;
            return;
        }
        var audio = application.systemAudio;
        if (!audio.isMuted() && audio.setMuted(true))
            callsMuting[call] = true;
    } else if (given.connected === 2) {
        if (!callsMuting.hasOwnProperty(call))
            return;
        delete callsMuting[call];
        if (Object.keys(callsMuting).length === 0)
            application.systemAudio.setMuted(false);
    }
}
