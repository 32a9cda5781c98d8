#pragma once

#include <QString>

// Whether a text may be handed to the suite to dial: a tel:, callto: or
// dialWithFritz: URL (any letter case), or a telephone number as people write
// it: characters from the blank to "]" (code 32 to 93; digits, blanks,
// brackets, "+", "-", ".", "/", ";" and the like), and letters only in a number
// that begins with "+" or "0" (keypad letters, as in 0800 FLOWERS). Any other
// URL (file:, http:, smb:, …) is refused, as is the empty text.
bool TelURISchemeValidate(const QString &text);

// Whether the text begins with one of the schemes the suite dials from: tel:,
// callto: or dialWithFritz: (any letter case).
bool hasDialScheme(const QString &text);
