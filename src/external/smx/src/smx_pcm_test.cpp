#include "external/smx/src/smx_pcm.h"

#include "external/smx/src/smx_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Smx;

namespace {

int64_t ReadInt(const unsigned char* bytes, uint32_t format) {
    switch (format) {
    case FORMAT_PCM8:
        return int8_t(bytes[0]);
    case FORMAT_PCM16:
        return int16_t(uint16_t(bytes[0] | bytes[1] << 8));
    case FORMAT_PCM24:
        return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                       (bytes[2] & 0x80 ? 0xFF000000u : 0));
    default: {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    }
}

} // namespace

TEST(SmxPcm, FloatToIntegerTable) {
    struct Case {
        uint32_t format;
        float in;
        int64_t out;
    };
    const Case cases[] = {
        {FORMAT_PCM16, 1.0f, 32767},        {FORMAT_PCM16, -1.0f, -32768},
        {FORMAT_PCM16, 0.5f, 16384},        {FORMAT_PCM16, -0.00002f, 0},
        {FORMAT_PCM16, 3.0f, 32767},        {FORMAT_PCM8, 1.0f, 127},
        {FORMAT_PCM8, -1.0f, -128},         {FORMAT_PCM8, 0.25f, 32},
        {FORMAT_PCM24, 1.0f, 8388607},      {FORMAT_PCM24, -0.5f, -4194304},
        {FORMAT_PCM32, 1.0f, 2147483647},   {FORMAT_PCM32, -1.0f, -2147483648LL},
        {FORMAT_PCM32, -1.5f, -2147483647}, {FORMAT_PCM32, 0.5f, 1073741824},
    };
    for (bool sse : {true, false}) {
        PcmSetSse(sse);
        for (const Case& c : cases) {
            // Five samples so the 16-bit SSE path takes four and the plain loop the last.
            float in[5] = {c.in, c.in, c.in, c.in, c.in};
            unsigned char out[20] = {};
            ASSERT_EQ(PcmConvert(out, in, c.format, FORMAT_PCMFLOAT, 5, 1, 1, 1.0f), ResultOk);
            uint32_t bits = 0;
            BitsPerSample(c.format, &bits);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(ReadInt(out + i * bits / 8, c.format), c.out)
                    << "format " << c.format << " value " << c.in << " sse " << sse << " sample "
                    << i;
        }
    }
    PcmSetSse(true);
}

TEST(SmxPcm, IntegerToFloatWithStrideAndScale) {
    const unsigned char pcm24[] = {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0};
    float out[6] = {};
    ASSERT_EQ(PcmConvert(out, pcm24, FORMAT_PCMFLOAT, FORMAT_PCM24, 3, 2, 1, 2.0f), ResultOk);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], -2.0f / 8388608);
    EXPECT_FLOAT_EQ(out[4], -1.0f);
    EXPECT_EQ(out[1], 0.0f) << "the stride wrote between samples";
    const unsigned char pcm8[] = {0x80, 0x40};
    ASSERT_EQ(PcmConvert(out, pcm8, FORMAT_PCMFLOAT, FORMAT_PCM8, 2, 1, 1, 1.0f), ResultOk);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    const float loud[2] = {1.5f, -0.25f};
    ASSERT_EQ(PcmConvert(out, loud, FORMAT_PCMFLOAT, FORMAT_PCMFLOAT, 2, 1, 1, 1.0f), ResultOk);
    EXPECT_EQ(out[0], 1.0f) << "float to float is clamped";
    EXPECT_EQ(PcmConvert(out, pcm8, FORMAT_PCM16, FORMAT_PCM8, 2, 1, 1, 1.0f),
              ResultUnsupportedConversion);
    EXPECT_EQ(PcmConvert(out, loud, FORMAT_MPEG, FORMAT_PCMFLOAT, 2, 1, 1, 1.0f), ResultOk);
}
