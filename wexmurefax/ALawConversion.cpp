/*
 * Converts samples by single lookups in three tables, which are computed from spandsp's A-law
 * functions on first use and then shared by the whole process. Calling conv_init beforehand keeps
 * that computation out of the first conversion.
 */
#include "wexmurefax/ALawConversion.h"

#include <spandsp.h>

namespace {

struct Tables
{
    uint8_t bitReversal[256];
    uint8_t linearToLine[4096];
    int16_t lineToLinear[256];
};

Tables build()
{
    Tables tables {};
    for (int b = 0; b < 256; ++b)
        tables.bitReversal[b] = bit_reverse8(static_cast<uint8_t>(b));
    for (int i = 0; i < 4096; ++i) {
        // Entry 1 stands for samples 16 to 31 and is computed from 23. Entry 4095 gives 65527,
        // which is -9 as a signed sample, and stands for -16 to -1.
        const auto sample = static_cast<int16_t>(static_cast<uint16_t>(i * 16 + 7));
        tables.linearToLine[i] = tables.bitReversal[linear_to_alaw(sample)];
    }
    for (int b = 0; b < 256; ++b)
        tables.lineToLinear[b] = alaw_to_linear(tables.bitReversal[b]);
    return tables;
}

const Tables &tables()
{
    static const Tables made = build();
    return made;
}

} // namespace

void conv_init() { tables(); }

void conv_s16_to_alaw(uint8_t *bytes, const int16_t *samples, int count)
{
    const uint8_t *table = tables().linearToLine;
    // The cast keeps the index from going negative: sample -1 becomes 65535 and finds entry 4095.
    for (int i = 0; i < count; ++i)
        bytes[i] = table[static_cast<uint16_t>(samples[i]) >> 4];
}

void conv_alaw_to_s16(int16_t *samples, const uint8_t *bytes, int count)
{
    const int16_t *table = tables().lineToLinear;
    for (int i = 0; i < count; ++i)
        samples[i] = table[bytes[i]];
}

namespace ALawTables {
const uint8_t *bitReversal() { return tables().bitReversal; }
const uint8_t *linearToLine() { return tables().linearToLine; }
const int16_t *lineToLinear() { return tables().lineToLinear; }
} // namespace ALawTables
