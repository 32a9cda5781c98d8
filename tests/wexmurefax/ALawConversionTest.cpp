#include "wexmurefax/ALawConversion.h"

#include <gtest/gtest.h>

TEST(ALawConversion, LineBytesAndSamplesOfTheEdgeCases)
{
    conv_init();
    const uint8_t line[] = {0xAB, 0xAA, 0x00};
    int16_t samples[3] = {};
    conv_alaw_to_s16(samples, line, 3);
    EXPECT_EQ(samples[0], 8);
    EXPECT_EQ(samples[1], -8);
    EXPECT_EQ(samples[2], -5504);

    const int16_t silence[] = {0, -1};
    uint8_t sent[2] = {};
    conv_s16_to_alaw(sent, silence, 2);
    EXPECT_EQ(sent[0], 0xAB) << "G.711 0xD5 with its bits reversed";
    EXPECT_EQ(sent[1], 0xAA) << "G.711 0x55 with its bits reversed";
}

TEST(ALawConversion, TablesAgreeWithEachOther)
{
    conv_init();
    conv_init(); // a second call changes nothing
    const uint8_t *reversal = ALawTables::bitReversal();
    EXPECT_EQ(reversal[0x01], 0x80);
    EXPECT_EQ(reversal[0xD5], 0xAB);
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(reversal[reversal[b]], b);
        // Every line byte decodes to a sample that is sent as that same byte.
        const int16_t sample = ALawTables::lineToLinear()[b];
        uint8_t again = 0;
        conv_s16_to_alaw(&again, &sample, 1);
        ASSERT_EQ(again, b) << "line byte " << b << " sample " << sample;
    }
    // The extremes of the sample range stay in the table.
    const int16_t extremes[] = {32767, -32768};
    uint8_t sent[2] = {};
    conv_s16_to_alaw(sent, extremes, 2);
    EXPECT_EQ(ALawTables::lineToLinear()[sent[0]], 32256);
    EXPECT_EQ(ALawTables::lineToLinear()[sent[1]], -32256);
}
