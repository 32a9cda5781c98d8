#pragma once

#include <cstdint>

// Conversion between the ISDN B channel's A-law bytes, which travel with their
// bit order reversed, and the 16-bit linear samples of the fax engine. Table
// lookups only: safe to call from the real-time job thread.

// Builds the tables (once per process; later calls do nothing).
void conv_init();

// `count` linear samples to line bytes.
void conv_s16_to_alaw(uint8_t *bytes, const int16_t *samples, int count);
// `count` line bytes to linear samples.
void conv_alaw_to_s16(int16_t *samples, const uint8_t *bytes, int count);

// The tables themselves, for the modem adapter and its tests.
namespace ALawTables {
// Entry b: b with its bit order reversed.
const uint8_t *bitReversal();
// Indexed by a sample taken as unsigned and shifted right by 4: the line byte of
// the middle sample of the 16 that share the entry.
const uint8_t *linearToLine();
// Indexed by the line byte as received.
const int16_t *lineToLinear();
} // namespace ALawTables
