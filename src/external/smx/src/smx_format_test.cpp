/*
 * Checks the conversions against tables of worked values, each row run in both directions, then
 * the errors for an unknown format and for zero channels.
 */
#include "external/smx/src/smx_format.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Smx;

TEST(SmxFormat, ConversionsPerFormat) {
    struct Case {
        uint32_t format;
        int channels;
        uint32_t samples, bytes, backSamples;
    };
    // backSamples differs from samples where a block is only partly used: 15 GCADPCM samples fill
    // 2 blocks, 16 bytes, which convert back to 28.
    const Case cases[] = {
        {FORMAT_PCM8, 2, 100, 200, 100},
        {FORMAT_PCM16, 2, 100, 400, 100},
        {FORMAT_PCM24, 6, 10, 180, 10},
        {FORMAT_PCM32, 1, 7, 28, 7},
        {FORMAT_PCMFLOAT, 8, 3, 96, 3},
        {FORMAT_GCADPCM, 1, 15, 16, 28},
        {FORMAT_IMAADPCM, 2, 64, 72, 64},
        {FORMAT_VAG, 1, 1, 16, 28},
        {FORMAT_MPEG, 2, 999, 999, 999},
        {FORMAT_NONE, 2, 50, 0, 0},
        // 300 million 16-bit samples: samples × bits passes 32 bits, the bytes do not.
        {FORMAT_PCM16, 1, 300000000, 600000000, 300000000},
    };
    for (const Case& c : cases) {
        // Start at 1 so that the expected zeros of FORMAT_NONE prove the outputs are written.
        uint32_t bytes = 1, samples = 1;
        EXPECT_EQ(SamplesToBytes(c.samples, c.channels, c.format, &bytes), ResultOk);
        EXPECT_EQ(bytes, c.bytes) << "format " << c.format << " samples " << c.samples;
        EXPECT_EQ(BytesToSamples(c.bytes, c.channels, c.format, &samples), ResultOk);
        EXPECT_EQ(samples, c.backSamples) << "format " << c.format << " bytes " << c.bytes;
    }
    uint32_t out = 0;
    // 11 is the first value past FORMAT_MPEG.
    EXPECT_EQ(SamplesToBytes(1, 1, 11, &out), ResultFormat);
    EXPECT_EQ(BytesToSamples(1, 1, 11, &out), ResultFormat);
    EXPECT_EQ(BitsPerSample(11, &out), ResultFormat);
    EXPECT_EQ(BytesToSamples(100, 0, FORMAT_PCM16, &out), ResultInvalidParam);
}

TEST(SmxFormat, TimeConversionsSaturate) {
    struct Case {
        double value, rate;
        uint32_t samples, ms;
    };
    // Each value serves once as milliseconds and once as samples. 7 ms at 44100 is 308.7, cut to
    // 308; 7 samples are 0.16 ms, cut to 0.
    const Case cases[] = {
        {7, 44100, 308, 0},
        {1000, 44100, 44100, 22},
        {7, -65536, 0, 0}, // a rate read as signed from 0xFFFF0000
        {4294967295.0, 2147483647.0, UINT32_MAX, 2000},
        {1, 0, 0, 0},
        {std::nan(""), 44100, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MsToSamples(c.value, c.rate), c.samples) << c.value << " ms at " << c.rate;
        EXPECT_EQ(SamplesToMs(c.value, c.rate), c.ms) << c.value << " samples at " << c.rate;
    }
}
