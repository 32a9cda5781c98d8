#pragma once

#include <QString>
#include <QtGlobal>

// Whether a message from the box may be handed to libcapi20's decoder. The
// decoder trusts every length it reads and knows only the CAPI 2.0 command
// set (for any other command it reads a table that is not there), so each
// message is checked first: its length against the bytes received, its
// command against the confirmations and indications of CAPI 2.0, and every
// parameter and length-prefixed structure against the end of the message.
namespace CapiMessageCheck {

enum class Verdict {
    Valid,
    TooShort,           // less than the 8-byte header
    LengthMismatch,     // the header's length disagrees with the bytes received
    UnknownCommand,     // no confirmation or indication of CAPI 2.0
    ManagementMessage,  // command 0x20: read only by the exchange that asked for it
    PastTheEnd,         // a parameter or structure reaches past the end of the message
};

// `received` bytes as they came from the box; a DATA_B3_IND has its data behind the message.
Verdict check(const unsigned char *message, qsizetype received);

// For the debug line of a dropped message.
QString describe(Verdict verdict);

// True for a confirmation or an indication of CAPI 2.0: what a box sends an application.
bool isKnown(quint8 command, quint8 subcommand);

// The parameters of a known message as libcapi20's codec reads them, one
// letter each: w word, d double word, q quad word, s structure, and a composed
// structure in parentheses; nullptr for an unknown message. A DATA_B3_IND is
// given as the box sends it, without the 64-bit data field the codec adds.
const char *parameters(quint8 command, quint8 subcommand);

} // namespace CapiMessageCheck
